#pragma once
// What every editor of the alias table refuses before a change is saved: what settings.dat
// cannot hold, and aliases that no request could ever reach. `orvane config` and the Alias
// dialog both ask here, so the two never disagree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/CAliasTable.h"

namespace orvane {

// A sentence naming what is wrong with an alias and its directory as typed, or nothing.
// ']' would end the alias and ';' the entry in the file; a ".." in a request path is always
// refused, so an alias holding one could never match. Empty texts are the caller's matter.
std::optional<std::u16string> ProblemWithAlias(std::u16string_view aliasText,
                                               std::u16string_view directory);

// A sentence naming the limit when going from the first settings to the second would leave
// entries past the bytes of settings.dat that are read back, or nothing. A change that
// shrinks the text is always allowed, so that an overlong file can be mended.
std::optional<std::u16string> ProblemWithSize(uint16_t portBefore, const CAliasTable& before,
                                              uint16_t portAfter, const CAliasTable& after);

}  // namespace orvane
