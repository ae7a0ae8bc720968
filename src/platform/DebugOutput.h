#pragma once
// The diagnostic channel: like a debugger's output with no debugger attached, it is silent
// unless a developer switches it on (debug builds only).

#include <string_view>

namespace orvane {

void DebugOutput(std::string_view text);
// Whether anything written to the channel goes anywhere: callers skip formatting if not.
bool DebugOutputEnabled();

// Debug builds only: send the channel to standard error.
void EnableDebugOutput(bool enabled);

}  // namespace orvane
