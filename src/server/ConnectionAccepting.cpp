#include "server/ConnectionAccepting.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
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

Acceptors::Acceptors(JobRunner& threads, Serve serve)
    : pool(threads),
      serveConnection(std::move(serve)),
      noAcceptorHandle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      spareHandle(OpenSpareDescriptor()) {
}

Acceptors::~Acceptors() {
    int spare = spareHandle.exchange(-1);
    if (spare != -1) close(spare);
    if (noAcceptorHandle != -1) close(noAcceptorHandle);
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
        ++waitingAcceptors;
    }
    StartAcceptor();
}

void Acceptors::Watch(int stopHandle) {
    bool connectionWaits = false;
    for (;;) {
        int listenerHandle = -1;
        const bool starved = !KeepOneWaiting(listenerHandle);
        if (!starved) connectionWaits = false;
        if (starved && connectionWaits) {
            // The pool refused again while a connection waits: pause instead of spinning.
            pollfd stop{stopHandle, POLLIN, 0};
            if (poll(&stop, 1, backOffMs.load()) > 0) return;
            continue;
        }
        // Nobody accepts: sleep until a connection comes. Otherwise until the last waiting
        // thread could not be replaced.
        pollfd entries[2] = {{stopHandle, POLLIN, 0},
                             {starved ? listenerHandle : noAcceptorHandle, POLLIN, 0}};
        if (poll(entries, 2, -1) == -1) {
            if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (entries[0].revents != 0) return;
        if (starved) {
            connectionWaits = entries[1].revents != 0;
        } else {
            uint64_t count;
            [[maybe_unused]] ssize_t read = ::read(noAcceptorHandle, &count, sizeof count);
        }
    }
}

// Starts an accepting thread when none is left; false when none could be had. Gives the
// handle of the listener to watch for connections meanwhile.
bool Acceptors::KeepOneWaiting(int& listenerHandle) {
    RearmSpare();
    {
        std::lock_guard lock(acceptMutex);
        if (acceptingOn == nullptr) return true;
        listenerHandle = acceptingOn->Handle();
        if (waitingAcceptors > 0) return true;
        ++waitingAcceptors;
    }
    StartAcceptor();
    std::lock_guard lock(acceptMutex);
    return waitingAcceptors > 0;
}

void Acceptors::End() {
    {
        std::lock_guard lock(roomMutex);
        accepting = false;
        roomChanged.notify_all();
    }
    CTcpSocket* ended;
    {
        std::lock_guard lock(acceptMutex);
        ended = acceptingOn;
        acceptingOn = nullptr;
    }
    // Threads counted in accept keep the descriptor open until they have left; the shutdown
    // wakes those already waiting, and those about to call accept fail at once.
    if (ended != nullptr) ended->Shutdown();
    std::unique_lock lock(acceptMutex);
    acceptChanged.wait(lock, [this] { return threadsInAccept == 0; });
}

// Counted in `waitingAcceptors` by the caller, under the accept lock; the thread is started
// outside it.
void Acceptors::StartAcceptor() {
    if (pool.Run(&Acceptors::Job, this)) return;
    bool noneLeft;
    {
        std::lock_guard lock(acceptMutex);
        noneLeft = --waitingAcceptors == 0 && acceptingOn != nullptr;
    }
    // No thread to be had: the listener thread starts one as soon as it can.
    if (noneLeft) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(noAcceptorHandle, &one, sizeof one);
    }
}

void Acceptors::Job(void* self) {
    static_cast<Acceptors*>(self)->AcceptLoop();
}

// Counted in `waitingAcceptors` by whoever started the thread.
void Acceptors::AcceptLoop() {
    for (;;) {
        if (!TakeSlot()) return LeaveWaiting();
        bool onlyIfQueued = false;
        CTcpSocket* socket = EnterAccept(onlyIfQueued);
        if (socket == nullptr) {
            GiveSlotBack();
            return LeaveWaiting();
        }
        int handle = -1;
        sockaddr_in peer{};
        bool accepted = false;
        int error = EAGAIN;
        if (!onlyIfQueued || IsConnectionQueued(*socket)) {
            accepted = socket->Accept(handle, peer);
            error = accepted ? 0 : errno;
        }
        // Still counted in accept, so the listener is still open.
        if (error == EMFILE || error == ENFILE) RefuseOneWaitingConnection(*socket);
        // Counted no more when it took a connection or is to rest.
        Outcome outcome = LeaveAccept(accepted, error);
        if (accepted) {
            serveConnection(handle, peer);
            RearmSpare();
        }
        GiveSlotBack();
        if (outcome == Outcome::rest) return;
        if (accepted && !RejoinAccept()) return;
        // A failed accept leaves the connection queued: pause instead of spinning.
        if (outcome == Outcome::backOff) {
            std::this_thread::sleep_for(std::chrono::milliseconds(backOffMs.load()));
        }
    }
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
        // Waiting no more, whether it serves or rests; one that goes on waiting counts itself
        // in again below.
        --waitingAcceptors;
        if (acceptingOn == nullptr) {
            if (lastInAccept) acceptChanged.notify_all();
            return Outcome::rest;
        }
        if (accepted) {
            // Someone must wait for the next connection while this one is served.
            startAnother = waitingAcceptors == 0;
            outcome = Outcome::next;
        } else if (error == EAGAIN || error == EWOULDBLOCK) {
            // Nothing was queued for a thread beyond the waiting ones: it rests in the pool.
            outcome = lastInAccept ? Outcome::next : Outcome::rest;
        } else if (error == EINTR || error == ECONNABORTED) {
            outcome = Outcome::next;
        } else {
            outcome = Outcome::backOff;
        }
        if (startAnother || (!accepted && outcome != Outcome::rest)) ++waitingAcceptors;
    }
    if (startAnother) StartAcceptor();
    return outcome;
}

// Back from a connection: counted again unless accepting has ended meanwhile.
bool Acceptors::RejoinAccept() {
    std::lock_guard lock(acceptMutex);
    if (acceptingOn == nullptr) return false;
    ++waitingAcceptors;
    return true;
}

void Acceptors::LeaveWaiting() {
    std::lock_guard lock(acceptMutex);
    --waitingAcceptors;
}

// Out of descriptors, the waiting client would stay queued and every accept would fail at
// once. The spare descriptor makes room to take that client and close it.
void Acceptors::RefuseOneWaitingConnection(CTcpSocket& listener) {
    int spare = spareHandle.exchange(-1);
    if (spare != -1) {
        close(spare);
        // Only when one is queued: an accept on an empty queue would wait.
        if (IsConnectionQueued(listener)) {
            int handle = -1;
            sockaddr_in peer{};
            if (listener.Accept(handle, peer)) close(handle);
        }
    }
    RearmSpare();
}

// The spare may have been used while no descriptor was free to open it again.
void Acceptors::RearmSpare() {
    if (spareHandle.load(std::memory_order_relaxed) != -1) return;
    int fresh = OpenSpareDescriptor();
    int expected = -1;
    if (fresh != -1 && !spareHandle.compare_exchange_strong(expected, fresh)) close(fresh);
}

}  // namespace orvane
