// Accepting: a thread waits in accept whenever the listener is open, also after the pool
// refused a thread.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "server/ConnectionAccepting.h"
#include "server/ConnectionThreads.h"
#include "support/Eventually.h"
#include "support/RawClient.h"

namespace orvane {
namespace {

using test::Eventually;

// A real pool whose Run refuses the calls numbered in `refused` (counted from 1).
class RefusingPool : public JobRunner {
  public:
    explicit RefusingPool(std::vector<int> refused) : refused(std::move(refused)) {}
    bool Run(Job job, void* argument) override {
        int call = ++calls;
        for (int number : refused) {
            if (number == call) return false;
        }
        return threads.Run(job, argument);
    }
    std::atomic<int> calls{0};

  private:
    const std::vector<int> refused;
    ConnectionThreads threads;
};

// Serves each connection by holding it until released.
struct HeldConnections {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> handles;
    bool released = false;

    void Serve(int handle) {
        std::unique_lock lock(mutex);
        handles.push_back(handle);
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        close(handle);
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return handles.size();
    }
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

struct Listener {
    Listener() {
        EXPECT_TRUE(socket.Create());
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_TRUE(socket.Bind(address));
        EXPECT_TRUE(socket.Listen());
    }
    CTcpSocket socket;
};

// What the server holds, in its order: the pool last, so that it is destroyed first and
// waits for every job while the acceptors it runs still exist.
struct Rig {
    explicit Rig(std::vector<int> refused) : pool(std::move(refused)) {}
    ~Rig() { held.Release(); }

    HeldConnections held;
    Acceptors acceptors{pool, [this](int handle, const sockaddr_in&) { held.Serve(handle); }};
    RefusingPool pool;
};

// Runs the listener thread's part: Watch until stopped, then End.
class Watching {
  public:
    Watching(Acceptors& acceptors, Listener& listener, const EngineLimits& limits)
        : acceptors(acceptors), stopHandle(eventfd(0, EFD_CLOEXEC)) {
        acceptors.Begin(listener.socket, limits);
        thread = std::thread([this] { this->acceptors.Watch(stopHandle); });
    }
    ~Watching() {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(stopHandle, &one, sizeof one);
        thread.join();
        acceptors.End();
        close(stopHandle);
    }

  private:
    Acceptors& acceptors;
    int stopHandle;
    std::thread thread;
};

// Each row refuses some of the pool's threads: the first accepting thread, the one that
// should replace a thread that took a connection, or that and the next try. Whatever was
// refused, a second client is accepted while the first is still being served.
TEST(Acceptors, AQueuedConnectionIsAcceptedWhileAnotherIsServedWhenThePoolRefusedAThread) {
    const struct {
        const char* name;
        std::vector<int> refused;
    } rows[] = {
        {"nothing refused", {}},
        {"the first accepting thread", {1}},
        {"the replacement for a thread that took a connection", {2}},
        {"the replacement, then the next try", {2, 3}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineLimits limits;
        Rig rig(row.refused);
        Listener listener;
        const uint16_t port = listener.socket.LocalPort();
        Watching watching(rig.acceptors, listener, limits);
        test::RawClient first(port);
        ASSERT_TRUE(first.Connected());
        ASSERT_TRUE(Eventually([&] { return rig.held.Count() == 1; }));
        test::RawClient second(port);
        ASSERT_TRUE(second.Connected());
        EXPECT_TRUE(Eventually([&] { return rig.held.Count() == 2; }))
            << "the second client was not accepted while the first was served";
        EXPECT_GE(rig.pool.calls.load(), 2);
    }
}

}  // namespace
}  // namespace orvane
