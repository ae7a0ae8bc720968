#include "support/AnswerText.h"

#include <filesystem>
#include <regex>

#include "support/TempDir.h"

namespace orvane::test {

std::string PageBytes(std::string_view name) {
    return ReadFileBytes(std::filesystem::path(ORVANE_SOURCE_DIR) / "res" / "pages" / name);
}

std::string PageHead(std::string_view statusLine, size_t length, std::string_view extra) {
    return std::string(statusLine) +
           "\r\nDate: <date>\r\nServer: Orvane\r\nAllow: GET, HEAD, DELETE\r\n" +
           std::string(extra) + "Content-Length: " + std::to_string(length) +
           "\r\nContent-Type: text/html\r\n\r\n";
}

std::string WithoutDate(const std::string& answer) {
    static const std::regex date(
        "Date: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), \\d\\d "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d GMT\r\n");
    return std::regex_replace(answer, date, "Date: <date>\r\n",
                              std::regex_constants::format_first_only);
}

}  // namespace orvane::test
