#include "app/CommandLine.h"

#include "settings/SettingsLocation.h"

namespace orvane {

namespace {

constexpr std::string_view kSettingsOption = "--settings";

// "--settings FILE" or "--settings=FILE"; false when this argument is not the option.
bool TakeSettingsOption(const std::vector<std::string_view>& args, size_t& i, CommandLine& result) {
    std::string_view arg = args[i];
    if (arg.starts_with(kSettingsOption) && arg.size() > kSettingsOption.size() &&
        arg[kSettingsOption.size()] == '=') {
        result.settingsFile = arg.substr(kSettingsOption.size() + 1);
    } else if (arg == kSettingsOption && i + 1 < args.size()) {
        result.settingsFile = args[++i];
    } else if (arg != kSettingsOption) {
        return false;
    }
    if (result.settingsFile.empty()) {
        result.mode = RunMode::refused;
        result.refusal =
            "--settings needs a file name, as in: orvane --settings /etc/orvane/settings.dat";
    }
    return true;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::vector<std::string_view> words;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (TakeSettingsOption(args, i, result)) {
            if (result.mode == RunMode::refused) return result;
            continue;
        }
        if (arg == "config" && words.empty()) {
            if (result.mode != RunMode::help && result.mode != RunMode::version) {
                result.mode = RunMode::config;
                result.configArguments.assign(args.begin() + i + 1, args.end());
            }
            return result;
        }
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            result.mode = arg == "--version" ? RunMode::version : RunMode::help;
            return result;
        }
        if (arg == "--headless") {
            result.mode = RunMode::console;
        } else {
            words.push_back(arg);
        }
    }
    // Anything but exactly "start" is ignored without a message.
    result.startAtOnce = words.size() == 1 && words[0] == "start";
    return result;
}

std::string UsageText() {
    std::string text =
        "Usage: orvane [--settings FILE] [start | --headless | config ... | --help | --version]\n"
        "\n"
        "Orvane is a small web server for static files. It answers GET and HEAD over\n"
        "HTTP/1.0, maps URL folders to local folders through a table of aliases, and\n"
        "shows every request in a log.\n"
        "\n"
        "  (no argument)    open the window; start the server from the File menu\n"
        "  start            open the window and start the server at once; without a\n"
        "                   display, serve in the terminal as with --headless\n"
        "  --headless       no window: start the server at once and write the log to\n"
        "                   standard output; SIGINT or SIGTERM stops it\n"
        "  --settings FILE  use the settings file FILE and no other (with the window,\n"
        "                   --headless and config alike)\n"
        "  config           show or change the port and the aliases\n"
        "                   (see: orvane config --help)\n"
        "  --help           show this text\n"
        "  --version        show the version\n"
        "\n";
    text += SettingsChoiceText();
    text +=
        "\n"
        "Without a display the window cannot open: plain orvane says so and exits with 2;\n"
        "serve without a window with orvane --headless or orvane start.\n"
        "Signals: SIGUSR1 starts the server, SIGTERM and SIGINT stop it and exit.\n"
        "Exit status: 0 after a clean stop, 1 when the server could not start, 2 when\n"
        "there is no display for the window or the command line is refused.\n";
    return text;
}

std::string VersionText() {
    return "Orvane " ORVANE_VERSION "\n";
}

}  // namespace orvane
