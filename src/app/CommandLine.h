#pragma once
// What the program was asked to do on its command line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

enum class RunMode { window, console, config, help, version, refused };

// The port a folder named on the command line is served on when no --port is given.
inline constexpr uint16_t kFolderPort = 8080;

struct CommandLine {
    RunMode mode = RunMode::window;
    // "start", or a folder to serve: start the server as soon as the window is shown, or in
    // the terminal when there is no display.
    bool startAtOnce = false;
    // --settings FILE: the one settings file to use; empty when not given.
    std::string settingsFile;
    std::optional<uint16_t> port;  // --port N
    bool qr = false;               // --qr: a QR code of the address in the terminal
    bool yes = false;              // --yes: serve a folder that holds private files all the same
    // DIR: the folder to serve at "/" for this run only, as given; empty when not given.
    std::string folder;
    std::vector<std::string> configArguments;  // what follows "config"
    std::string refusal;                       // why, when the mode is `refused`
};

// Options (--settings FILE, --headless, --port N, --qr, --yes, --help, --version) may stand
// anywhere before "config"; what follows "config" is its own. The other words are "start"
// and a folder, in that order, each at most once; after "--" every word is a folder.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The forms in brief, for the usage line of a refusal.
std::string UsageSynopsis();
std::string UsageText();
std::string VersionText();

}  // namespace orvane
