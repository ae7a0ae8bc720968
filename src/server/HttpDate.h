#pragma once
// HTTP dates: the three layouts of HTTP/1.0 in, RFC 1123 out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace orvane {

using HttpDate = SystemTime;

// Reads RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94 08:49:37
// GMT") and asctime ("Sun Nov  6 08:49:37 1994") dates. Ranges are not checked.
bool ParseHttpDate(std::u16string_view text, HttpDate& date);
bool ParseWeekday(std::string_view token, int& weekday);  // "Sun".."Sat", "Sunday".."Saturday"
bool ParseMonth(std::string_view token, int& month);      // "Jan".."Dec" -> 1..12

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::u16string FormatHttpDate(const HttpDate& date);

// The same text in a buffer of its own, for callers that copy it straight into a longer
// text: every answer formats one or two dates, and this way none of them allocates.
class HttpDateText {
  public:
    explicit HttpDateText(const HttpDate& date);
    std::string_view View() const { return {chars.data(), length}; }

  private:
    // Names of three letters and every number at its widest (five digits) fit.
    std::array<char, 48> chars;
    size_t length = 0;
};

// Text reading shared by the date and request-line parsers.
//
// The next maximal run of characters outside `separators`, skipping separators before it;
// `rest` moves past the token. The position lives in `rest`, so parses on different threads
// never disturb each other. False when only separators are left.
bool NextToken(std::string_view& rest, std::string_view separators, std::string_view& token);
// Optional white space and sign, then the longest run of decimal digits (none gives 0).
// Keeps the low 16 bits of the value; any number of digits is read without overflow.
uint16_t ReadDecimal16(std::string_view text);

}  // namespace orvane
