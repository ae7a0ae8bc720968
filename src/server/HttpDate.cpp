/*
 * Reads and writes HTTP dates. ParseHttpDate narrows the text to bytes, tells the layout by its
 * fourth character, splits it into seven tokens with NextToken and places them by layout. Names
 * are read against the weekday and month tables and numbers with ReadDecimal16. HttpDateText
 * writes the RFC 1123 form from the same tables into a fixed buffer, and FormatHttpDate widens
 * that text.
 */
#include "server/HttpDate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "platform/CodePage.h"

namespace orvane {

namespace {

constexpr std::array<std::string_view, 7> kShortWeekdays{"Sun", "Mon", "Tue", "Wed",
                                                         "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kFullWeekdays{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

enum class DateLayout { Rfc1123, Rfc850, Asctime };

struct DateTokens {
    std::string_view weekday, day, month, year, hour, minute, second;
};

// "Sun," means RFC 1123 and "Sun " means asctime. Anything else, such as the "d" of "Sunday,",
// means RFC 850. ParseHttpDate checks the length first, so text[3] exists.
DateLayout LayoutOf(std::string_view text) {
    if (text[3] == ',') return DateLayout::Rfc1123;
    if (text[3] == ' ') return DateLayout::Asctime;
    return DateLayout::Rfc850;
}

// Seven tokens in the layout's order; anything after them (the "GMT") is not read.
bool SplitDate(std::string_view text, DateLayout layout, DateTokens& tokens) {
    // Only RFC 850 writes "06-Nov-94", so only there does "-" split day, month and year.
    std::string_view separators = layout == DateLayout::Rfc850 ? ", :-" : ", :";
    std::array<std::string_view, 7> t;
    for (std::string_view& token : t) {
        if (!NextToken(text, separators, token)) return false;
    }
    // Asctime puts the month before the day and the year last. Since runs of separators are
    // skipped, "Sun Nov  6 08:49:37 1994" splits into Sun, Nov, 6, 08, 49, 37, 1994.
    if (layout == DateLayout::Asctime) {
        tokens = {.weekday = t[0],
                  .day = t[2],
                  .month = t[1],
                  .year = t[6],
                  .hour = t[3],
                  .minute = t[4],
                  .second = t[5]};
    } else {
        tokens = {.weekday = t[0],
                  .day = t[1],
                  .month = t[2],
                  .year = t[3],
                  .hour = t[4],
                  .minute = t[5],
                  .second = t[6]};
    }
    return true;
}

// RFC 850 carries two-digit years: 00..49 are this century, 50..99 the last.
uint16_t WidenRfc850Year(uint16_t year) {
    if (year < 50) return static_cast<uint16_t>(year + 2000);
    // For example, 94 gives 1994 and 07 gives 2007. A year of 100 or more, as a four-digit year in
    // an RFC 850 date, is kept as it is.
    if (year < 100) return static_cast<uint16_t>(year + 1900);
    return year;
}

// Records come from the clock and from file times; anything else must still not read past
// the name tables.
std::string_view NameOr(std::span<const std::string_view> names, size_t index) {
    return index < names.size() ? names[index] : std::string_view("???");
}

template <typename IsSeparator>
bool NextTokenWhere(std::string_view& rest, IsSeparator isSeparator, std::string_view& token) {
    size_t start = 0;
    while (start < rest.size() && isSeparator(rest[start])) ++start;
    // When only separators remain, `rest` is emptied, so every later call on it fails too.
    if (start == rest.size()) {
        rest = {};
        return false;
    }
    // The character at `start` is known not to be a separator, so the scan for the token's end
    // begins after it. The separator that ends the token stays in `rest` and is skipped by the
    // next call.
    size_t end = start + 1;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    token = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return true;
}

}  // namespace

bool NextToken(std::string_view& rest, std::string_view separators, std::string_view& token) {
    // Separators are a character or a few: comparing with each beats a library search per
    // character of the text. The request line and the version split on one character, and
    // that comparison alone is cheaper still.
    if (separators.size() == 1) {
        const char separator = separators[0];
        return NextTokenWhere(
            rest, [separator](char c) { return c == separator; }, token);
    }
    auto isSeparator = [separators](char c) {
        for (char separator : separators) {
            if (c == separator) return true;
        }
        return false;
    };
    return NextTokenWhere(rest, isSeparator, token);
}

uint16_t ReadDecimal16(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Unsigned arithmetic wraps without harm, and wrapping modulo 2^32 keeps the low 16 bits
    // of the true value.
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    // Negation is taken modulo 2^32, so "-1" gives 65535.
    if (negative) value = 0u - value;
    // For example, "70000" keeps 70000 & 0xFFFF, which is 4464.
    return static_cast<uint16_t>(value & 0xFFFFu);
}

bool ParseWeekday(std::string_view token, int& weekday) {
    for (size_t i = 0; i < kShortWeekdays.size(); ++i) {
        if (token == kShortWeekdays[i] || token == kFullWeekdays[i]) {
            weekday = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool ParseMonth(std::string_view token, int& month) {
    for (size_t i = 0; i < kMonths.size(); ++i) {
        if (token == kMonths[i]) {
            // Months count from 1 (Jan gives 1) while weekdays count from 0 (Sun gives 0).
            // HttpDateText subtracts 1 from the month to index its table.
            month = static_cast<int>(i) + 1;
            return true;
        }
    }
    return false;
}

bool ParseHttpDate(std::u16string_view text, HttpDate& date) {
    std::string bytes = WideToAnsi(text);
    // No layout carries milliseconds.
    date.milliseconds = 0;
    if (bytes.size() <= 5) return false;

    DateLayout layout = LayoutOf(bytes);
    DateTokens tokens;
    if (!SplitDate(bytes, layout, tokens)) return false;

    int weekday = 0;
    int month = 0;
    // When the weekday is unknown, ParseMonth is not called and month stays 0. The numbers below
    // are written either way, so a false result still leaves the date filled in.
    bool known = ParseWeekday(tokens.weekday, weekday) && ParseMonth(tokens.month, month);
    date.dayOfWeek = static_cast<uint16_t>(weekday);
    date.month = static_cast<uint16_t>(month);
    date.day = ReadDecimal16(tokens.day);
    date.year = ReadDecimal16(tokens.year);
    if (layout == DateLayout::Rfc850) date.year = WidenRfc850Year(date.year);
    date.hour = ReadDecimal16(tokens.hour);
    date.minute = ReadDecimal16(tokens.minute);
    date.second = ReadDecimal16(tokens.second);
    return known;
}

HttpDateText::HttpDateText(const HttpDate& date) {
    char* out = chars.data();
    auto text = [&out](std::string_view ascii) {
        out = std::copy(ascii.begin(), ascii.end(), out);
    };
    // Zeros pad a number to its width; a wider one is written whole.
    auto number = [&out](unsigned value, size_t width) {
        // Ten digits hold any 32-bit unsigned value, so to_chars cannot run out of room here.
        char digits[10];
        char* last = std::to_chars(digits, digits + sizeof digits, value).ptr;
        const size_t count = static_cast<size_t>(last - digits);
        // Day 6 at width 2 gives "06", and year 94 at width 4 gives "0094".
        if (count < width) out = std::fill_n(out, width - count, '0');
        out = std::copy(digits, last, out);
    };
    text(NameOr(kShortWeekdays, date.dayOfWeek));
    text(", ");
    number(date.day, 2);
    text(" ");
    text(NameOr(kMonths, static_cast<size_t>(date.month) - 1));
    text(" ");
    number(date.year, 4);
    text(" ");
    number(date.hour, 2);
    text(":");
    number(date.minute, 2);
    text(":");
    number(date.second, 2);
    text(" GMT");
    // At its widest (three-letter names and five-digit numbers) the text is 42 characters, within
    // the 48 of the buffer.
    length = static_cast<size_t>(out - chars.data());
}

std::u16string FormatHttpDate(const HttpDate& date) {
    return AnsiToWide(HttpDateText(date).View());
}

}  // namespace orvane
