#include "server/PathMapping.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/TextCase.h"

namespace orvane {

namespace {


// Length of the UTF-8 sequence starting at `at`, or 0 when it is not strictly valid:
// overlong forms, surrogates and anything above U+10FFFF are refused.
size_t ValidUtf8SequenceLength(std::u16string_view bytes, size_t at) {
    char16_t lead = bytes[at];
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || at + length > bytes.size())
        return 0;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        char16_t next = bytes[at + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF)
        return 0;
    return length;
}

// True when every character is a byte and the bytes are strictly valid UTF-8 with at least
// one non-ASCII sequence.
bool IsNonAsciiUtf8(std::u16string_view path) {
    if (std::any_of(path.begin(), path.end(), [](char16_t c) { return c > 0xFF; }))
        return false;
    bool nonAscii = false;
    for (size_t at = 0; at < path.size();) {
        size_t length = ValidUtf8SequenceLength(path, at);
        if (length == 0)
            return false;
        nonAscii = nonAscii || length > 1;
        at += length;
    }
    return nonAscii;
}

}  // namespace

std::u16string ConvertSlashes(std::u16string_view path) {
    std::u16string converted(path);
    std::replace(converted.begin(), converted.end(), u'/', u'\\');
    return converted;
}

std::u16string GetDirectoryPart(std::u16string_view path) {
    size_t lastSeparator = path.rfind(u'\\');
    if (lastSeparator == std::u16string_view::npos)
        return {};
    return std::u16string(path.substr(0, lastSeparator + 1));
}

const AliasEntry* FindAliasIn(const CAliasTable& table, std::u16string_view directory) {
    for (int i = 0; i < table.GetSize(); ++i) {
        if (EqualsIgnoringCase(table[i].alias, directory))
            return &table[i];
    }
    return nullptr;
}

// Browsers send non-ASCII names as percent-encoded UTF-8; anything that is not clean UTF-8
// keeps its one-character-per-byte reading, so "/%E9" still names the character U+00E9.
std::u16string PathForMapping(std::u16string_view decodedPath) {
    if (!IsNonAsciiUtf8(decodedPath))
        return std::u16string(decodedPath);
    return Utf8ToWide(WideToAnsi(decodedPath));
}

bool MapUrlToLocalPath(std::u16string_view requestPath, const FindAliasFunction& findAlias,
                       std::u16string& localPath) {
    std::u16string path = ConvertSlashes(requestPath);
    // A plain substring test: it refuses "x..txt" as well as every way out of an alias. A NUL
    // would end the name early at the OS and so open a file other than the one mapped.
    if (path.find(u"..") != std::u16string::npos)
        return false;
    if (path.find(u'\0') != std::u16string::npos)
        return false;

    // Directory prefixes from the longest down, the root last.
    const AliasEntry* entry = nullptr;
    std::u16string current = path;
    while (entry == nullptr) {
        std::u16string directory = GetDirectoryPart(current);
        if (directory.empty())
            return false;
        entry = findAlias(directory);
        current = directory.substr(0, directory.size() - 1);
    }

    // A derived FindAlias may answer with an alias longer than the path: nothing remains.
    std::u16string remainder =
        entry->alias.size() < path.size() ? path.substr(entry->alias.size()) : std::u16string();
    localPath = entry->directory + u"\\" + (remainder.empty() ? entry->defaultDocument : remainder);
    return true;
}

}  // namespace orvane
