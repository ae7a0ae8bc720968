#include "server/ConnectionAccepting.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace orvane {

namespace {

int OpenSpareDescriptor() {
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

}  // namespace

Acceptors::Acceptors(ConnectionThreads& threads, Serve serve)
    : pool(threads), serveConnection(std::move(serve)), spareHandle(OpenSpareDescriptor()) {
}

Acceptors::~Acceptors() {
    int spare = spareHandle.exchange(-1);
    if (spare != -1) close(spare);
}

void Acceptors::Begin(CTcpSocket& listener, const EngineLimits& limits) {
    {
        std::lock_guard lock(roomMutex);
        connectionCap = limits.connectionCap;
        accepting = true;
    }
    {
        // Threads of the previous run may still be in their loop: they go on with this one.
        std::lock_guard lock(acceptMutex);
        acceptingOn = &listener;
        mostWaitingAcceptors = limits.mostWaitingAcceptors;
        backOffMs = limits.acceptBackOffMs;
        ++acceptors;
    }
    StartAcceptor();
}

void Acceptors::KeepOneWaiting() {
    bool start = false;
    {
        std::lock_guard lock(acceptMutex);
        if (acceptingOn != nullptr && acceptors == 0) {
            ++acceptors;
            start = true;
        }
    }
    if (start) StartAcceptor();
}

void Acceptors::End() {
    {
        std::lock_guard lock(roomMutex);
        accepting = false;
        roomChanged.notify_all();
    }
    CTcpSocket* listener;
    {
        std::lock_guard lock(acceptMutex);
        listener = acceptingOn;
        acceptingOn = nullptr;
    }
    // Threads counted in accept keep the descriptor open until they have left; the shutdown
    // wakes those already waiting, and those about to call accept fail at once.
    if (listener != nullptr) listener->Shutdown();
    std::unique_lock lock(acceptMutex);
    acceptChanged.wait(lock, [this] { return threadsInAccept == 0; });
}

// Counted in `acceptors` by the caller, under the accept lock; the thread is started
// outside it.
void Acceptors::StartAcceptor() {
    if (pool.Run(&Acceptors::Job, this)) return;
    // No thread to be had: the listener thread tries again at its next look.
    std::lock_guard lock(acceptMutex);
    --acceptors;
}

void Acceptors::Job(void* self) {
    static_cast<Acceptors*>(self)->AcceptLoop();
}

void Acceptors::AcceptLoop() {
    while (TakeSlot()) {
        bool onlyIfQueued = false;
        CTcpSocket* listener = EnterAccept(onlyIfQueued);
        if (listener == nullptr) {
            GiveSlotBack();
            break;
        }
        int handle = -1;
        sockaddr_in peer{};
        bool accepted = false;
        int error = EAGAIN;
        if (!onlyIfQueued || IsConnectionQueued(*listener)) {
            accepted = listener->Accept(handle, peer);
            error = accepted ? 0 : errno;
        }
        // Still counted in accept, so the listener is still open.
        if (error == EMFILE || error == ENFILE) RefuseOneWaitingConnection(*listener);
        Outcome outcome = LeaveAccept(accepted, error);
        if (accepted) serveConnection(handle, peer);
        GiveSlotBack();
        if (outcome == Outcome::rest) break;
        // A failed accept leaves the connection queued: pause instead of spinning.
        if (outcome == Outcome::backOff) {
            std::this_thread::sleep_for(std::chrono::milliseconds(backOffMs.load()));
        }
    }
    std::lock_guard lock(acceptMutex);
    --acceptors;
}

// At the cap, new clients wait in the kernel's queue. False once accepting has ended.
bool Acceptors::TakeSlot() {
    std::unique_lock lock(roomMutex);
    roomChanged.wait(lock, [this] { return slotsTaken < connectionCap || !accepting; });
    if (!accepting) return false;
    ++slotsTaken;
    return true;
}

void Acceptors::GiveSlotBack() {
    std::lock_guard lock(roomMutex);
    --slotsTaken;
    roomChanged.notify_one();
}

// With enough threads waiting already, this one takes a connection only if one is queued,
// and otherwise rests (and ends if it stays unneeded). Under load the queue is seldom empty:
// a thread that rested there would have to be woken again for the next connection.
CTcpSocket* Acceptors::EnterAccept(bool& onlyIfQueued) {
    std::lock_guard lock(acceptMutex);
    if (acceptingOn == nullptr) return nullptr;
    onlyIfQueued = threadsInAccept >= mostWaitingAcceptors;
    ++threadsInAccept;
    return acceptingOn;
}

bool Acceptors::IsConnectionQueued(CTcpSocket& listener) {
    bool queued = false;
    return listener.WaitReadable(queued, 0) && queued;
}

Acceptors::Outcome Acceptors::LeaveAccept(bool accepted, int error) {
    bool startAnother = false;
    Outcome outcome;
    {
        std::lock_guard lock(acceptMutex);
        bool lastInAccept = --threadsInAccept == 0;
        if (acceptingOn == nullptr) {
            if (lastInAccept) acceptChanged.notify_all();
            return Outcome::rest;
        }
        if (accepted) {
            // Someone must be waiting for the next connection while this one is served.
            if (lastInAccept) {
                ++acceptors;
                startAnother = true;
            }
            outcome = Outcome::next;
        } else if (error == EAGAIN || error == EWOULDBLOCK) {
            // Nothing arrived for a while, or nothing was queued for a thread beyond the
            // waiting ones: one waiting thread is enough.
            outcome = lastInAccept ? Outcome::next : Outcome::rest;
        } else if (error == EINTR || error == ECONNABORTED) {
            outcome = Outcome::next;
        } else {
            outcome = Outcome::backOff;
        }
    }
    if (startAnother) StartAcceptor();
    return outcome;
}

// Out of descriptors, the waiting client would stay queued and every accept would fail at
// once. The spare descriptor makes room to take that client and close it.
void Acceptors::RefuseOneWaitingConnection(CTcpSocket& listener) {
    int spare = spareHandle.exchange(-1);
    if (spare != -1) {
        close(spare);
        // Only when one is queued: an accept on an empty queue would wait.
        bool waiting = false;
        if (listener.WaitReadable(waiting, 0) && waiting) {
            int handle = -1;
            sockaddr_in peer{};
            if (listener.Accept(handle, peer)) close(handle);
        }
    }
    int fresh = OpenSpareDescriptor();
    int expected = -1;
    if (fresh != -1 && !spareHandle.compare_exchange_strong(expected, fresh)) close(fresh);
}

}  // namespace orvane
