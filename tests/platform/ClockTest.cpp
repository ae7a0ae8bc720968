// Local time is remembered per thread for the second last asked: these tests make sure the
// remembered breakdown never answers for another second, another zone or another thread.

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/Clock.h"

namespace orvane {
namespace {

// Zones as POSIX rules, so that no time-zone files are needed.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kJapan = "JST-9";
constexpr const char* kUtc = "UTC0";

constexpr int64_t kBeforeSpringChange = 1616893199;  // 2021-03-28 00:59:59 UTC
constexpr int64_t kJune29 = 993805503;               // 2001-06-29 09:05:03 UTC

struct Shown {
    int year, month, day, hour, minute, second, isDst;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown Show(const std::tm& parts) {
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     parts.tm_isdst};
}

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.year << '/' << s.month << '/' << s.day << '@' << s.hour << ':' << s.minute
               << ':' << s.second << (s.isDst > 0 ? " dst" : "");
}

// In the order given, so that each thread's remembered second is asked for again, left and
// come back to: every row must be broken down for itself.
TEST(UnixTimeToSystemTime, EverySecondIsBrokenDownForItself) {
    const SystemTime kUntouched{7, 7, 7, 7, 7, 7, 7, 7};
    const struct {
        const char* name;
        int64_t seconds, nanoseconds;
        bool fits;
        SystemTime time;
    } rows[] = {
        {"a june friday", kJune29, 0, true, {2001, 6, 5, 29, 9, 5, 3, 0}},
        {"the same second, later", kJune29, 999999999, true, {2001, 6, 5, 29, 9, 5, 3, 999}},
        {"the next second", kJune29 + 1, 1500000, true, {2001, 6, 5, 29, 9, 5, 4, 1}},
        {"back to the first", kJune29, 0, true, {2001, 6, 5, 29, 9, 5, 3, 0}},
        {"the epoch", 0, 0, true, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {"before the epoch", -1, 0, true, {1969, 12, 3, 31, 23, 59, 59, 0}},
        {"before a change of summer time",
         kBeforeSpringChange,
         0,
         true,
         {2021, 3, 0, 28, 0, 59, 59, 0}},
        {"the last second of 9999", 253402300799, 0, true, {9999, 12, 5, 31, 23, 59, 59, 0}},
        {"a year past 16 bits", 2100000000000, 0, false, kUntouched},
        {"the same again", 2100000000000, 0, false, kUntouched},
        {"a year before 0", -62200000000, 0, false, kUntouched},
        {"fits again", kJune29, 0, true, {2001, 6, 5, 29, 9, 5, 3, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SystemTime time = kUntouched;
        EXPECT_EQ(UnixTimeToSystemTime(row.seconds, row.nanoseconds, time), row.fits);
        EXPECT_EQ(time, row.time);
    }
}

// The clock's own remembered second never answers for another.
TEST(CurrentUtcTime, AgreesWithTheClockEachTimeItIsAsked) {
    for (int i = 0; i < 3; ++i) {
        const time_t before = time(nullptr);
        const SystemTime now = CurrentUtcTime();
        const time_t after = time(nullptr);
        SystemTime earliest, latest;
        ASSERT_TRUE(UnixTimeToSystemTime(before, 0, earliest));
        ASSERT_TRUE(UnixTimeToSystemTime(after, 999999999, latest));
        auto key = [](const SystemTime& t) {
            return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
        };
        EXPECT_LE(key(earliest), key(now));
        EXPECT_LE(key(now), key(latest));
        if (i < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
}

class LocalTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) savedZone_ = zone;
    }
    void TearDown() override {
        if (savedZone_) {
            setenv("TZ", savedZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

  private:
    std::optional<std::string> savedZone_;
};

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
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Show(LocalTime(row.seconds)), row.shown);
    }
}

TEST_F(LocalTimeTest, ANewZoneShowsFromTheNextSecond) {
    UseZone(kUtc);
    EXPECT_EQ(Show(LocalTime(kJune29)), (Shown{2001, 6, 29, 9, 5, 3, 0}));
    UseZone(kJapan);
    EXPECT_EQ(Show(LocalTime(kJune29 + 1)), (Shown{2001, 6, 29, 18, 5, 4, 0}));
    // A thread that has not asked before has nothing remembered from the old zone.
    Shown elsewhere{};
    std::thread([&] { elsewhere = Show(LocalTime(kJune29)); }).join();
    EXPECT_EQ(elsewhere, (Shown{2001, 6, 29, 18, 5, 3, 0}));
}

TEST_F(LocalTimeTest, ThreadsAskingForDifferentSecondsEachGetTheirOwn) {
    UseZone(kJapan);
    constexpr int kThreads = 4;
    std::vector<int> wrong(kThreads, 0);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong, &start] {
            start.arrive_and_wait();
            // Each thread walks its own hours, asking for each three times over, so an
            // answer remembered from another thread's second shows as a wrong hour.
            for (int i = 0; i < 100000; ++i) {
                const int hourOffset = (t * 5 + i / 3) % 24;
                const std::tm parts = LocalTime(kJune29 + hourOffset * 3600);
                if (parts.tm_hour != (18 + hourOffset) % 24 || parts.tm_min != 5) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace orvane
