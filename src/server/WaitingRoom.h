#pragma once
// Where connections wait that have not sent a byte yet. One thread watches them all, so a
// client that opens thousands of connections and sends nothing costs a descriptor and a few
// bytes each, not a thread each, and the threads stay free for clients that ask.
//
// A guest leaves the room
// - with its first bytes, or its client's close: it is then served on a thread of the pool,
//   as if that thread had just accepted it (the silence so far counted against its limits);
// - when its time is up: it is closed unanswered, as a connection thread closes one that
//   stayed silent to its limit;
// - when the room is full and another comes: the guest whose time is nearest its end is
//   closed to make room, so that silent clients can crowd out only one another;
// - when the room is closed: every guest is closed.
//
// The room's thread starts with the first guest (its two descriptors with the room) and
// sleeps until a guest's bytes come, a guest's time runs out or the room is closed: an empty
// room wakes no one.
//
// Contract
// - `mutex` guards everything but `pool`, `serve` and the two descriptors, which are set
//   at construction. Nothing that can block runs under it: only the maps, epoll_ctl and the
//   eventfd's write. Guests are closed and handed over outside it.
// - A guest is known by its ticket, never by its descriptor: an event still in hand for a
//   guest closed meanwhile (whose descriptor number a new guest may already have) finds no
//   ticket and is dropped.
// - The room runs its handovers on `pool` and its serving callback uses the server: the
//   server closes the room before it waits for its connections, and declares it before its
//   pool, so that the pool, destroyed first, waits for every handover while the room exists.

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "server/ConnectionThreads.h"

namespace orvane {

class WaitingRoom {
  public:
    // Serves a guest whose first bytes came, on a thread of the pool; owns `handle` from the
    // call on. `silentForMs`: how long the connection went without a byte before.
    using Serve = std::function<void(int handle, const sockaddr_in& peer, int32_t silentForMs)>;

    WaitingRoom(JobRunner& pool, Serve serve);
    ~WaitingRoom();  // closes the room
    WaitingRoom(const WaitingRoom&) = delete;
    WaitingRoom& operator=(const WaitingRoom&) = delete;

    // Guests beyond this many make room by closing another; at least 1.
    void SetCapacity(size_t guests);

    // Takes the connection `handle` in. It has been silent for `silentForMs` and may stay
    // silent for `limitMs` in all. False, with the handle still the caller's, when the room
    // is closed or cannot watch it (no thread or descriptor to be had).
    bool Admit(int handle, const sockaddr_in& peer, int32_t silentForMs, int32_t limitMs);

    // Closes every guest and ends the room's thread; Admit fails from then on.
    void Close();

    size_t Guests() const;

  private:
    using Clock = std::chrono::steady_clock;
    struct Guest {
        int handle;
        sockaddr_in peer;
        Clock::time_point silentSince;
        Clock::time_point leaveBy;
    };
    struct Handover;

    bool StartWatcherLocked();
    void Watch();
    int MsUntilNextDeadline(Clock::time_point now) const;
    void TakeOutLocked(uint64_t ticket, std::vector<Guest>& into);
    void HandOver(const Guest& guest, Clock::time_point now);
    static void RunHandover(void* handover);
    static void CloseConnection(int handle);

    JobRunner& pool;
    const Serve serve;

    const int epollHandle;
    int wakeHandle;  // eventfd: a guest with an earlier deadline, or the room is closing

    mutable std::mutex mutex;
    std::thread watcher;
    bool closed = false;
    size_t capacity = 1;
    uint64_t nextTicket = 1;
    std::map<uint64_t, Guest> guests;                       // by ticket
    std::set<std::pair<Clock::time_point, uint64_t>> ends;  // (leaveBy, ticket), soonest first
};

}  // namespace orvane
