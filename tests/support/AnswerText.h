#pragma once
// Answers as text to compare: the pages under res/, the head the server builds for them,
// and the Date line that changes with the clock.

#include <string>
#include <string_view>

namespace orvane::test {

// The bytes of res/pages/`name`.
std::string PageBytes(std::string_view name);

// The head of an answer with an HTML page of `length` bytes, its Date blanked as
// WithoutDate leaves it; `extra` holds header lines between Allow and Content-Length.
std::string PageHead(std::string_view statusLine, size_t length, std::string_view extra = {});

// The first Date line, checked for its form (day, month, GMT) and blanked to "Date: <date>";
// a Date of another form is left as it is, so the comparison shows it.
std::string WithoutDate(const std::string& answer);

}  // namespace orvane::test
