#pragma once
// Every limit the engine keeps, in one place. The server holds one set; tests shorten what
// they need before Start. Changing it while connections are served is not supported.
//
// The inactivity limit is not here: it is the settings' `requestTimeoutMs`, part of the
// configuration record.

#include <cstddef>
#include <cstdint>

namespace orvane {

struct EngineLimits {
    // A client that drips one byte every few seconds stays inside the inactivity limit for
    // days; the whole head must be in within this long after the connection began.
    int32_t headDeadlineMs = 30000;
    // No honest head comes near this; a longer one is answered 400 and not read further, so
    // a client cannot make the server hold an unbounded buffer.
    size_t maxHeadBytes = 64 * 1024;
    // A send that makes no progress for this long ends the connection: a client that stops
    // reading would otherwise hold its thread for ever.
    int32_t sendDeadlineMs = 60000;

    // The kernel holds a new connection back from accept until its first bytes arrive, so a
    // thread wakes once per request with the request in hand, instead of being woken for
    // the connection and again for its bytes. A connection that sends nothing is handed
    // over after this long, and the inactivity limit counts that time as spent. The kernel's
    // steps are 1, 3 and 7 s; 0, or an inactivity limit shorter than this, turns it off.
    int32_t acceptDeferralMs = 1000;

    // The most connections served at once. Beyond it new clients wait in the kernel's queue
    // rather than the process running out of threads or descriptors.
    int connectionCap = 4096;
    // Connections that have sent nothing yet wait without a thread (WaitingRoom.h): this
    // many at most, beyond which the one nearest its time limit is closed for a newcomer.
    // 0: as many as the descriptor limit leaves beside the connections served.
    size_t waitingRoomCap = 0;
    // Threads that sleep in accept for the next connection. Each connection that finds one
    // asleep costs a wake-up; a thread back from its connection beyond this many takes the
    // next one only if it is queued already, so under load threads go from connection to
    // connection without sleeping, and the rest wait in the pool. Those waiting in accept
    // sleep until a connection comes or the listener closes: an idle server wakes no one.
    int mostWaitingAcceptors = 4;
    // After a failed accept the connection stays queued: pause this long instead of spinning.
    int32_t acceptBackOffMs = 50;

    // Threads that finished a connection and wait for the next one: enough to spare a busy
    // server creating a thread per connection, few enough to cost little memory. Clients
    // arrive in bursts, and the connections in service swing by hundreds within
    // milliseconds; a pool smaller than the swing ends threads only to create them again.
    size_t idleThreads = 256;
    // An idle thread ends after this long, so that a quiet server returns to its baseline.
    int32_t idleThreadMs = 5000;
    // Connection threads need little stack; small stacks keep memory down with thousands of
    // connections. 0 takes the system's default, as sanitized builds always do (see
    // ConnectionThreads.cpp): this header means the same in every target that includes it.
    size_t threadStackBytes = 256 * 1024;

    // After an answer the client's unread input is drained before the close (a close with
    // unread input resets the connection and may lose the answer), but no longer or further
    // than this: a client that keeps sending must not hold the thread.
    int32_t drainMs = 1000;
    int64_t drainBytes = 64 * 1024;
};

}  // namespace orvane
