#pragma once
// What the program was asked to do on its command line.

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

enum class RunMode { window, console, config, help, version, refused };

struct CommandLine {
    RunMode mode = RunMode::window;
    // The words left once the options are taken are exactly "start": start the server as
    // soon as the window is shown, or in the terminal when there is no display.
    bool startAtOnce = false;
    // --settings FILE: the one settings file to use; empty when not given.
    std::string settingsFile;
    std::vector<std::string> configArguments;  // what follows "config"
    std::string refusal;                       // why, when the mode is `refused`
};

// Options (--settings FILE, --headless, --help, --version) come before "config"; what
// follows "config" is its own.
CommandLine ParseCommandLine(int argc, const char* const* argv);

std::string UsageText();
std::string VersionText();

}  // namespace orvane
