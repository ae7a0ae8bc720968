#pragma once
// settings.dat written out by hand rather than by the writer, and alias tables read back as
// plain text, for comparing with what a test expects.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/CAliasTable.h"
#include "settings/FirstRun.h"

namespace orvane::test {

// The file's bytes for `text`: UTF-16LE and a final NUL character.
std::string SettingsFileBytes(std::u16string_view text);
// The same for UTF-8 text (test folders' paths, say).
std::string SettingsFileBytes(std::string_view utf8);

// First-run values for tests whose fresh files must not depend on who runs them, or where.
inline const FirstRunValues kTestFirstRun{80, u"/srv/first-run"};

using Aliases = std::vector<std::pair<std::string, std::string>>;  // stored alias, directory
Aliases Listed(const CAliasTable& table);

}  // namespace orvane::test
