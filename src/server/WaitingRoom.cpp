#include "server/WaitingRoom.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "platform/Signals.h"

namespace orvane {

namespace {

constexpr uint64_t kWakeTicket = 0;  // tickets of guests start at 1
constexpr int kEventsPerWait = 64;
// While the pool has no thread to give, a guest with bytes waits this long between tries.
constexpr auto kRetryPause = std::chrono::milliseconds(50);

}  // namespace

struct WaitingRoom::Handover {
    WaitingRoom* room;
    int handle;
    sockaddr_in peer;
    int32_t silentForMs;
};

WaitingRoom::WaitingRoom(JobRunner& threads, Serve serveGuest)
    : pool(threads),
      serve(std::move(serveGuest)),
      epollHandle(epoll_create1(EPOLL_CLOEXEC)),
      wakeHandle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.u64 = kWakeTicket;
    if (epollHandle != -1 && wakeHandle != -1 &&
        epoll_ctl(epollHandle, EPOLL_CTL_ADD, wakeHandle, &interest) == -1) {
        close(wakeHandle);
        wakeHandle = -1;
    }
}

WaitingRoom::~WaitingRoom() {
    Close();
    if (epollHandle != -1) close(epollHandle);
    if (wakeHandle != -1) close(wakeHandle);
}

void WaitingRoom::SetCapacity(size_t guestsAtMost) {
    std::lock_guard lock(mutex);
    capacity = std::max<size_t>(guestsAtMost, 1);
}

size_t WaitingRoom::Guests() const {
    std::lock_guard lock(mutex);
    return guests.size();
}

bool WaitingRoom::Admit(int handle, const sockaddr_in& peer, int32_t silentForMs, int32_t limitMs) {
    const Clock::time_point now = Clock::now();
    int crowdedOut = -1;
    {
        std::lock_guard lock(mutex);
        if (closed || !StartWatcherLocked()) return false;
        const uint64_t ticket = nextTicket++;
        epoll_event interest{};
        interest.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        interest.data.u64 = ticket;
        if (epoll_ctl(epollHandle, EPOLL_CTL_ADD, handle, &interest) == -1) return false;
        if (guests.size() >= capacity) {
            const uint64_t soonest = ends.begin()->second;
            crowdedOut = guests.at(soonest).handle;
            guests.erase(soonest);
            ends.erase(ends.begin());
        }
        Guest guest{handle, peer, now - std::chrono::milliseconds(silentForMs),
                    now + std::chrono::milliseconds(limitMs - silentForMs)};
        guests.emplace(ticket, guest);
        ends.emplace(guest.leaveBy, ticket);
        // The watcher may be asleep without a deadline, or with a later one than this guest's.
        if (guests.size() == 1 || ends.begin()->second == ticket) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t written = write(wakeHandle, &one, sizeof one);
        }
    }
    if (crowdedOut != -1) CloseConnection(crowdedOut);
    return true;
}

// The watcher starts with the first guest. False when it cannot.
bool WaitingRoom::StartWatcherLocked() {
    if (watcher.joinable()) return true;
    if (epollHandle == -1 || wakeHandle == -1) return false;
    try {
        watcher = std::thread(&WaitingRoom::Watch, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void WaitingRoom::Close() {
    std::vector<Guest> leaving;
    {
        std::lock_guard lock(mutex);
        if (closed) return;
        closed = true;
        for (const auto& [ticket, guest] : guests) leaving.push_back(guest);
        guests.clear();
        ends.clear();
        if (wakeHandle != -1) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t written = write(wakeHandle, &one, sizeof one);
        }
    }
    if (watcher.joinable()) watcher.join();
    for (const Guest& guest : leaving) CloseConnection(guest.handle);
}

void WaitingRoom::Watch() {
    BlockFrontEndSignals();
    epoll_event events[kEventsPerWait];
    std::vector<Guest> ready;
    std::vector<Guest> timedOut;
    for (;;) {
        int timeoutMs;
        {
            std::lock_guard lock(mutex);
            if (closed) return;
            timeoutMs = MsUntilNextDeadline(Clock::now());
        }
        int count = epoll_wait(epollHandle, events, kEventsPerWait, timeoutMs);
        if (count == -1) count = 0;  // EINTR; the deadlines are looked at all the same
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(mutex);
            if (closed) return;
            for (int i = 0; i < count; ++i) {
                if (events[i].data.u64 == kWakeTicket) {
                    uint64_t wakes;
                    [[maybe_unused]] ssize_t got = read(wakeHandle, &wakes, sizeof wakes);
                } else {
                    TakeOutLocked(events[i].data.u64, ready);
                }
            }
            while (!ends.empty() && ends.begin()->first <= now) {
                TakeOutLocked(ends.begin()->second, timedOut);
            }
        }
        for (const Guest& guest : timedOut) CloseConnection(guest.handle);
        for (const Guest& guest : ready) HandOver(guest, now);
        ready.clear();
        timedOut.clear();
    }
}

// Rounded up, so that a wake-up never comes before the deadline it is for; -1 when no guest
// waits.
int WaitingRoom::MsUntilNextDeadline(Clock::time_point now) const {
    if (ends.empty()) return -1;
    const auto left = ends.begin()->first - now;
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<int64_t>(ms, INT32_MAX));
}

void WaitingRoom::TakeOutLocked(uint64_t ticket, std::vector<Guest>& into) {
    auto found = guests.find(ticket);
    if (found == guests.end()) return;  // closed meanwhile
    into.push_back(found->second);
    ends.erase({found->second.leaveBy, ticket});
    guests.erase(found);
}

// The connection is served as one just accepted, on a thread of its own. While the pool has
// none to give, the room waits for one rather than drop a client that asked; the other
// guests would find none either.
void WaitingRoom::HandOver(const Guest& guest, Clock::time_point now) {
    const auto silentFor =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - guest.silentSince);
    const Handover handover{this, guest.handle, guest.peer,
                            static_cast<int32_t>(silentFor.count())};
    for (;;) {
        auto* argument = new (std::nothrow) Handover(handover);
        if (argument != nullptr && pool.Run(&WaitingRoom::RunHandover, argument)) return;
        delete argument;
        bool giveUp;
        {
            std::lock_guard lock(mutex);
            giveUp = closed || Clock::now() >= guest.leaveBy;
        }
        if (giveUp) break;
        std::this_thread::sleep_for(kRetryPause);
    }
    CloseConnection(guest.handle);
}

void WaitingRoom::RunHandover(void* argument) {
    auto* handover = static_cast<Handover*>(argument);
    const Handover copy = *handover;
    delete handover;
    copy.room->serve(copy.handle, copy.peer, copy.silentForMs);
}

// As a connection thread closes a connection it did not answer.
void WaitingRoom::CloseConnection(int handle) {
    shutdown(handle, SHUT_RDWR);
    close(handle);
}

}  // namespace orvane
