#pragma once
// Waiting for a condition that nothing signals: a count in /proc, a socket's state.

#include <chrono>
#include <functional>

namespace orvane::test {

// Long enough for a machine busy with other builds and tests; a condition that holds ends
// the wait at once, so only a failing test pays for it.
inline constexpr std::chrono::milliseconds kPatience{30000};

// Checks `condition` every few milliseconds until it holds (true) or `patience` has passed
// (false, after one last check).
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds patience = kPatience);

}  // namespace orvane::test
