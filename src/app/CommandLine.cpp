#include "app/CommandLine.h"

namespace orvane {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "config") {
        result.mode = RunMode::config;
        result.configArguments.assign(args.begin() + 1, args.end());
        return result;
    }
    for (std::string_view arg : args) {
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            result.mode = arg == "--version" ? RunMode::version : RunMode::help;
            return result;
        }
        if (arg == "--headless") result.mode = RunMode::console;
    }
    // Anything but exactly "start" is ignored without a message.
    result.startAtOnce = args.size() == 1 && args[0] == "start";
    return result;
}

std::string_view UsageText() {
    return "Usage: orvane [start | --headless | config ... | --help | --version]\n"
           "\n"
           "Orvane is a small web server for static files. It answers GET and HEAD over\n"
           "HTTP/1.0, maps URL folders to local folders through a table of aliases, and\n"
           "shows every request in a log.\n"
           "\n"
           "  (no argument)  open the window; start the server from the File menu\n"
           "  start          open the window and start the server at once\n"
           "  --headless     no window: start the server at once and write the log to\n"
           "                 standard output; SIGINT or SIGTERM stops it\n"
           "  config         show or change the port and the aliases\n"
           "                 (see: orvane config --help)\n"
           "  --help         show this text\n"
           "  --version      show the version\n"
           "\n"
           "The settings live in settings.dat beside the executable. Without a display\n"
           "the window cannot open, and Orvane runs as with --headless.\n"
           "Signals: SIGUSR1 starts the server, SIGTERM and SIGINT stop it and exit.\n";
}

std::string_view VersionText() { return "Orvane 1.0.0.1\n"; }

}  // namespace orvane
