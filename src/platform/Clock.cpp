#include "platform/Clock.h"

#include <time.h>

namespace orvane {

namespace {

// Every answer breaks down the time now and its file's time, many to a second; each thread
// keeps the last second it broke down for each (one for the clock, one for file times).
class LastUtcBreakdown {
  public:
    bool Get(int64_t seconds, SystemTime& out) {
        if (!valid_ || seconds_ != seconds) {
            fits_ = BreakDown(seconds, parts_);
            seconds_ = seconds;
            valid_ = true;
        }
        if (fits_) out = parts_;
        return fits_;
    }

  private:
    // The date and time of day; no milliseconds.
    static bool BreakDown(int64_t seconds, SystemTime& out) {
        time_t t = static_cast<time_t>(seconds);
        std::tm parts{};
        if (gmtime_r(&t, &parts) == nullptr) return false;
        int64_t year = static_cast<int64_t>(parts.tm_year) + 1900;
        if (year < 0 || year > 0xFFFF) return false;
        out.year = static_cast<uint16_t>(year);
        out.month = static_cast<uint16_t>(parts.tm_mon + 1);
        out.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
        out.day = static_cast<uint16_t>(parts.tm_mday);
        out.hour = static_cast<uint16_t>(parts.tm_hour);
        out.minute = static_cast<uint16_t>(parts.tm_min);
        out.second = static_cast<uint16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
        out.milliseconds = 0;
        return true;
    }

    bool valid_ = false;
    bool fits_ = false;
    int64_t seconds_ = 0;
    SystemTime parts_;
};

uint16_t Milliseconds(int64_t nanoseconds) {
    return static_cast<uint16_t>(nanoseconds / 1000000 % 1000);
}

}  // namespace

bool UnixTimeToSystemTime(int64_t seconds, int64_t nanoseconds, SystemTime& out) {
    thread_local LastUtcBreakdown last;
    if (!last.Get(seconds, out)) return false;
    out.milliseconds = Milliseconds(nanoseconds);
    return true;
}

SystemTime CurrentUtcTime() {
    thread_local LastUtcBreakdown last;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    SystemTime result;
    if (last.Get(now.tv_sec, result)) result.milliseconds = Milliseconds(now.tv_nsec);
    return result;
}

int64_t CurrentUnixSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

std::tm LocalTime(int64_t seconds) {
    // localtime_r takes libc's time-zone lock, which every connection thread contends for,
    // and works the breakdown out afresh; requests come many to a second, so each thread
    // keeps the last second it broke down. A change of zone shows from the next second on.
    struct LastBreakdown {
        bool valid = false;
        int64_t seconds = 0;
        std::tm parts{};
    };
    thread_local LastBreakdown last;
    if (!last.valid || last.seconds != seconds) {
        time_t t = static_cast<time_t>(seconds);
        last.parts = std::tm{};
        localtime_r(&t, &last.parts);
        last.seconds = seconds;
        last.valid = true;
    }
    return last.parts;
}

uint32_t TickCountMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

}  // namespace orvane
