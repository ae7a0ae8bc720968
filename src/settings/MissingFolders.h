#pragma once
// Served folders that are not there: every request under their alias would be answered 404,
// so the console and the window name them at start.

#include <string>
#include <vector>

#include "settings/CAliasTable.h"

namespace orvane {

struct MissingFolder {
    std::u16string alias;      // as the Settings dialog shows it, e.g. "/" or "/docs/"
    std::u16string directory;  // as stored
};

// Each alias whose directory is not an existing folder (or a link to one), in table order.
std::vector<MissingFolder> MissingAliasFolders(const CAliasTable& aliases);

}  // namespace orvane
