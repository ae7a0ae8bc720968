#pragma once
// Runs a program to its end and keeps what it wrote, for tests of the real binary's short runs
// (`orvane config`, `orvane --version`, a start that is refused).

#include <string>
#include <vector>

namespace orvane::test {

struct ProgramRun {
    int exitCode = -1;   // 128 + the signal's number when a signal ended it
    std::string output;  // standard output and standard error, as they came
};

// `argv[0]` is the program's path. `environment` entries ("NAME=value", or "NAME" alone to
// remove it) change the test's own environment for the child only.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment = {});

}  // namespace orvane::test
