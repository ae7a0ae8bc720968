#include "platform/Clock.h"

#include <time.h>

namespace orvane {

namespace {

// The times the record's 16-bit year can hold: 0000-01-01 up to but not including 65536-01-01.
constexpr int64_t kYearZero = -62167219200;
constexpr int64_t kYear65536 = 2005949145600;

}  // namespace

// POSIX time has no leap seconds, so the breakdown is plain calendar arithmetic: the civil
// date of a day count in 400-year eras that begin on 1 March (Howard Hinnant's
// civil_from_days). gmtime_r did the same work behind generic range checks, once for every
// answer's Date and again for a file's Last-Modified. Counting from an era before year 0
// keeps every quantity positive and within 32 bits.
bool UnixTimeToSystemTime(int64_t seconds, int64_t nanoseconds, SystemTime& out) {
    if (seconds < kYearZero || seconds >= kYear65536) return false;
    const uint64_t sinceYearZero = static_cast<uint64_t>(seconds - kYearZero);
    const auto days = static_cast<uint32_t>(sinceYearZero / 86400);  // from 0000-01-01
    const auto secondOfDay = static_cast<uint32_t>(sinceYearZero % 86400);
    // From -0400-03-01: one era of 146097 days before 0000-03-01, 60 days after New Year.
    const uint32_t fromEra = days + 146097 - 60;
    const uint32_t era = fromEra / 146097;
    const uint32_t dayOfEra = fromEra % 146097;
    const uint32_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const uint32_t monthFromMarch = (5 * dayOfYear + 2) / 153;  // 0 (March) to 11 (February)
    const uint32_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    out.year = static_cast<uint16_t>(era * 400 - 400 + yearOfEra + (month <= 2 ? 1 : 0));
    out.month = static_cast<uint16_t>(month);
    out.dayOfWeek = static_cast<uint16_t>((days + 6) % 7);  // 0000-01-01 was a Saturday
    out.day = static_cast<uint16_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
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
