#pragma once
// The six built-in pages, embedded byte for byte from res/pages at build time, and the one
// table that says which status code each page belongs to.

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

// The page that goes with an answer of status `code`, or 0 when there is none. The 301 and
// 401 pages go only with their own answers, which carry the header they need; an error
// answer with those codes has no page.
int PageForAnswer(int code);
int PageForError(int code);

}  // namespace orvane
