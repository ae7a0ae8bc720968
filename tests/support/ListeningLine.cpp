/*
 * Compiles the console's listening-announcement pattern once, on first use, and hands out that
 * same regex to every caller.
 */
#include "support/ListeningLine.h"

namespace orvane::test {

const std::regex& ListeningLinePattern() {
    static const std::regex pattern(
        "listening on port (\\d+) at\n(?:  http://.*\n)*  http://127\\.0\\.0\\.1:\\d+/\n");
    return pattern;
}

}  // namespace orvane::test
