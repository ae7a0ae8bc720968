#pragma once
// The six built-in pages, embedded byte for byte from res/pages at build time.

#include <span>

namespace orvane {

enum HtmlPageId {
    kPageBadRequest = 131,      // 400
    kPageUnauthorized = 132,    // 401
    kPageNotFound = 133,        // 404
    kPageServerError = 134,     // 500
    kPageNotImplemented = 135,  // 501
    kPageMoved = 136,           // 301
};

// The page's bytes (read-only, static); false for an unknown id.
bool LoadHtmlPage(int id, std::span<const unsigned char>& page);

}  // namespace orvane
