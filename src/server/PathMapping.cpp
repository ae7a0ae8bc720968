#include "server/PathMapping.h"

#include <algorithm>
#include <utility>

#include "platform/CodePage.h"
#include "platform/TextCase.h"

namespace orvane {

std::u16string ConvertSlashes(std::u16string_view path) {
    std::u16string converted(path);
    std::replace(converted.begin(), converted.end(), u'/', u'\\');
    return converted;
}

std::u16string GetDirectoryPart(std::u16string_view path) {
    size_t lastSeparator = path.rfind(u'\\');
    if (lastSeparator == std::u16string_view::npos) return {};
    return std::u16string(path.substr(0, lastSeparator + 1));
}

const AliasEntry* FindAliasIn(const CAliasTable& table, std::u16string_view directory) {
    for (int i = 0; i < table.GetSize(); ++i) {
        if (EqualsIgnoringCase(table[i].alias, directory)) return &table[i];
    }
    return nullptr;
}

// Browsers send non-ASCII names as percent-encoded UTF-8; anything that is not clean UTF-8
// keeps its one-character-per-byte reading, so "/%E9" still names the character U+00E9.
std::u16string PathForMapping(std::u16string_view decodedPath) {
    return ReadAsUtf8IfStrict(decodedPath);
}

bool MapUrlToLocalPath(std::u16string_view requestPath, const FindAliasFunction& findAlias,
                       std::u16string& localPath) {
    // One pass turns the slashes and makes the refusals. ".." is a plain substring test: it
    // refuses "x..txt" as well as every way out of an alias. A NUL would end the name early
    // at the OS and so open a file other than the one mapped.
    std::u16string directory(requestPath.size(), u'\0');
    size_t separator = std::u16string::npos;
    char16_t previous = 0;
    for (size_t i = 0; i < requestPath.size(); ++i) {
        char16_t c = requestPath[i];
        if (c == u'\0' || (c == u'.' && previous == u'.')) return false;
        if (c == u'/' || c == u'\\') {
            c = u'\\';
            separator = i;
        }
        directory[i] = c;
        previous = c;
    }

    // Directory prefixes from the longest down, the root last. The one string is cut shorter
    // for each prefix and searched backwards from where the last cut left off, so a path of
    // many separators costs its length, not the square of it.
    const AliasEntry* entry = nullptr;
    while (entry == nullptr) {
        if (separator == std::u16string::npos) return false;
        directory.resize(separator + 1);
        entry = findAlias(directory);
        separator = separator == 0 ? std::u16string::npos : directory.rfind(u'\\', separator - 1);
    }

    // A derived FindAlias may answer with an alias longer than the path: nothing remains.
    std::u16string_view remainder =
        requestPath.substr(std::min(entry->alias.size(), requestPath.size()));
    const bool useDefault = remainder.empty();
    if (useDefault) remainder = entry->defaultDocument;
    std::u16string mapped;
    mapped.reserve(entry->directory.size() + 1 + remainder.size());
    mapped += entry->directory;
    mapped += u'\\';
    const size_t start = mapped.size();
    mapped += remainder;
    // The remainder read from the request gets the turned slashes; the default document is
    // used as stored.
    if (!useDefault) std::replace(mapped.begin() + start, mapped.end(), u'/', u'\\');
    localPath = std::move(mapped);
    return true;
}

}  // namespace orvane
