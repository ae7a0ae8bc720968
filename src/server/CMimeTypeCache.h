#pragma once
// Extension -> content type, from the machine's store, with the answers it found cached.

#include <deque>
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
    // found answers are cached, keyed in the case of their first lookup. The text stays valid
    // as long as the cache, so that an answer costs no copy.
    std::u16string_view GetContentType(std::u16string_view extension);

  private:
    const MimeTypeStore& table;
    // A deque never moves what it holds, so answers already given out stay put while other
    // threads add more.
    std::deque<std::u16string> contentTypes;
    std::vector<std::u16string> extensions;
    std::mutex lock;
};

}  // namespace orvane
