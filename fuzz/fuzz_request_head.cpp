// The request-head parser and the reader's end-of-head search, on any bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "server/HttpRequest.h"
#include "server/RequestReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view received(reinterpret_cast<const char*>(data), size);

    // The search never looks past the first NUL, so the parser sees no more than it does.
    size_t end = orvane::FindHeadEnd(received);
    if (end != std::string_view::npos && end > received.find('\0')) std::abort();

    // The parser writes terminators into its text, as it does into the reader's buffer.
    std::vector<char> head(received.begin(), received.end());
    head.push_back('\0');
    orvane::CHttpRequest request;
    bool accepted = orvane::ParseRequest(head.data(), request);

    if (request.requestLine.find(u'\n') != std::u16string::npos) std::abort();
    // Everything after the first '?' is the query, so the path can hold none.
    if (request.path.find(u'?') != std::u16string::npos) std::abort();
    if (!request.hasUserInfo && (!request.user.empty() || !request.password.empty())) std::abort();
    if (accepted && request.version == orvane::kSimpleRequestVersion &&
        request.method != orvane::HttpMethod::Get &&
        request.requestLine.find(u"HTTP/") == std::u16string::npos) {
        std::abort();  // only GET may come without a version
    }
    return 0;
}
