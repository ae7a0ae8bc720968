#include "settings/AliasEntry.h"

#include <algorithm>

namespace orvane {

void AliasEntry::SetAlias(std::u16string_view text) {
    std::u16string stored(text);
    // Only a text typed with '/' gets a leading separator; one that already holds a backslash
    // is taken as written.
    if (stored.find(u'\\') == std::u16string::npos) {
        if (!stored.empty() && stored.front() == u'/') {
            stored.front() = u'\\';
        } else {
            stored.insert(stored.begin(), u'\\');
        }
    }
    std::replace(stored.begin(), stored.end(), u'/', u'\\');
    if (stored.size() >= 2 && stored.back() != u'\\') stored += u'\\';
    alias = std::move(stored);
}

AliasEntry MakeAliasEntry(std::u16string_view aliasText, std::u16string_view directoryText) {
    AliasEntry entry;
    entry.SetDirectory(directoryText);
    entry.SetAlias(aliasText);
    entry.SetDefaultDocument(u"index.html");
    return entry;
}

std::u16string ShownAlias(std::u16string_view text) {
    std::u16string shown(text);
    std::replace(shown.begin(), shown.end(), u'\\', u'/');
    return shown;
}

}  // namespace orvane
