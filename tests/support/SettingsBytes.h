#pragma once
// settings.dat written out by hand rather than by the writer, and alias tables read back as
// plain text, for comparing with what a test expects.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/CAliasTable.h"

namespace orvane::test {

// The file's bytes for `text`: UTF-16LE and a final NUL character.
std::string SettingsFileBytes(std::u16string_view text);
// The same for UTF-8 text (test folders' paths, say).
std::string SettingsFileBytes(std::string_view utf8);

using Aliases = std::vector<std::pair<std::string, std::string>>;  // stored alias, directory
Aliases Listed(const CAliasTable& table);

}  // namespace orvane::test
