#pragma once
// The parsed request and the parser that fills it from a request head.

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "server/HttpDate.h"

namespace orvane {

enum class HttpMethod : int32_t {
    Post = 0,
    Get = 1,
    Head = 2,
    Put = 3,
    Link = 4,
    Delete = 5,
    Unlink = 6,
    Other = 7,
};

// (major << 16) | minor; a request line without a version counts as 9, like "HTTP/0.9".
constexpr uint32_t kSimpleRequestVersion = 9;
constexpr uint32_t kHttp10 = 0x10000;

struct CHttpRequest {
    std::u16string requestLine;  // the first line as received, without its line end
    sockaddr_in peerAddress{};   // written by the connection, never by the parser
    HttpMethod method = HttpMethod::Other;
    std::u16string path;   // decoded target without user information and query
    std::u16string query;  // after the first '?'
    uint32_t version = 0;  // 0 when the request line did not parse
    bool hasIfModifiedSince = false;
    HttpDate ifModifiedSince{};
    bool hasUserInfo = false;
    std::u16string user;
    std::u16string password;

    // Version greater than 9: the answer carries a status line and headers.
    bool WantsHeaders() const { return version > kSimpleRequestVersion; }
};

// Parses a NUL-terminated request head (request line and header lines, without the blank
// line). Writes terminators into `head`. False when the request line is not acceptable.
bool ParseRequest(char* head, CHttpRequest& request);
bool ParseRequestLine(char* line, CHttpRequest& request);

// "Name: value" -> trimmed name and value; false (outputs untouched) without a colon.
bool SplitHeaderLine(std::string_view line, std::u16string& name, std::u16string& value);

std::u16string UrlDecode(std::u16string_view target);
int HexDigitValue(char16_t c);  // 0..15, or -1

}  // namespace orvane
