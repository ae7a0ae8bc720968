#pragma once
// The clock as the engine sees it: broken-down UTC times, seconds since 1970 with a local
// breakdown for the access log, and a 32-bit millisecond tick counter for time limits.

#include <cstdint>
#include <ctime>

namespace orvane {

// A broken-down UTC date and time. Field order and widths are part of the design.
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;      // 1 (January) to 12
    uint16_t dayOfWeek = 0;  // 0 (Sunday) to 6
    uint16_t day = 0;        // 1 to 31
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;

    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

SystemTime CurrentUtcTime();

// Breaks a time given in seconds (and nanoseconds) since 1970 down in UTC. False when the
// time has no broken-down form in the record's 16-bit fields.
bool UnixTimeToSystemTime(int64_t seconds, int64_t nanoseconds, SystemTime& out);

int64_t CurrentUnixSeconds();

// Local calendar time of the machine's time zone, as libc has read it (re-entrant). Each
// thread remembers the last second it asked for, so a change of zone shows from its next.
std::tm LocalTime(int64_t seconds);

// Milliseconds from an arbitrary start, wrapping at 2^32. Take differences unsigned.
uint32_t TickCountMs();

}  // namespace orvane
