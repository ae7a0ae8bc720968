#pragma once
// Request paths to local paths, through the alias table.

#include <functional>
#include <string>
#include <string_view>

#include "settings/CAliasTable.h"

namespace orvane {

std::u16string ConvertSlashes(std::u16string_view path);    // every '/' -> '\'
std::u16string GetDirectoryPart(std::u16string_view path);  // up to the last '\', or ""

// First entry whose alias equals `directory` without regard to case, or null.
const AliasEntry* FindAliasIn(const CAliasTable& table, std::u16string_view directory);

// The path that mapping and opening use: a decoded path whose characters (all below 256)
// are strictly valid UTF-8 holding a non-ASCII byte is read as UTF-8; any other path is
// returned unchanged.
std::u16string PathForMapping(std::u16string_view decodedPath);

// Maps `requestPath` (decoded, forward slashes) to a local path, trying directory prefixes
// from the longest down through `findAlias`. False when the path holds "..", a NUL, no
// directory, or no alias covers it; `localPath` is then untouched.
using FindAliasFunction = std::function<const AliasEntry*(const std::u16string& directory)>;
bool MapUrlToLocalPath(std::u16string_view requestPath, const FindAliasFunction& findAlias,
                       std::u16string& localPath);

}  // namespace orvane
