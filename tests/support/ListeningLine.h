#pragma once
// What the console writes on standard error once it listens: the port, then a URL a line for
// every address it can be reached at, 127.0.0.1 last.

#include <regex>

namespace orvane::test {

// Matches the whole announcement; group 1 is the port.
const std::regex& ListeningLinePattern();

}  // namespace orvane::test
