// Request targets through decoding and the alias table. Whatever the target, a mapped path
// stays inside the directory of the alias that took it and holds no NUL.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "server/HttpRequest.h"
#include "server/PathMapping.h"
#include "settings/CAliasTable.h"

namespace {

using namespace orvane;

CAliasTable MakeTable(bool withRoot) {
    CAliasTable table;
    if (withRoot) table.Add(MakeAliasEntry(u"/", u"/srv/www"));
    table.Add(MakeAliasEntry(u"/pub", u"/srv/www/pub"));
    table.Add(MakeAliasEntry(u"/a/b/", u"\\data\\ab"));
    table.Add(MakeAliasEntry(u"/\u00e9t\u00e9/", u"/srv/summer"));
    table.Add(MakeAliasEntry(u"/docs/", u"/srv/docs/"));
    return table;
}

const CAliasTable& Table(bool withRoot) {
    static const CAliasTable rooted = MakeTable(true);
    static const CAliasTable unrooted = MakeTable(false);
    return withRoot ? rooted : unrooted;
}

// Walks the path as the OS would resolve it by name: ".." must never climb above where the
// walk began.
bool ClimbsOut(std::string_view path) {
    int depth = 0;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the table, so the fuzzer sees paths that only a root alias covers.
    const CAliasTable& table = Table((data[0] & 1) != 0);
    std::string_view target(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::u16string path = PathForMapping(UrlDecode(AnsiToWide(target)));
    const AliasEntry* taken = nullptr;
    std::u16string localPath;
    bool mapped = MapUrlToLocalPath(
        path,
        [&](const std::u16string& directory) { return taken = FindAliasIn(table, directory); },
        localPath);
    if (!mapped) {
        if (!localPath.empty()) std::abort();  // a refusal leaves the output untouched
        return 0;
    }
    if (taken == nullptr) std::abort();

    const std::u16string base = taken->directory + u"\\";
    if (localPath.compare(0, base.size(), base) != 0) std::abort();
    std::string below = NativePath(std::u16string_view(localPath).substr(base.size()));
    if (below.find('\0') != std::string::npos) std::abort();
    if (NativePath(localPath).find('\0') != std::string::npos) std::abort();
    if (ClimbsOut(below)) std::abort();
    return 0;
}
