/*
 * Runs IsDirectory on each alias's stored directory in table order and collects those that fail,
 * with the alias in the form ShownAlias gives.
 */
#include "settings/MissingFolders.h"

#include "platform/FileSystem.h"
#include "settings/AliasEntry.h"

namespace orvane {

std::vector<MissingFolder> MissingAliasFolders(const CAliasTable& aliases) {
    std::vector<MissingFolder> missing;
    for (int i = 0; i < aliases.GetSize(); ++i) {
        const AliasEntry& entry = aliases[i];
        if (!IsDirectory(entry.directory))
            missing.push_back({ShownAlias(entry.alias), entry.directory});
    }
    return missing;
}

}  // namespace orvane
