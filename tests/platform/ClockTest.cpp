// UTC is broken down by calendar arithmetic: known instants and a sweep of centuries against
// libc's gmtime_r. Local time is remembered per thread for the second last asked: these tests
// make sure the remembered breakdown never answers for another second, another zone or
// another thread.

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <latch>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace orvane {

// Beside SystemTime, where gtest's messages look for it.
std::ostream& operator<<(std::ostream& out, const SystemTime& t) {
    // Prints fields in calendar order, although SystemTime stores the weekday between month and
    // day.
    return out << t.year << '-' << t.month << '-' << t.day << " (weekday " << t.dayOfWeek << ") "
               << t.hour << ':' << t.minute << ':' << t.second << '.' << t.milliseconds;
}

namespace {

// Zones as POSIX rules, so that no time-zone files are needed.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// In POSIX rules the offset is hours west of UTC, so "-9" puts this zone nine hours ahead, with no
// summer time.
constexpr const char* kJapan = "JST-9";
constexpr const char* kUtc = "UTC0";

constexpr int64_t kBeforeSpringChange = 1616893199;  // 2021-03-28 00:59:59 UTC
constexpr int64_t kJune29 = 993805503;               // 2001-06-29 09:05:03 UTC

// isDst is compared too, so a right clock time in the wrong season still fails.
struct Shown {
    int year, month, day, hour, minute, second, isDst;
    friend bool operator==(const Shown&, const Shown&) = default;
};

// Undoes std::tm's offsets: years are counted from 1900 and months from 0.
Shown Show(const std::tm& parts) {
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     parts.tm_isdst};
}

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.year << '/' << s.month << '/' << s.day << '@' << s.hour << ':' << s.minute
               << ':' << s.second << (s.isDst > 0 ? " dst" : "");
}

// Weekdays count from Sunday as 0, so the epoch, a Thursday, has weekday 4.
TEST(UnixTimeToSystemTimeTest, KnownInstants) {
    const struct {
        const char* name;
        int64_t seconds;
        int64_t nanoseconds;
        SystemTime expected;  // year, month, weekday, day, hour, minute, second, ms
    } rows[] = {
        {"the epoch", 0, 0, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {"a second before the epoch", -1, 0, {1969, 12, 3, 31, 23, 59, 59, 0}},
        {"a day before the epoch", -86400, 0, {1969, 12, 3, 31, 0, 0, 0, 0}},
        {"milliseconds from nanoseconds", 993805503, 987654321, {2001, 6, 5, 29, 9, 5, 3, 987}},
        {"leap day of a leap century", 951782400, 0, {2000, 2, 2, 29, 0, 0, 0, 0}},
        {"day after it", 951868800, 0, {2000, 3, 3, 1, 0, 0, 0, 0}},
        {"leap day of 2024", 1709251199, 0, {2024, 2, 4, 29, 23, 59, 59, 0}},
        {"1 March of 2100, no leap day", 4107542400, 0, {2100, 3, 1, 1, 0, 0, 0, 0}},
        {"last second of 1999", 946684799, 0, {1999, 12, 5, 31, 23, 59, 59, 0}},
        {"first second of 2000", 946684800, 0, {2000, 1, 6, 1, 0, 0, 0, 0}},
        {"past 32-bit time", 2147483648, 0, {2038, 1, 2, 19, 3, 14, 8, 0}},
        {"the first day of year 0", -62167219200, 0, {0, 1, 6, 1, 0, 0, 0, 0}},
        {"last second of year 65535", 2005949145599, 0, {65535, 12, 2, 31, 23, 59, 59, 0}},
    };
    // The rows include both ends of the range the conversion accepts, year 0 and year 65535.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SystemTime out;
        ASSERT_TRUE(UnixTimeToSystemTime(row.seconds, row.nanoseconds, out));
        EXPECT_EQ(out, row.expected);
    }
}

// Each row lies one second past an end of the accepted years, or at an extreme of int64_t.
TEST(UnixTimeToSystemTimeTest, YearsOutsideTheRecordAreRefused) {
    const struct {
        const char* name;
        int64_t seconds;
    } rows[] = {
        {"last second of year -1", -62167219201},
        {"first second of year 65536", 2005949145600},
        {"the least time", INT64_MIN},
        {"the greatest time", INT64_MAX},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Filled beforehand so that a failed call is seen to leave out untouched.
        SystemTime out{1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_FALSE(UnixTimeToSystemTime(row.seconds, 0, out));
        EXPECT_EQ(out, (SystemTime{1, 2, 3, 4, 5, 6, 7, 8})) << "left as it was";
    }
}

TEST(UnixTimeToSystemTimeTest, AgreesWithGmtimeFrom1600To2500) {
    // Every day of nine centuries, each at a different second of its day.
    constexpr int64_t kFrom = -11676096000;  // 1600-01-01
    constexpr int64_t kTo = 16725225600;     // 2500-01-01
    int mismatches = 0;
    // The sweep stops after five mismatches so that one error does not print thousands of
    // failures.
    for (int64_t day = kFrom; day < kTo && mismatches < 5; day += 86400) {
        // The offset within the day varies from day to day; for days before the epoch, the
        // remainder is zero or negative, and adding 86399 brings it back into the day, e.g. day
        // -86400 gives -7919 % 86400 = -7919, plus 86399 is 78480, so -7920, 1969-12-31 21:48:00.
        const int64_t seconds = day + (day / 86400 * 7919) % 86400 + (day < 0 ? 86399 : 0);
        time_t t = static_cast<time_t>(seconds);
        std::tm parts{};
        ASSERT_NE(gmtime_r(&t, &parts), nullptr);
        // Built in SystemTime's field order, with tm_wday in the third place and milliseconds 0.
        const SystemTime expected{
            static_cast<uint16_t>(parts.tm_year + 1900), static_cast<uint16_t>(parts.tm_mon + 1),
            static_cast<uint16_t>(parts.tm_wday),        static_cast<uint16_t>(parts.tm_mday),
            static_cast<uint16_t>(parts.tm_hour),        static_cast<uint16_t>(parts.tm_min),
            static_cast<uint16_t>(parts.tm_sec),         0};
        SystemTime out;
        ASSERT_TRUE(UnixTimeToSystemTime(seconds, 0, out));
        // Mismatches are counted and reported rather than asserted, so the sweep goes on to the
        // next day.
        if (out != expected) {
            ++mismatches;
            ADD_FAILURE() << seconds << ": " << out << ", gmtime_r gives " << expected;
        }
    }
}

class LocalTimeTest : public ::testing::Test {
  protected:
    // TZ is saved so that TearDown can restore, or unset, what the process had before.
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) savedZone = zone;
    }
    void TearDown() override {
        if (savedZone) {
            setenv("TZ", savedZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // tzset makes libc read the restored TZ, so later tests do not see this test's zone.
        tzset();
    }
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        // Setting TZ alone is not enough; tzset makes libc take the new rule now.
        tzset();
    }

  private:
    std::optional<std::string> savedZone;
};

// The rows ask for the same second twice in a row, then the next second, then go back, so an
// answer remembered for one second would show for its neighbour.
TEST_F(LocalTimeTest, EverySecondIsBrokenDownForItself) {
    UseZone(kCentralEurope);
    const struct {
        const char* name;
        int64_t seconds;
        Shown shown;
    } rows[] = {
        {"last second of winter time", kBeforeSpringChange, {2021, 3, 28, 1, 59, 59, 0}},
        {"same second again", kBeforeSpringChange, {2021, 3, 28, 1, 59, 59, 0}},
        {"next second is summer time", kBeforeSpringChange + 1, {2021, 3, 28, 3, 0, 0, 1}},
        {"back a second", kBeforeSpringChange, {2021, 3, 28, 1, 59, 59, 0}},
        {"years earlier", kJune29, {2001, 6, 29, 11, 5, 3, 1}},
        {"the day before", kJune29 - 86400, {2001, 6, 28, 11, 5, 3, 1}},
        {"before 1970", -1, {1970, 1, 1, 0, 59, 59, 0}},
    };
    // All rows run on one thread, so each lookup follows the one before it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Show(LocalTime(row.seconds)), row.shown);
    }
}

// After the zone change, the very next second asked must already show Japan's time, 18:05:04 for
// 09:05:04 UTC.
TEST_F(LocalTimeTest, ANewZoneShowsFromTheNextSecond) {
    UseZone(kUtc);
    EXPECT_EQ(Show(LocalTime(kJune29)), (Shown{2001, 6, 29, 9, 5, 3, 0}));
    UseZone(kJapan);
    EXPECT_EQ(Show(LocalTime(kJune29 + 1)), (Shown{2001, 6, 29, 18, 5, 4, 0}));
    // A thread that has not asked before has nothing remembered from the old zone.
    Shown elsewhere{};
    // A fresh thread asks for the very second the first thread asked for under UTC, and must get
    // Japan's 18:05:03.
    std::thread([&] { elsewhere = Show(LocalTime(kJune29)); }).join();
    EXPECT_EQ(elsewhere, (Shown{2001, 6, 29, 18, 5, 3, 0}));
}

// Four threads ask at once, each for its own sequence of whole-hour offsets.
TEST_F(LocalTimeTest, ThreadsAskingForDifferentSecondsEachGetTheirOwn) {
    UseZone(kJapan);
    constexpr int kThreads = 4;
    std::vector<int> wrong(kThreads, 0);
    // The latch releases all the threads together, so their lookups overlap in time.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong, &start] {
            start.arrive_and_wait();
            // Each thread walks its own hours, asking for each three times over, so an
            // answer remembered from another thread's second shows as a wrong hour.
            for (int i = 0; i < 100000; ++i) {
                // With i / 3 each offset is asked three times in a row; for example t = 1, i = 7
                // gives (5 + 2) % 24 = 7, so hour (18 + 7) % 24 = 1 is expected.
                const int hourOffset = (t * 5 + i / 3) % 24;
                const std::tm parts = LocalTime(kJune29 + hourOffset * 3600);
                // Minutes are always 5, since the offsets are whole hours and Japan's zone has no
                // summer time.
                if (parts.tm_hour != (18 + hourOffset) % 24 || parts.tm_min != 5) ++wrong[t];
            }
        });
    }
    // All threads are joined before the counts are read.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace orvane
