/*
 * Tests the date helpers that HTTP headers rely on. ParseHttpDate reads the RFC 1123, RFC 850 and
 * asctime layouts into an HttpDate, and FormatHttpDate writes RFC 1123 text. The smaller pieces
 * they are built from are tested directly: ParseWeekday, ParseMonth, ReadDecimal16 and NextToken.
 * Most tests are tables of rows run in a loop under SCOPED_TRACE, so a failing row names itself. A
 * round-trip test ties the two directions together: whatever FormatHttpDate writes for in-range
 * fields, ParseHttpDate must read back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/HttpDate.h"

namespace orvane {
namespace {

// Builds an expected date with milliseconds zero, the value a successful parse leaves, so rows can
// compare whole structs with EXPECT_EQ; arguments follow the aggregate's field order, with
// dayOfWeek before day.
HttpDate Date(uint16_t year, uint16_t month, uint16_t dayOfWeek, uint16_t day, uint16_t hour,
              uint16_t minute, uint16_t second) {
    // The trailing 0 is the milliseconds field, which FormatHttpDate never writes and
    // ParseHttpDate always clears.
    return HttpDate{year, month, dayOfWeek, day, hour, minute, second, 0};
}

// Sunday, 6 November 1994, 08:49:37.
const HttpDate kExample = Date(1994, 11, 0, 6, 8, 49, 37);

// One parse case: a name for the trace, the input text and the exact date it must give.
struct ParseRow {
    const char* name;
    std::u16string text;
    HttpDate expected;
};

// The year rows show the two-digit rule applies only to the hyphenated RFC 850 form: 00 to 49
// become 2000 to 2049 and 50 to 99 become 1950 to 1999, while 100, four digits, and two digits in
// the other layouts stay as written. In the twenty-digit row, 4294967297 is 2^32 + 1, so its low
// 16 bits give year 1, and 10^20 is a multiple of 2^16, so twenty nines leave 65535.
TEST(HttpDate, ParsesEachLayout) {
    const ParseRow rows[] = {
        {"rfc 1123", u"Sun, 06 Nov 1994 08:49:37 GMT", kExample},
        {"rfc 850", u"Sunday, 06-Nov-94 08:49:37 GMT", kExample},
        {"asctime", u"Sun Nov  6 08:49:37 1994", kExample},
        {"full weekday in rfc 1123 form reads as rfc 850", u"Sunday, 06 Nov 1994 08:49:37 GMT",
         kExample},
        {"rfc 1123 without GMT", u"Sun, 06 Nov 1994 08:49:37", kExample},
        {"no seconds: GMT is read as the seventh number", u"Sun, 06 Nov 1994 08:49 GMT",
         Date(1994, 11, 0, 6, 8, 49, 0)},
        {"rfc 1123 keeps a two-digit year", u"Sun, 06 Nov 94 08:49:37 GMT",
         Date(94, 11, 0, 6, 8, 49, 37)},
        {"rfc 850 year 49 is 2049", u"Thursday, 06-Nov-49 08:49:37 GMT",
         Date(2049, 11, 4, 6, 8, 49, 37)},
        {"rfc 850 year 00 is 2000", u"Monday, 06-Nov-00 08:49:37 GMT",
         Date(2000, 11, 1, 6, 8, 49, 37)},
        {"rfc 850 year 50 is 1950", u"Monday, 06-Nov-50 08:49:37 GMT",
         Date(1950, 11, 1, 6, 8, 49, 37)},
        {"rfc 850 year 99 is 1999", u"Saturday, 06-Nov-99 08:49:37 GMT",
         Date(1999, 11, 6, 6, 8, 49, 37)},
        {"rfc 850 year 100 stays", u"Friday, 06-Nov-100 08:49:37 GMT",
         Date(100, 11, 5, 6, 8, 49, 37)},
        {"rfc 850 four-digit year stays", u"Sunday, 06-Nov-1994 08:49:37 GMT", kExample},
        {"asctime keeps a two-digit year", u"Wed Jan  1 00:00:00 94", Date(94, 1, 3, 1, 0, 0, 0)},
        {"ranges are not checked", u"Tue, 99 Dec 2001 25:61:99 GMT",
         Date(2001, 12, 2, 99, 25, 61, 99)},
        {"weekday is not compared with the date", u"Fri, 06 Nov 1994 08:49:37 GMT",
         Date(1994, 11, 5, 6, 8, 49, 37)},
        {"numbers keep their low 16 bits", u"Sun, 65542 Nov 65536 08:49:37 GMT",
         Date(0, 11, 0, 6, 8, 49, 37)},
        {"a sign is read", u"Sun, -1 Nov +1994 08:49:37 GMT", Date(1994, 11, 0, 65535, 8, 49, 37)},
        {"twenty digits wrap without overflow",
         u"Sun, 06 Nov 4294967297 08:49:99999999999999999999", Date(1, 11, 0, 6, 8, 49, 65535)},
        {"digits stop at the first other character", u"Sun, 06x Nov 1994y 08:49:37 GMT", kExample},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Leftovers from an earlier use must not survive; milliseconds in particular.
        HttpDate date{7, 7, 7, 7, 7, 7, 7, 999};
        EXPECT_TRUE(ParseHttpDate(row.text, date));
        EXPECT_EQ(date, row.expected);
    }
}

// Each row must make ParseHttpDate return false: too few tokens, names in the wrong case or
// length, or fields in the wrong slot for their layout.
TEST(HttpDate, RejectsUnknownNamesAndMissingParts) {
    const struct {
        const char* name;
        std::u16string text;
    } rows[] = {
        {"empty", u""},
        {"five characters", u"Sun, "},
        {"three characters", u"Sun"},
        {"weekday only", u"Sunday"},
        {"date without time", u"Sun, 06 Nov 1994"},
        {"six tokens", u"Sun, 06 Nov 1994 08:49"},
        {"lower-case names", u"sun, 06 nov 1994 08:49:37 GMT"},
        {"lower-case month", u"Sun, 06 nov 1994 08:49:37 GMT"},
        {"unknown month", u"Sun, 06 Foo 1994 08:49:37 GMT"},
        {"unknown weekday", u"Xyz, 06 Nov 1994 08:49:37 GMT"},
        {"full month name", u"Sun, 06 November 1994 08:49:37 GMT"},
        {"abbreviated weekday with a dot", u"Sun., 06 Nov 1994 08:49:37 GMT"},
        {"rfc 850 with rfc 1123 spaces but no time", u"Sunday, 06 Nov 94"},
        {"only separators", u",,,,,,,,,,,,"},
        {"asctime with the day and month swapped", u"Sun 6 Nov 08:49:37 1994"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the return value is checked here; what a failed parse leaves in the date is not
        // pinned down.
        HttpDate date;
        EXPECT_FALSE(ParseHttpDate(row.text, date));
    }
}

// Weekdays number from Sunday as 0 to Saturday as 6 and months from January as 1; both full and
// three-letter weekdays match, but only three-letter months, and case and length must match
// exactly.
TEST(HttpDate, NamesMatchExactly) {
    const struct {
        const char* token;
        bool isWeekday;
        int weekday;
        bool isMonth;
        int month;
    } rows[] = {
        {"Sun", true, 0, false, 0},       {"Sunday", true, 0, false, 0},
        {"Sat", true, 6, false, 0},       {"Saturday", true, 6, false, 0},
        {"Wednesday", true, 3, false, 0}, {"Jan", false, 0, true, 1},
        {"May", false, 0, true, 5},       {"Dec", false, 0, true, 12},
        {"SUN", false, 0, false, 0},      {"Su", false, 0, false, 0},
        {"Sundays", false, 0, false, 0},  {"December", false, 0, false, 0},
        {"", false, 0, false, 0},         {"jan", false, 0, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token);
        // The -5 sentinel shows that a failed lookup leaves its output untouched.
        int weekday = -5;
        int month = -5;
        EXPECT_EQ(ParseWeekday(row.token, weekday), row.isWeekday);
        EXPECT_EQ(weekday, row.isWeekday ? row.weekday : -5);
        EXPECT_EQ(ParseMonth(row.token, month), row.isMonth);
        EXPECT_EQ(month, row.isMonth ? row.month : -5);
    }
}

TEST(HttpDate, FormatsRfc1123WithPaddedNumbers) {
    const struct {
        const char* name;
        HttpDate date;
        std::u16string text;
    } rows[] = {
        {"example", kExample, u"Sun, 06 Nov 1994 08:49:37 GMT"},
        {"january and saturday", Date(2000, 1, 6, 1, 0, 0, 0), u"Sat, 01 Jan 2000 00:00:00 GMT"},
        {"december", Date(2024, 12, 2, 31, 23, 59, 59), u"Tue, 31 Dec 2024 23:59:59 GMT"},
        {"year below 1000", Date(999, 3, 1, 9, 5, 4, 3), u"Mon, 09 Mar 0999 05:04:03 GMT"},
        {"single-digit year", Date(7, 3, 1, 9, 5, 4, 3), u"Mon, 09 Mar 0007 05:04:03 GMT"},
        {"milliseconds are not written", HttpDate{1994, 11, 0, 6, 8, 49, 37, 999},
         u"Sun, 06 Nov 1994 08:49:37 GMT"},
        {"out-of-range names stay inside the tables", Date(1994, 13, 7, 6, 8, 49, 37),
         u"???, 06 ??? 1994 08:49:37 GMT"},
        {"month 0", Date(1994, 0, 0, 6, 8, 49, 37), u"Sun, 06 ??? 1994 08:49:37 GMT"},
        {"fields wider than their width are written whole", Date(12345, 1, 0, 100, 24, 60, 61),
         u"Sun, 100 Jan 12345 24:60:61 GMT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatHttpDate(row.date), row.text);
    }
}

TEST(HttpDate, FormattedDatesParseBack) {
    // Twelve months times seven weekdays give 84 dates, all with fields in range so formatting and
    // parsing should be exact inverses.
    for (uint16_t month = 1; month <= 12; ++month) {
        for (uint16_t weekday = 0; weekday <= 6; ++weekday) {
            // Year is 1990 + month, day is month + weekday (1 to 18), hour is the weekday and
            // minute the month; month 12 with weekday 6 gives Sat, 18 Dec 2002 06:12:59.
            HttpDate date = Date(static_cast<uint16_t>(1990 + month), month, weekday,
                                 static_cast<uint16_t>(month + weekday), weekday, month, 59);
            SCOPED_TRACE(testing::Message() << "month " << month << ", weekday " << weekday);
            HttpDate parsed;
            EXPECT_TRUE(ParseHttpDate(FormatHttpDate(date), parsed));
            EXPECT_EQ(parsed, date);
        }
    }
}

// Leading white space and a sign directly before the digits are accepted; reading stops at the
// first non-digit, and only the low 16 bits are kept, so 65537 gives 1 and -1 gives 65535.
TEST(HttpDate, ReadDecimal16ReadsLikeTheCLibraryButKeepsLow16Bits) {
    const struct {
        const char* text;
        uint16_t value;
    } rows[] = {
        {"", 0},
        {"abc", 0},
        {"0", 0},
        {"42", 42},
        {"  \t42", 42},
        {"+42", 42},
        {"-1", 65535},
        {"- 1", 0},
        {"42abc", 42},
        {"65535", 65535},
        {"65536", 0},
        {"65537", 1},
        {"4294967297", 1},
        {"0000000000000000000000000007", 7},
        {"99999999999999999999999999999999", 65535},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ReadDecimal16(row.text), row.value);
    }
}

// Each call first skips any run of characters from the separator set, then takes characters up to
// the next separator and moves rest past them.
TEST(HttpDate, NextTokenSkipsRunsOfSeparators) {
    std::string_view rest = ",, Sun,06--Nov ";
    std::string_view token;
    ASSERT_TRUE(NextToken(rest, ", -", token));
    EXPECT_EQ(token, "Sun");
    ASSERT_TRUE(NextToken(rest, ", -", token));
    EXPECT_EQ(token, "06");
    ASSERT_TRUE(NextToken(rest, ", -", token));
    EXPECT_EQ(token, "Nov");
    // Only separators remain, so the call fails and leaves the previous token as it was.
    EXPECT_FALSE(NextToken(rest, ", -", token));
    EXPECT_EQ(token, "Nov");
}

// One separator, as the request line and the version use, gives what a set would.
TEST(HttpDate, NextTokenWithOneSeparatorSplitsAsASetWould) {
    // A one-character set is compared with the same character given twice, which must behave
    // identically.
    const struct {
        const char* name;
        std::string_view text;
        char separator;
    } rows[] = {
        {"request line", "GET /a HTTP/1.0", ' '},
        {"runs and ends of spaces", "  GET   /a  HTTP/1.0   ", ' '},
        {"tabs are not spaces", "GET\t/a HTTP/1.0", ' '},
        {"version", "1.0", '.'},
        {"dots only", "...", '.'},
        {"empty", "", ' '},
        {"one character", "x", ' '},
        {"the separator alone", " ", ' '},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string one(1, row.separator);
        const std::string set = one + one;  // the same set, taking the general road
        std::string_view restOne = row.text, restSet = row.text;
        std::string_view tokenOne = "unset", tokenSet = "unset";
        // Six calls is more than any row has tokens, so the exhausted state after the last token
        // is compared too.
        for (int i = 0; i < 6; ++i) {
            bool foundOne = NextToken(restOne, one, tokenOne);
            bool foundSet = NextToken(restSet, set, tokenSet);
            ASSERT_EQ(foundOne, foundSet) << "token " << i;
            EXPECT_EQ(tokenOne, tokenSet) << "token " << i;
            EXPECT_EQ(restOne, restSet) << "token " << i;
        }
    }
    // After the last token the trailing spaces are consumed, so rest ends empty.
    std::string_view rest = "  GET   /a  HTTP/1.0   ";
    std::string_view token;
    for (std::string_view expected : {"GET", "/a", "HTTP/1.0"}) {
        ASSERT_TRUE(NextToken(rest, " ", token));
        EXPECT_EQ(token, expected);
    }
    EXPECT_FALSE(NextToken(rest, " ", token));
    EXPECT_TRUE(rest.empty());
}

}  // namespace
}  // namespace orvane
