// Accepting connections. The threads that serve connections accept them: each waits in
// accept, and the one the kernel wakes serves the connection it got, so no connection is
// handed from thread to thread. One thread at least is always waiting while the server
// listens; a few more may wait, and the rest rest in the thread pool.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "server/CHttpClient.h"
#include "server/CHttpServer.h"

namespace orvane {

namespace {

// Threads waiting in accept beyond this many would only wait; the cap keeps idle threads
// bounded under load as well.
constexpr int kMostWaitingAcceptors = 16;

}  // namespace

int CHttpServer::OpenSpareDescriptor() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Wakes every thread waiting in accept and keeps the descriptor open until all have left,
// so that none can touch a reused descriptor.
void CHttpServer::EndAccepting(CTcpSocket& listener) {
    {
        std::unique_lock lock(acceptMutex);
        accepting = false;
        acceptHandle = -1;
        shutdown(listener.handle, SHUT_RD);
        acceptChanged.wait(lock, [this] { return threadsInAccept == 0; });
    }
    std::lock_guard lock(connectionsMutex);
    connectionsChanged.notify_all();  // threads waiting for room at the cap
}

// Called with acceptMutex held.
bool CHttpServer::EnsureAcceptor() {
    if (!threads.Run(&CHttpServer::AcceptJob, this)) return false;
    ++acceptors;
    return true;
}

void CHttpServer::AcceptJob(void* server) { static_cast<CHttpServer*>(server)->AcceptLoop(); }

void CHttpServer::AcceptLoop() {
    while (WaitForConnectionRoom()) {
        int listenHandle = EnterAccept();
        if (listenHandle == -1) {
            ReleaseSlot();
            break;
        }
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int handle = accept4(listenHandle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        AcceptOutcome outcome = LeaveAccept(handle, handle == -1 ? errno : 0, listenHandle);
        if (handle != -1) {
            ServeAccepted(handle, peer);
        } else {
            ReleaseSlot();
        }
        if (outcome == AcceptOutcome::rest) break;
        // A failed accept leaves the connection queued: pause instead of spinning.
        if (outcome == AcceptOutcome::backOff) std::this_thread::sleep_for(kBackOff);
    }
    std::lock_guard lock(acceptMutex);
    --acceptors;
}

int CHttpServer::EnterAccept() {
    std::lock_guard lock(acceptMutex);
    // Enough threads are waiting already: this one rests, and ends if it stays unneeded.
    if (acceptHandle == -1 || threadsInAccept >= kMostWaitingAcceptors) return -1;
    ++threadsInAccept;
    return acceptHandle;
}

CHttpServer::AcceptOutcome CHttpServer::LeaveAccept(int handle, int error, int listenHandle) {
    std::lock_guard lock(acceptMutex);
    bool lastInAccept = --threadsInAccept == 0;
    if (acceptHandle == -1) {
        if (lastInAccept) acceptChanged.notify_all();
        return AcceptOutcome::rest;
    }
    if (handle != -1) {
        // Someone must be waiting for the next connection while this one is served.
        if (lastInAccept) EnsureAcceptor();
        return AcceptOutcome::next;
    }
    switch (error) {
        case EAGAIN:
            // Nothing arrived for a while: one waiting thread is enough.
            return lastInAccept ? AcceptOutcome::next : AcceptOutcome::rest;
        case EINTR:
        case ECONNABORTED:
            return AcceptOutcome::next;
        case EMFILE:
        case ENFILE:
            RefuseOneWaitingConnection(listenHandle);
            return AcceptOutcome::backOff;
        default:
            return AcceptOutcome::backOff;
    }
}

// Out of descriptors, the waiting client would stay queued and every accept would fail at
// once. The spare descriptor makes room to take that client and close it.
void CHttpServer::RefuseOneWaitingConnection(int listenHandle) {
    if (spareHandle != -1) {
        close(spareHandle);
        int handle = accept4(listenHandle, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (handle != -1) close(handle);
    }
    spareHandle = OpenSpareDescriptor();
}

// At the cap, new clients wait in the kernel's queue rather than the process running out
// of threads or descriptors. False once accepting has ended.
bool CHttpServer::WaitForConnectionRoom() {
    std::unique_lock lock(connectionsMutex);
    connectionsChanged.wait(lock, [this] {
        return openConnections.load() + reservedSlots < connectionCap || !accepting.load();
    });
    if (!accepting.load()) return false;
    ++reservedSlots;
    return true;
}

void CHttpServer::ReleaseSlot() {
    std::lock_guard lock(connectionsMutex);
    if (reservedSlots > 0) --reservedSlots;
    connectionsChanged.notify_all();
}

void CHttpServer::ServeAccepted(int handle, const sockaddr_in& peerAddress) {
    CObject* object = settings.clientClass->CreateObject();
    auto* client = dynamic_cast<CHttpClient*>(object);
    if (client == nullptr) {
        delete object;
        close(handle);
        ReleaseSlot();
        return;
    }
    client->server = this;
    client->StartConnection(handle, peerAddress);
    delete client;
}

}  // namespace orvane
