#include "server/CMimeTypeCache.h"

namespace orvane {

namespace {

constexpr std::u16string_view kNoAnswer = u"text/plain";

// Answers have always come through a buffer of 260 UTF-16 units, terminator included; a
// longer one never fitted and counts as no answer.
constexpr size_t kMaxContentTypeLength = 259;

char16_t FoldCase(char16_t c) {
    bool upper = (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    return upper ? static_cast<char16_t>(c + 0x20) : c;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

}  // namespace

CMimeTypeCache::CMimeTypeCache(const MimeTypeStore& store) : store_(store) {
}

// The store is asked under the lock too, so two threads wanting the same new extension
// cause one lookup: the second finds what the first cached.
std::u16string CMimeTypeCache::GetContentType(std::u16string_view extension) {
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (EqualNoCase(extensions[i], extension))
            return contentTypes[i];
    }
    std::optional<std::u16string> found = store_.Find(extension);
    if (!found || found->size() > kMaxContentTypeLength)
        return std::u16string(kNoAnswer);
    extensions.emplace_back(extension);
    contentTypes.push_back(*found);
    return *found;
}

}  // namespace orvane
