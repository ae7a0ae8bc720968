#include "server/HtmlPages.h"

#include <string_view>

namespace orvane {

namespace pages {
std::span<const unsigned char> FindEmbedded(std::string_view name);
}

namespace {

std::string_view PageFileName(int id) {
    switch (id) {
        case kPageBadRequest: return "400.html";
        case kPageUnauthorized: return "401.html";
        case kPageNotFound: return "404.html";
        case kPageServerError: return "500.html";
        case kPageNotImplemented: return "501.html";
        case kPageMoved: return "301.html";
        default: return {};
    }
}

}  // namespace

bool LoadHtmlPage(int id, std::span<const unsigned char>& page) {
    std::string_view name = PageFileName(id);
    if (name.empty()) return false;
    page = pages::FindEmbedded(name);
    return !page.empty();
}

}  // namespace orvane
