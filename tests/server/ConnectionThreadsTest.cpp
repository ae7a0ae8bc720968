// Connection threads: every job runs at once on a thread of its own; idle threads are
// reused, bounded, and end on their own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/ConnectionThreads.h"
#include "support/Eventually.h"

namespace orvane {
namespace {

using test::Eventually;

// Jobs that block until released, so that concurrency can be observed.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool open = false;

    // Runs on a pool thread. It counts itself in, wakes waiters, blocks until Open, then counts
    // itself out, so running is the number of jobs holding a thread at once.
    static void Job(void* self) {
        auto* gate = static_cast<Gate*>(self);
        std::unique_lock lock(gate->mutex);
        ++gate->running;
        gate->changed.notify_all();
        gate->changed.wait(lock, [gate] { return gate->open; });
        --gate->running;
        gate->changed.notify_all();
    }
    // Gives up after test::kPatience. False means running never reached count in time.
    bool WaitForRunning(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, test::kPatience, [&] { return running == count; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(ConnectionThreads, NoJobWaitsForAnother) {
    ConnectionThreads threads;
    Gate gate;
    constexpr int kJobs = 50;
    for (int i = 0; i < kJobs; ++i) ASSERT_TRUE(threads.Run(&Gate::Job, &gate));
    // All fifty block at once: each got a thread of its own.
    EXPECT_TRUE(gate.WaitForRunning(kJobs));
    // Fifty live threads for fifty blocked jobs: no two jobs shared a thread.
    EXPECT_EQ(threads.LiveThreads(), static_cast<size_t>(kJobs));
    gate.Open();
    EXPECT_TRUE(gate.WaitForRunning(0));
}

TEST(ConnectionThreads, IdleThreadsAreReusedAndBounded) {
    constexpr size_t kIdleLimit = 4;
    EngineLimits limits;
    limits.idleThreads = kIdleLimit;
    // A long idle time keeps the four idle threads from ending on their own while they are
    // counted.
    limits.idleThreadMs = 60000;
    ConnectionThreads threads(limits);
    Gate gate;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(threads.Run(&Gate::Job, &gate));
    ASSERT_TRUE(gate.WaitForRunning(10));
    gate.Open();
    ASSERT_TRUE(gate.WaitForRunning(0));
    // Only the bounded number stay, waiting for work.
    EXPECT_TRUE(Eventually([&] { return threads.LiveThreads() == kIdleLimit; }));
    EXPECT_EQ(threads.IdleThreads(), kIdleLimit);

    std::atomic<int> done{0};
    auto count = [](void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); };
    ASSERT_TRUE(threads.Run(count, &done));
    EXPECT_TRUE(Eventually([&] { return done.load() == 1; }));
    // A new thread would have raised the count above four, so the job ran on an idle thread.
    EXPECT_EQ(threads.LiveThreads(), kIdleLimit) << "the job ran on an idle thread";
}

TEST(ConnectionThreads, IdleThreadsEndOnTheirOwn) {
    EngineLimits limits;
    limits.idleThreads = 8;
    // There is room for all eight to stay idle, so reaching zero can only come from the 50 ms idle
    // timeout.
    limits.idleThreadMs = 50;
    ConnectionThreads threads(limits);
    std::atomic<int> done{0};
    auto count = [](void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); };
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(threads.Run(count, &done));
    EXPECT_TRUE(Eventually([&] { return done.load() == 8; }));
    EXPECT_TRUE(Eventually([&] { return threads.LiveThreads() == 0; }));
}

TEST(ConnectionThreads, DestructionWaitsForRunningJobs) {
    std::atomic<bool> finished{false};
    {
        ConnectionThreads threads;
        // The job sleeps 100 ms, so the destructor at the closing brace starts while it still
        // runs. finished being true afterwards shows the destructor waited for it.
        auto slow = [](void* flag) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            static_cast<std::atomic<bool>*>(flag)->store(true);
        };
        ASSERT_TRUE(threads.Run(slow, &finished));
    }
    EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace orvane
