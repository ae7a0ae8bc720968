#pragma once
// Extension -> content type, from the machine's store, with the answers it found cached.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MimeTypeStore.h"

namespace orvane {

class CMimeTypeCache {
  public:
    explicit CMimeTypeCache(const MimeTypeStore& store = SystemMimeTypes());
    virtual ~CMimeTypeCache() = default;

    // `extension` is the key with its dot. "text/plain" when the store has no answer; only
    // found answers are cached, keyed in the case of their first lookup.
    std::u16string GetContentType(std::u16string_view extension);

  private:
    const MimeTypeStore& store_;
    std::vector<std::u16string> contentTypes;
    std::vector<std::u16string> extensions;
    std::mutex lock;
};

}  // namespace orvane
