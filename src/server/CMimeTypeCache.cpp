#include "server/CMimeTypeCache.h"

#include <utility>

#include "platform/TextCase.h"

namespace orvane {

namespace {

constexpr std::u16string_view kNoAnswer = u"text/plain";

// Answers have always come through a buffer of 260 UTF-16 units, terminator included; a
// longer one never fitted and counts as no answer.
constexpr size_t kMaxContentTypeLength = 259;

}  // namespace

CMimeTypeCache::CMimeTypeCache(const ContentTypeTable& source) : table(source) {
}

// The table is asked under the lock too, so two threads wanting the same new extension
// cause one lookup: the second finds what the first cached.
std::u16string_view CMimeTypeCache::GetContentType(std::u16string_view extension) {
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (EqualsIgnoringCase(extensions[i], extension)) return contentTypes[i];
    }
    std::optional<std::u16string> found = table.Find(extension);
    if (!found || found->size() > kMaxContentTypeLength) return kNoAnswer;
    extensions.emplace_back(extension);
    contentTypes.push_back(std::move(*found));
    return contentTypes.back();
}

}  // namespace orvane
