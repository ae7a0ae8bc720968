#include "server/ResponseHeaders.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "platform/CodePage.h"

namespace orvane {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 16> kStatusLines{{
    {200, "HTTP/1.0 200 OK\r\n"},
    {201, "HTTP/1.0 201 Created\r\n"},
    {202, "HTTP/1.0 202 Accepted\r\n"},
    {204, "HTTP/1.0 204 No Content\r\n"},
    {300, "HTTP/1.0 300 Multiple Choices\r\n"},
    {301, "HTTP/1.0 301 Moved Permanently\r\n"},
    {302, "HTTP/1.0 302 Moved Temporarily\r\n"},
    {304, "HTTP/1.0 304 Not Modified\r\n"},
    {400, "HTTP/1.0 400 Bad Request\r\n"},
    {401, "HTTP/1.0 401 Unauthorized\r\n"},
    {403, "HTTP/1.0 403 Forbidden\r\n"},
    {404, "HTTP/1.0 404 Not Found\r\n"},
    {500, "HTTP/1.0 500 Internal Server Error\r\n"},
    {501, "HTTP/1.0 501 Not Implemented\r\n"},
    {502, "HTTP/1.0 502 Bad Gateway\r\n"},
    {503, "HTTP/1.0 503 Service Unavailable\r\n"},
}};

bool IsControl(char16_t c) {
    return c < 0x20 || c == 0x7F;
}

// A number's decimal text in a buffer of its own, so that a header value needs no allocation.
class DecimalText {
  public:
    explicit DecimalText(int64_t number) {
        length = static_cast<size_t>(std::to_chars(chars, chars + kMaxDigits, number).ptr - chars);
    }
    std::string_view View() const { return {chars, length}; }

  private:
    static constexpr size_t kMaxDigits = 20;  // "-9223372036854775808"
    char chars[kMaxDigits];
    size_t length = 0;
};

// Grows the block by the whole line "name: value\r\n" at once and returns where the value goes:
// every answer adds six or seven lines, and one growth costs less than four appends.
char* OpenLine(std::string& block, std::string_view name, size_t valueLength) {
    const size_t start = block.size();
    block.resize(start + name.size() + 2 + valueLength + 2);
    char* value = std::copy(name.begin(), name.end(), block.data() + start);
    *value++ = ':';
    *value++ = ' ';
    value[valueLength] = '\r';
    value[valueLength + 1] = '\n';
    return value;
}

// The usual value, which goes across as it is.
bool IsPrintableAscii(std::u16string_view value) {
    return std::all_of(value.begin(), value.end(),
                       [](char16_t c) { return IsAscii(c) && !IsControl(c); });
}

// Values may come from a request (a redirect target, a realm): a CR or LF in them would
// start a header or a body of the client's choosing.
void AppendHeaderLine(std::string& block, std::string_view name, std::u16string_view value) {
    if (IsPrintableAscii(value)) {
        char* out = OpenLine(block, name, value.size());
        for (size_t i = 0; i < value.size(); ++i) out[i] = static_cast<char>(value[i]);
        return;
    }
    // Anything else in the wire's code page first; a control character is one byte there.
    const std::string bytes = WideToAnsi(value);
    char* out = OpenLine(block, name, bytes.size());
    for (char c : bytes) *out++ = IsControl(static_cast<unsigned char>(c)) ? '?' : c;
}

// Dates, numbers and the method list are made here and hold no control characters.
void AppendOwnHeaderLine(std::string& block, std::string_view name, std::string_view value) {
    std::copy(value.begin(), value.end(), OpenLine(block, name, value.size()));
}

// Requests come many to a second and to the same few files, so each thread keeps the text of
// the last date it wrote for each header: two dates per answer, each formatted once a second.
// Formatting both every time costs about 560 more instructions per request (callgrind, 1 KiB
// file), 5.5 % of the server's own.
class LastDateText {
  public:
    std::string_view For(const HttpDate& date) {
        if (!valid || !SameSecond(date, formattedDate)) {
            formattedText.emplace(date);
            formattedDate = date;
            valid = true;
        }
        return formattedText->View();
    }

  private:
    static bool SameSecond(const HttpDate& a, const HttpDate& b) {
        return a.second == b.second && a.minute == b.minute && a.hour == b.hour && a.day == b.day &&
               a.month == b.month && a.year == b.year && a.dayOfWeek == b.dayOfWeek;
    }

    bool valid = false;
    HttpDate formattedDate;
    std::optional<HttpDateText> formattedText;
};

}  // namespace

void AppendStatusLine(std::string& block, int code) {
    for (const auto& [known, line] : kStatusLines) {
        if (known == code) {
            block += line;
            return;
        }
    }
    block += "HTTP/1.0 ";
    block += DecimalText(code).View();
    block += "\r\n";
}

void AppendDateHeader(std::string& block, const HttpDate& date) {
    thread_local LastDateText last;
    AppendOwnHeaderLine(block, "Date", last.For(date));
}

void AppendServerHeader(std::string& block, std::u16string_view server) {
    AppendHeaderLine(block, "Server", server);
}

void AppendAllowHeader(std::string& block) {
    AppendOwnHeaderLine(block, "Allow", "GET, HEAD, DELETE");
}

void AppendLastModifiedHeader(std::string& block, const HttpDate& date) {
    thread_local LastDateText last;
    AppendOwnHeaderLine(block, "Last-Modified", last.For(date));
}

void AppendAuthenticateHeader(std::string& block, std::u16string_view realm) {
    // The realm goes out as given, without quotation marks.
    AppendHeaderLine(block, "WWW-Authenticate", u"Basic realm=" + std::u16string(realm));
}

void AppendLocationHeader(std::string& block, std::u16string_view location) {
    AppendHeaderLine(block, "Location", location);
}

void AppendContentLengthHeader(std::string& block, int64_t length) {
    AppendOwnHeaderLine(block, "Content-Length", DecimalText(length).View());
}

void AppendContentTypeHeader(std::string& block, std::u16string_view contentType) {
    AppendHeaderLine(block, "Content-Type", contentType);
}

std::string OpenAnswerBlock(int code, const HttpDate& date, std::u16string_view server) {
    std::string block;
    block.reserve(256);  // the usual answer's whole block, so that it grows in place
    AppendStatusLine(block, code);
    AppendDateHeader(block, date);
    AppendServerHeader(block, server);
    AppendAllowHeader(block);
    return block;
}

const std::string& CloseAnswerBlock(std::string& block, int64_t length,
                                    std::u16string_view contentType) {
    AppendContentLengthHeader(block, length);
    AppendContentTypeHeader(block, contentType);
    return HeaderBytes(block);
}

const std::string& HeaderBytes(std::string& block) {
    block += "\r\n";
    return block;
}

bool SendHeaders(std::string& block, CTcpSocket& socket, bool bodyFollows) {
    return SendHeaderBytes(HeaderBytes(block), socket, bodyFollows);
}

bool SendHeaderBytes(const std::string& bytes, CTcpSocket& socket, bool bodyFollows) {
    return socket.Send(bytes.data(), static_cast<int64_t>(bytes.size()), bodyFollows);
}

}  // namespace orvane
