#include "server/ResponseHeaders.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <iterator>
#include <utility>

#include "platform/CodePage.h"

namespace orvane {

namespace {

constexpr std::array<std::pair<int, std::u16string_view>, 16> kStatusLines{{
    {200, u"HTTP/1.0 200 OK\r\n"},
    {201, u"HTTP/1.0 201 Created\r\n"},
    {202, u"HTTP/1.0 202 Accepted\r\n"},
    {204, u"HTTP/1.0 204 No Content\r\n"},
    {300, u"HTTP/1.0 300 Multiple Choices\r\n"},
    {301, u"HTTP/1.0 301 Moved Permanently\r\n"},
    {302, u"HTTP/1.0 302 Moved Temporarily\r\n"},
    {304, u"HTTP/1.0 304 Not Modified\r\n"},
    {400, u"HTTP/1.0 400 Bad Request\r\n"},
    {401, u"HTTP/1.0 401 Unauthorized\r\n"},
    {403, u"HTTP/1.0 403 Forbidden\r\n"},
    {404, u"HTTP/1.0 404 Not Found\r\n"},
    {500, u"HTTP/1.0 500 Internal Server Error\r\n"},
    {501, u"HTTP/1.0 501 Not Implemented\r\n"},
    {502, u"HTTP/1.0 502 Bad Gateway\r\n"},
    {503, u"HTTP/1.0 503 Service Unavailable\r\n"},
}};

bool IsControl(char16_t c) {
    return c < 0x20 || c == 0x7F;
}

// A number's decimal text in a buffer of its own, so that a header value needs no allocation.
class DecimalText {
  public:
    explicit DecimalText(int64_t number) {
        char digits[kMaxDigits];
        char* end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
        length_ = static_cast<size_t>(std::copy(digits, end, chars_) - chars_);
    }
    std::u16string_view View() const { return {chars_, length_}; }

  private:
    static constexpr size_t kMaxDigits = 20;  // "-9223372036854775808"
    char16_t chars_[kMaxDigits];
    size_t length_ = 0;
};

// Grows the block by the whole line "name: value\r\n" at once and returns where the value goes:
// every answer adds six or seven lines, and one growth costs less than four appends.
char16_t* OpenLine(std::u16string& block, std::u16string_view name, size_t valueLength) {
    const size_t start = block.size();
    block.resize(start + name.size() + 2 + valueLength + 2);
    char16_t* value = std::copy(name.begin(), name.end(), block.data() + start);
    *value++ = u':';
    *value++ = u' ';
    value[valueLength] = u'\r';
    value[valueLength + 1] = u'\n';
    return value;
}

// A value read from the block itself (a line echoed by a derived client) would move when the
// block grows.
bool IsPartOf(const std::u16string& block, std::u16string_view value) {
    const std::less<const char16_t*> before;
    return !value.empty() && !before(value.data(), block.data()) &&
           before(value.data(), block.data() + block.size());
}

// Values may come from a request (a redirect target, a realm): a CR or LF in them would
// start a header or a body of the client's choosing.
void AppendHeaderLine(std::u16string& block, std::u16string_view name, std::u16string_view value) {
    if (IsPartOf(block, value)) return AppendHeaderLine(block, name, std::u16string(value));
    char16_t* out = OpenLine(block, name, value.size());
    for (char16_t c : value) *out++ = IsControl(c) ? u'?' : c;
}

// Dates, numbers and the method list are made here and hold no control characters.
void AppendOwnHeaderLine(std::u16string& block, std::u16string_view name,
                         std::u16string_view value) {
    std::copy(value.begin(), value.end(), OpenLine(block, name, value.size()));
}

}  // namespace

void AppendStatusLine(std::u16string& block, int code) {
    for (const auto& [known, line] : kStatusLines) {
        if (known == code) {
            block += line;
            return;
        }
    }
    block += u"HTTP/1.0 ";
    block += DecimalText(code).View();
    block += u"\r\n";
}

void AppendDateHeader(std::u16string& block, const HttpDate& date) {
    AppendOwnHeaderLine(block, u"Date", HttpDateText(date).View());
}

void AppendServerHeader(std::u16string& block, std::u16string_view server) {
    AppendHeaderLine(block, u"Server", server);
}

void AppendAllowHeader(std::u16string& block) {
    AppendOwnHeaderLine(block, u"Allow", u"GET, HEAD, DELETE");
}

void AppendLastModifiedHeader(std::u16string& block, const HttpDate& date) {
    AppendOwnHeaderLine(block, u"Last-Modified", HttpDateText(date).View());
}

void AppendAuthenticateHeader(std::u16string& block, std::u16string_view realm) {
    // The realm goes out as given, without quotation marks.
    AppendHeaderLine(block, u"WWW-Authenticate", u"Basic realm=" + std::u16string(realm));
}

void AppendLocationHeader(std::u16string& block, std::u16string_view location) {
    AppendHeaderLine(block, u"Location", location);
}

void AppendContentLengthHeader(std::u16string& block, int64_t length) {
    AppendOwnHeaderLine(block, u"Content-Length", DecimalText(length).View());
}

void AppendContentTypeHeader(std::u16string& block, std::u16string_view contentType) {
    AppendHeaderLine(block, u"Content-Type", contentType);
}

std::u16string OpenAnswerBlock(int code, const HttpDate& date, std::u16string_view server) {
    std::u16string block;
    block.reserve(256);  // the usual answer's whole block, so that it grows in place
    AppendStatusLine(block, code);
    AppendDateHeader(block, date);
    AppendServerHeader(block, server);
    AppendAllowHeader(block);
    return block;
}

std::string CloseAnswerBlock(std::u16string& block, int64_t length,
                             std::u16string_view contentType) {
    AppendContentLengthHeader(block, length);
    AppendContentTypeHeader(block, contentType);
    return HeaderBytes(block);
}

std::string HeaderBytes(std::u16string& block) {
    block += u"\r\n";
    return WideToAnsi(block);
}

bool SendHeaders(std::u16string& block, CTcpSocket& socket, bool bodyFollows) {
    return SendHeaderBytes(HeaderBytes(block), socket, bodyFollows);
}

bool SendHeaderBytes(const std::string& bytes, CTcpSocket& socket, bool bodyFollows) {
    return socket.Send(bytes.data(), static_cast<int64_t>(bytes.size()), bodyFollows);
}

}  // namespace orvane
