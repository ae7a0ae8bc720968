/*
 * Maps each built-in page to its status code and embedded file through one table, kPages.
 * LoadHtmlPage finds a row by page id and asks pages::FindEmbedded for the bytes. PageForAnswer
 * and PageForError find a row by status code, and PageForError gives the page only for rows marked
 * sentWithErrors.
 */
#include "server/HtmlPages.h"

#include <string_view>

namespace orvane {

namespace pages {
std::span<const unsigned char> FindEmbedded(std::string_view name);
}

namespace {

struct PageRow {
    int code;
    HtmlPageId id;
    std::string_view file;
    bool sentWithErrors;  // the page of SendError for this code
};

constexpr PageRow kPages[] = {
    {400, kPageBadRequest, "400.html", true},     {401, kPageUnauthorized, "401.html", false},
    {404, kPageNotFound, "404.html", true},       {500, kPageServerError, "500.html", true},
    {501, kPageNotImplemented, "501.html", true}, {301, kPageMoved, "301.html", false},
};

const PageRow* RowForCode(int code) {
    for (const PageRow& row : kPages) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

}  // namespace

bool LoadHtmlPage(int id, std::span<const unsigned char>& page) {
    for (const PageRow& row : kPages) {
        if (row.id == id) {
            page = pages::FindEmbedded(row.file);
            // An empty span from FindEmbedded counts as not found, so the call fails even for an
            // id that is in the table.
            return !page.empty();
        }
    }
    return false;
}

int PageForAnswer(int code) {
    const PageRow* row = RowForCode(code);
    return row ? row->id : 0;
}

int PageForError(int code) {
    const PageRow* row = RowForCode(code);
    return row && row->sentWithErrors ? row->id : 0;
}

}  // namespace orvane
