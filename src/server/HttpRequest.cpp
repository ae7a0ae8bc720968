#include "server/HttpRequest.h"

#include <array>
#include <cstring>
#include <utility>

#include "platform/CodePage.h"

namespace orvane {

namespace {

constexpr std::array<std::pair<std::string_view, HttpMethod>, 7> kMethods{{
    {"GET", HttpMethod::Get},
    {"POST", HttpMethod::Post},
    {"HEAD", HttpMethod::Head},
    {"PUT", HttpMethod::Put},
    {"LINK", HttpMethod::Link},
    {"DELETE", HttpMethod::Delete},
    {"UNLINK", HttpMethod::Unlink},
}};

HttpMethod MethodOf(std::string_view token) {
    for (const auto& [name, method] : kMethods) {
        if (token == name) return method;
    }
    return HttpMethod::Other;
}

// A received byte is one character of the wire's code page.
char16_t WireCharacter(char byte) {
    return static_cast<unsigned char>(byte);
}
char16_t WireCharacter(char16_t c) {
    return c;
}

// Decodes text, or the received bytes read as text, which spares the parser a converted copy
// of the target. Decoding never lengthens the text, so it is written into the target's length
// and cut to what was written.
template <typename Char>
std::u16string DecodePercents(std::basic_string_view<Char> target) {
    std::u16string decoded(target.size(), u'\0');
    size_t out = 0;
    for (size_t i = 0; i < target.size(); ++i) {
        const char16_t c = WireCharacter(target[i]);
        if (c == u'%' && i + 2 < target.size()) {
            int high = HexDigitValue(WireCharacter(target[i + 1]));
            int low = HexDigitValue(WireCharacter(target[i + 2]));
            if (high >= 0 && low >= 0) {
                decoded[out++] = static_cast<char16_t>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded[out++] = c;
    }
    decoded.resize(out);
    return decoded;
}

// "user:password@" ahead of the path. The "@" is looked for in the whole decoded target,
// query included.
void TakeUserInfo(CHttpRequest& request) {
    size_t at = request.path.find(u'@');
    if (at == std::u16string::npos) return;
    std::u16string_view userInfo = std::u16string_view(request.path).substr(0, at);
    size_t colon = userInfo.find(u':');
    if (colon == std::u16string_view::npos) {
        request.user = userInfo;
    } else {
        request.user = userInfo.substr(0, colon);
        request.password = userInfo.substr(colon + 1);
    }
    request.path.erase(0, at + 1);
    request.hasUserInfo = true;
}

void TakeQuery(CHttpRequest& request) {
    size_t question = request.path.find(u'?');
    if (question == std::u16string::npos) return;
    request.query = request.path.substr(question + 1);
    request.path.resize(question);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "HTTP/major.minor"; further pieces are ignored.
bool ParseVersion(std::string_view token, uint32_t& version) {
    constexpr std::string_view kPrefix = "HTTP/";
    if (!token.starts_with(kPrefix)) return false;
    // The form every client sends, "HTTP/d.d", read without the general split.
    if (token.size() == 8 && IsDigit(token[5]) && token[6] == '.' && IsDigit(token[7])) {
        version =
            (static_cast<uint32_t>(token[5] - '0') << 16) | static_cast<uint32_t>(token[7] - '0');
        return true;
    }
    std::string_view rest = token.substr(kPrefix.size());
    std::string_view major, minor;
    if (!NextToken(rest, ".", major)) return false;
    if (!NextToken(rest, ".", minor)) return false;
    version = (static_cast<uint32_t>(ReadDecimal16(major)) << 16) | ReadDecimal16(minor);
    return true;
}

bool IsTrimmedSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsTrimmedSpace(text[start])) ++start;
    while (end > start && IsTrimmedSpace(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// Splits on the bytes as received: each byte is one character of the wire's code page, so
// this finds what a split of the converted text would, without converting what is dropped.
bool SplitHeaderBytes(std::string_view line, std::string_view& name, std::string_view& value) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    name = Trim(line.substr(0, colon));
    value = Trim(line.substr(colon + 1));
    return true;
}

// The only header that is read; every other one is dropped as soon as its name is known.
void ApplyHeaderLine(std::string_view line, CHttpRequest& request) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != "If-Modified-Since") {
        return;
    }
    const std::string_view value = Trim(line.substr(colon + 1));
    HttpDate date;
    if (!ParseHttpDate(AnsiToWide(value), date)) return;
    request.hasIfModifiedSince = true;
    request.ifModifiedSince = date;
}

// Ends the line at its "\n" (and a "\r" just before it); returns the start of the next line,
// or nullptr when this is the last one.
char* CutLine(char* line) {
    char* newline = std::strchr(line, '\n');
    if (newline == nullptr) return nullptr;
    *newline = '\0';
    if (newline > line && newline[-1] == '\r') newline[-1] = '\0';
    return newline + 1;
}

}  // namespace

bool ParseRequest(char* head, CHttpRequest& request) {
    char* next = CutLine(head);
    request.requestLine = AnsiToWide(head);
    bool accepted = ParseRequestLine(head, request);
    while (next != nullptr) {
        char* line = next;
        next = CutLine(line);
        ApplyHeaderLine(line, request);
    }
    return accepted;
}

bool ParseRequestLine(char* line, CHttpRequest& request) {
    std::string_view rest = line;
    std::string_view token;

    if (!NextToken(rest, " ", token)) return false;
    request.method = MethodOf(token);

    if (!NextToken(rest, " ", token)) return false;
    request.path = DecodePercents(token);
    TakeUserInfo(request);
    TakeQuery(request);

    if (!NextToken(rest, " ", token)) {
        // A simple request: only GET exists in HTTP/0.9.
        request.version = kSimpleRequestVersion;
        return request.method == HttpMethod::Get;
    }
    return ParseVersion(token, request.version);
}

bool SplitHeaderLine(std::string_view line, std::u16string& name, std::u16string& value) {
    std::string_view nameBytes, valueBytes;
    if (!SplitHeaderBytes(line, nameBytes, valueBytes)) return false;
    name = AnsiToWide(nameBytes);
    value = AnsiToWide(valueBytes);
    return true;
}

std::u16string UrlDecode(std::u16string_view target) {
    return DecodePercents(target);
}

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace orvane
