#pragma once
// HTTP dates: the three layouts of HTTP/1.0 in, RFC 1123 out.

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

}  // namespace orvane
