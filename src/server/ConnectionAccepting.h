#pragma once
// Accepting connections. The threads that serve connections accept them: each waits in
// accept, and the one the kernel wakes serves the connection it got, so no connection is
// handed from thread to thread. While the server listens one thread at least is waiting in
// accept, or on its way there (waiting for room under the cap, say); a few more may wait,
// and the rest rest in the pool. A thread back from its connection when enough wait already
// goes on only to a connection that is queued, so that under load threads seldom sleep
// between connections.
//
// Contract
// - `waitingAcceptors` counts the threads in accept or on their way to it; a thread serving
//   a connection is not counted. The thread that takes a connection and leaves the count at
//   0 starts another first. When that start fails (the pool has no thread to give), the
//   listener thread, waiting in Watch, is woken and starts one as soon as a connection is
//   queued, backing off while the pool keeps refusing. So a queued connection never waits
//   for a connection being served to end.
// - The accept lock (`acceptMutex`) guards the listener (`acceptingOn`), `threadsInAccept`,
//   `waitingAcceptors` and `mostWaitingAcceptors`. A thread counted in `threadsInAccept` may
//   use the listener without the lock; End waits for that count to reach 0 before the
//   listener may be closed, so nobody ever accepts on a reused descriptor.
// - The room lock (`roomMutex`) guards `slotsTaken`, `connectionCap` and `accepting`. A
//   thread takes a slot before it goes to accept and gives it back when the connection it
//   took has ended, so the threads waiting in accept and the connections being served never
//   exceed the cap.
// - The two locks are never held together, nor while calling into the thread pool or the
//   server; the connection registry's lock (in CHttpServer) is never taken here at all. So
//   there is no lock order to keep.
// - Nothing that can block runs under either lock: no accept, no thread creation or join,
//   no sleep. Only counters and condition variables.
// - Nothing here wakes on a timer: accept waits until a connection comes or End shuts the
//   listener down, and Watch until it is asked to stop or to start a thread.
// - The spare descriptor is held by whoever takes it out of `spareHandle` (an atomic
//   exchange), so two threads refusing at once cannot close it twice. Whoever finds it
//   missing (it could not be opened again while descriptors ran out) opens it anew.
// - The pool runs every accepting thread, and every job uses this object and the server:
//   the server declares the pool as its last member, so that the pool is destroyed first
//   and waits for every job while everything a job touches still exists.

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "net/CTcpSocket.h"
#include "server/ConnectionThreads.h"
#include "server/EngineLimits.h"

namespace orvane {

class Acceptors {
  public:
    // Serves one accepted connection on the calling thread and returns when it has ended;
    // owns `handle` from the call on.
    using Serve = std::function<void(int handle, const sockaddr_in& peerAddress)>;

    Acceptors(JobRunner& threads, Serve serve);
    ~Acceptors();
    Acceptors(const Acceptors&) = delete;
    Acceptors& operator=(const Acceptors&) = delete;

    // Accepting begins on `listener`, which must stay open until End has returned.
    void Begin(CTcpSocket& listener, const EngineLimits& limits);
    // The listener thread's wait while accepting: returns once `stopHandle` (an eventfd or
    // pipe) is readable. Meanwhile starts an accepting thread whenever none is left.
    void Watch(int stopHandle);
    // Wakes every thread in accept or waiting for room, and returns once none is in accept:
    // the listener may then be closed. Connections being served go on.
    void End();

  private:
    enum class Outcome { next, backOff, rest };
    static void Job(void* self);
    void AcceptLoop();
    bool TakeSlot();
    void GiveSlotBack();
    CTcpSocket* EnterAccept(bool& onlyIfQueued);
    static bool IsConnectionQueued(CTcpSocket& listener);
    Outcome LeaveAccept(bool accepted, int error);
    bool RejoinAccept();
    void LeaveWaiting();
    bool KeepOneWaiting(int& listenerHandle);
    void StartAcceptor();
    void RefuseOneWaitingConnection(CTcpSocket& listener);
    void RearmSpare();

    JobRunner& pool;
    const Serve serveConnection;

    std::mutex acceptMutex;
    std::condition_variable acceptChanged;  // `threadsInAccept` fell to 0
    CTcpSocket* acceptingOn = nullptr;      // null while not accepting
    int threadsInAccept = 0;
    int waitingAcceptors = 0;  // in accept or on their way to it
    int mostWaitingAcceptors = 0;
    std::atomic<int32_t> backOffMs{0};  // read by threads as they leave accept
    // Written when the last waiting thread could not be replaced: wakes Watch.
    int noAcceptorHandle = -1;

    std::mutex roomMutex;
    std::condition_variable roomChanged;  // a slot was given back, or accepting ended
    int slotsTaken = 0;
    int connectionCap = 0;
    bool accepting = false;

    // Kept free so that a waiting client can be taken and refused when descriptors run out.
    std::atomic<int> spareHandle;
};

}  // namespace orvane
