/*
 * Builds the extension-to-type map once: from a mime.types-style list when a regular file can be
 * read at the path, otherwise from the built-in pairs. Keys keep their leading dot and are folded
 * to lower case, so Find turns ".HTM" and ".htm" into the same key.
 */
#include "platform/ContentTypeTable.h"

#include <sstream>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/TextCase.h"

namespace orvane {

namespace {

using TypeTable = std::unordered_map<std::u16string, std::u16string>;

// For machines without the list: the types a small site is most likely to hold.
constexpr std::pair<const char16_t*, const char16_t*> kBuiltInTypes[] = {
    {u".html", u"text/html"},
    {u".htm", u"text/html"},
    {u".css", u"text/css"},
    {u".js", u"text/javascript"},
    {u".mjs", u"text/javascript"},
    {u".json", u"application/json"},
    {u".txt", u"text/plain"},
    {u".xml", u"application/xml"},
    {u".svg", u"image/svg+xml"},
    {u".png", u"image/png"},
    {u".jpg", u"image/jpeg"},
    {u".jpeg", u"image/jpeg"},
    {u".gif", u"image/gif"},
    {u".webp", u"image/webp"},
    {u".ico", u"image/vnd.microsoft.icon"},
    {u".pdf", u"application/pdf"},
    {u".zip", u"application/zip"},
    {u".gz", u"application/gzip"},
    {u".wasm", u"application/wasm"},
    {u".mp3", u"audio/mpeg"},
    {u".mp4", u"video/mp4"},
    {u".webm", u"video/webm"},
    {u".woff", u"font/woff"},
    {u".woff2", u"font/woff2"},
};

// Both ParseList and Find pass keys through here, so stored and sought keys fold alike; the
// built-in keys are already lower case and are stored as written.
std::u16string FoldedKey(std::u16string_view extension) {
    return FoldedCopy(extension);
}

// Lines "type ext1 ext2 ..."; '#' starts a comment. An extension named twice keeps the
// type of its first line.
TypeTable ParseList(const std::string& text) {
    TypeTable table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Cuts at the first '#'; with no '#', find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string type;
        // A blank or comment-only line yields no type word and adds nothing.
        if (!(words >> type)) continue;
        std::u16string wideType = Utf8ToWide(type);
        std::string extension;
        while (words >> extension) {
            std::u16string key = u".";
            key += Utf8ToWide(extension);
            // emplace leaves an existing key untouched, which is how a repeated extension keeps
            // its first type: "text/html html" then "text/x html" leaves ".html" mapped to
            // text/html.
            table.emplace(FoldedKey(key), wideType);
        }
    }
    return table;
}

TypeTable BuiltInTable() {
    TypeTable table;
    for (const auto& [extension, type] : kBuiltInTypes) table.emplace(extension, type);
    return table;
}

}  // namespace

ContentTypeTable::ContentTypeTable(const std::string& listPath) {
    // Only a regular file counts: a directory or a FIFO in its place is as good as missing.
    if (std::optional<std::string> text = ReadRegularFile(listPath)) {
        types = ParseList(*text);
    } else {
        types = BuiltInTable();
        // Marks the fallback, so UsingBuiltInTable reports that the list was missing, not a
        // regular file, or unreadable.
        usingBuiltInTable = true;
    }
}

std::optional<std::u16string> ContentTypeTable::Find(std::u16string_view extension) const {
    // Counted before the dot check, so a rejected key still adds one to LookupCount.
    ++lookups;
    if (extension.empty() || extension.front() != u'.') return std::nullopt;
    auto found = types.find(FoldedKey(extension));
    if (found == types.end()) return std::nullopt;
    return found->second;
}

bool ContentTypeTable::UsingBuiltInTable() const {
    return usingBuiltInTable;
}

const ContentTypeTable& SystemContentTypeTable() {
    // A function-local static is built on the first call, once even under concurrent calls, and
    // reads the default list path.
    static const ContentTypeTable table;
    return table;
}

}  // namespace orvane
