#pragma once
// What the program was asked to do on its command line.

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

enum class RunMode { window, console, config, help, version };

struct CommandLine {
    RunMode mode = RunMode::window;
    // Exactly one argument, "start": start the server as soon as the window is shown.
    bool startAtOnce = false;
    std::vector<std::string> configArguments;  // what follows "config"
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

std::string_view UsageText();
std::string_view VersionText();

}  // namespace orvane
