#pragma once
// The server's extension -> content type answers: the few extensions requests have asked
// for, each looked up once in the system's ContentTypeTable and kept.

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ContentTypeTable.h"

namespace orvane {

class CMimeTypeCache {
  public:
    explicit CMimeTypeCache(const ContentTypeTable& source = SystemContentTypeTable());
    virtual ~CMimeTypeCache() = default;

    // `extension` is the key with its dot. "text/plain" when the table has no answer; only
    // found answers are cached, keyed in the case of their first lookup. The text stays valid
    // as long as the cache, so that an answer costs no copy.
    std::u16string_view GetContentType(std::u16string_view extension);

  private:
    const ContentTypeTable& table;
    // A deque never moves what it holds, so answers already given out stay put while other
    // threads add more.
    std::deque<std::u16string> contentTypes;
    std::vector<std::u16string> extensions;
    std::mutex lock;
};

}  // namespace orvane
