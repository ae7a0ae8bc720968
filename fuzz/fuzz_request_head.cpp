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

    // A head ends no later than at its first NUL, and a malformed one exactly at a byte no
    // head may hold; a search resumed after every byte finds the same end.
    orvane::HeadEnd end = orvane::FindHeadEnd(received);
    if (end.at != std::string_view::npos && end.at > received.find('\0')) std::abort();
    if (end.malformed) {
        if (end.at >= size) std::abort();
        const auto byte = static_cast<unsigned char>(received[end.at]);
        bool allowed =
            (byte >= 0x20 && byte != 0x7F) || byte == '\t' || byte == '\r' || byte == '\n';
        if (allowed) std::abort();
    }
    orvane::HeadSearch search;
    orvane::HeadEnd resumed;
    for (size_t length = 1; length <= size && resumed.at == std::string_view::npos; ++length) {
        resumed = orvane::FindHeadEnd(received.substr(0, length), search);
    }
    if (resumed.at != end.at || resumed.malformed != end.malformed) std::abort();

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
