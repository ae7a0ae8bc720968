#include "platform/Clock.h"

#include <time.h>

#include <chrono>

namespace orvane {

namespace {

// The times the record's 16-bit year can hold: 0000-01-01 up to but not including 65536-01-01.
constexpr int64_t kYearZero = -62167219200;
constexpr int64_t kYear65536 = 2005949145600;

}  // namespace

// POSIX time has no leap seconds, so the breakdown is plain calendar arithmetic, which the
// standard library's civil calendar does without gmtime_r's generic range checks: once for
// every answer's Date and again for a file's Last-Modified.
bool UnixTimeToSystemTime(int64_t seconds, int64_t nanoseconds, SystemTime& out) {
    using namespace std::chrono;
    if (seconds < kYearZero || seconds >= kYear65536) return false;
    const sys_seconds time{std::chrono::seconds(seconds)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const auto secondOfDay = static_cast<uint32_t>((time - day).count());
    out.year = static_cast<uint16_t>(static_cast<int>(date.year()));
    out.month = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
    out.dayOfWeek = static_cast<uint16_t>(weekday(day).c_encoding());
    out.day = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
    out.hour = static_cast<uint16_t>(secondOfDay / 3600);
    out.minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
    out.second = static_cast<uint16_t>(secondOfDay % 60);
    out.milliseconds = static_cast<uint16_t>(nanoseconds / 1000000 % 1000);
    return true;
}

SystemTime CurrentUtcTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    SystemTime result;
    UnixTimeToSystemTime(now.tv_sec, now.tv_nsec, result);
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
