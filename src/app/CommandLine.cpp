/*
 * Turns argv into a CommandLine. ParseCommandLine walks the arguments once: options go through
 * TakeValue or a plain comparison, and every other word is collected. The walk stops early for
 * help, version, config and any refusal. When "config" is the first word, everything after it is
 * copied untouched into configArguments. Otherwise TakeWords checks the collected words at the
 * end: an optional leading "start", then at most one folder.
 */
#include "app/CommandLine.h"

#include "app/PortArgument.h"
#include "settings/SettingsLocation.h"

namespace orvane {

namespace {

using Args = std::vector<std::string_view>;

// "--name VALUE" or "--name=VALUE": the value, or nothing when this argument is not the
// option. `missing` is set when the option stands last without its value.
std::optional<std::string_view> TakeValue(const Args& args, size_t& i, std::string_view name,
                                          bool& missing) {
    // Only the exact name or "name=VALUE" counts: "--settingsx" fails both tests, so the caller
    // goes on to try the next option.
    std::string_view arg = args[i];
    // The size test keeps the index to '=' in range. "--port=" yields an empty value with
    // `missing` left false.
    if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    if (arg != name) return std::nullopt;
    // The option is the last argument, so the empty view it returns still counts as found.
    if (i + 1 == args.size()) {
        missing = true;
        return std::string_view();
    }
    // Advances the caller's index past the value, so the main loop does not read that value as a
    // word or an option.
    return args[++i];
}

CommandLine Refused(std::string why) {
    CommandLine result;
    result.mode = RunMode::refused;
    result.refusal = std::move(why);
    return result;
}

// Quotes each word and joins them with commas: {"a", "b"} gives "'a', 'b'".
std::string Listed(const Args& words) {
    std::string text;
    for (std::string_view word : words) {
        if (!text.empty()) text += ", ";
        text.append("'").append(word).append("'");
    }
    return text;
}

// The options that make sense only for a server this run starts.
std::optional<std::string> OptionNotForConfig(const CommandLine& result) {
    // Only the options set before "config" can be seen here. --yes is not refused, because it is
    // passed on to the config command.
    if (result.port)
        return "--port does not go with config; to change the saved port: "
               "orvane config port N";
    if (result.qr) return "--qr does not go with config";
    return std::nullopt;
}

// "start" first, then at most one folder.
CommandLine TakeWords(CommandLine result, Args words, bool firstMayBeStart) {
    // "start" counts only as the first word, and only when that word did not come after "--".
    if (firstMayBeStart && !words.empty() && words.front() == "start") {
        result.startAtOnce = true;
        words.erase(words.begin());
    }
    // For the words "a b c" the message is "extra arguments 'b', 'c'; only one folder can be
    // served".
    if (words.size() > 1) {
        Args extra(words.begin() + 1, words.end());
        return Refused((extra.size() == 1 ? "extra argument " : "extra arguments ") +
                       Listed(extra) + "; only one folder can be served");
    }
    if (!words.empty()) {
        if (words.front().empty()) return Refused("the folder to serve is an empty name");
        result.folder = words.front();
        // A folder named is a folder to serve, from the file manager's Open With as well.
        result.startAtOnce = true;
    }
    // --qr needs a terminal run: "start", a folder or --headless. The check comes after the folder
    // is taken, because a folder also sets startAtOnce.
    if (result.qr && !result.startAtOnce && result.mode != RunMode::console)
        return Refused(
            "--qr prints the address in the terminal: use it with start, "
            "--headless or a folder");
    return result;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    Args args(argv + 1, argv + argc);
    Args words;
    bool onlyWords = false;
    bool startWordFirst = true;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A lone "-" is a word, not an option, and after "--" every argument is a word.
        if (onlyWords || arg == "-" || !arg.starts_with('-')) {
            // "config" is a command only as the first word and before any "--"; anywhere else it
            // is a folder name.
            if (arg == "config" && words.empty() && !onlyWords) {
                if (std::optional<std::string> why = OptionNotForConfig(result))
                    return Refused(*why);
                result.mode = RunMode::config;
                result.configArguments.assign(args.begin() + i + 1, args.end());
                // A --yes given before "config" is added to the config arguments, so the config
                // command also sees it.
                if (result.yes) result.configArguments.push_back("--yes");
                return result;
            }
            // In "orvane -- start" the first word came after "--", so "start" there is a folder
            // name.
            if (onlyWords && words.empty()) startWordFirst = false;
            words.push_back(arg);
            continue;
        }
        bool missing = false;
        if (std::optional<std::string_view> file = TakeValue(args, i, "--settings", missing)) {
            // The --settings value is empty both for "--settings=" and for "--settings" standing
            // last, so one check refuses both.
            if (file->empty())
                return Refused(
                    "--settings needs a file name, as in: orvane --settings "
                    "/etc/orvane/settings.dat");
            result.settingsFile = *file;
        } else if (std::optional<std::string_view> port = TakeValue(args, i, "--port", missing)) {
            // `missing` can only be set here by --port: a --settings that stood last has already
            // been taken by the branch above.
            if (missing) return Refused("--port needs a number, as in: orvane --port 8080");
            result.port = ParsePortArgument(*port);
            if (!result.port)
                return Refused("'" + std::string(*port) +
                               "' is not a port; give a whole number from 0 to 65535");
        } else if (arg == "--help" || arg == "-h") {
            // Help and version return at once, so any argument after them, even an invalid one, is
            // never looked at.
            result.mode = RunMode::help;
            return result;
        } else if (arg == "--version") {
            result.mode = RunMode::version;
            return result;
        } else if (arg == "--headless") {
            // A later "config" still replaces this mode, because the config branch sets its own
            // mode.
            result.mode = RunMode::console;
        } else if (arg == "--qr") {
            result.qr = true;
        } else if (arg == "--yes") {
            result.yes = true;
        } else if (arg == "--") {
            // A second "--" reaches the word branch first, so it is taken as a folder name.
            onlyWords = true;
        } else {
            // An unknown "--x" gets "unrecognized option" and an unknown "-x" gets "invalid
            // option"; "-h" was already matched as help.
            return Refused((arg.starts_with("--") ? "unrecognized option '" : "invalid option '") +
                           std::string(arg) + "'");
        }
    }
    return TakeWords(std::move(result), std::move(words), startWordFirst);
}

std::string UsageSynopsis() {
    return "Usage: orvane [--settings FILE] [start | --headless] [--port N] [--qr] [--yes] [DIR]\n"
           "       orvane [--settings FILE] config ...\n"
           "       orvane --help | --version\n";
}

std::string UsageText() {
    std::string text = UsageSynopsis();
    text +=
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
        "  DIR              serve the folder DIR at / for this run only, on port 8080\n"
        "                   unless --port says otherwise, at once (in the window, or in\n"
        "                   the terminal without a display); no settings file is read or\n"
        "                   written\n"
        "  --port N         listen on port N for this run; the settings file keeps its port\n"
        "  --qr             with start, --headless or DIR in the terminal: print a QR code\n"
        "                   of the first network address under the addresses, for a phone\n"
        "  --yes            serve DIR even when it holds private files (keys, passwords,\n"
        "                   a home folder); without it such a folder is refused\n"
        "  --settings FILE  use the settings file FILE and no other (with the window,\n"
        "                   --headless and config alike)\n"
        "  config           show or change the port and the aliases\n"
        "                   (see: orvane config --help)\n"
        "  --help           show this text\n"
        "  --version        show the version\n"
        "\n"
        "Examples:\n"
        "  orvane --headless --qr ~/Pictures    share a folder with a phone on this network\n"
        "  orvane start                         serve the saved settings\n"
        "\n";
    // The settings-location text goes between the option list and the closing notes on first run,
    // display, signals and exit status.
    text += SettingsChoiceText();
    text +=
        "A first run that creates the file serves ~/public_html (public_html beside the\n"
        "executable for a copy that keeps its settings there) on port 80 where this user\n"
        "may listen on it, 8080 otherwise.\n"
        "\n"
        "Without a display the window cannot open: plain orvane says so and exits with 2;\n"
        "serve without a window with orvane --headless or orvane start.\n"
        "Signals: SIGUSR1 starts the server, SIGTERM and SIGINT stop it and exit.\n"
        "Exit status: 0 after a clean stop, 1 when the server could not start, 2 when\n"
        "there is no display for the window or the command line is refused.\n";
    return text;
}

std::string VersionText() {
    // ORVANE_VERSION must expand to a string literal, because it is joined to the quoted text
    // around it at compile time.
    return "Orvane " ORVANE_VERSION "\n";
}

}  // namespace orvane
