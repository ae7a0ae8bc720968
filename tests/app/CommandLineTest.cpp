// What each command line asks the program to do.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace orvane {
namespace {

// Prepends the program name in argv[0]'s place, so each row lists only the arguments that follow
// it.
CommandLine Parse(const std::vector<const char*>& args) {
    std::vector<const char*> argv{"orvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Brackets each argument so a trace shows empty words and leading spaces; for example {"", "
// start"} becomes "[][ start]".
std::string Named(const std::vector<const char*>& args) {
    std::string name;
    for (const char* arg : args) name += std::string("[") + arg + "]";
    return name;
}

TEST(CommandLine, EachForm) {
    // One command line and every field its parse should yield. An empty port means none was given,
    // which differs from an explicit --port 0.
    struct Row {
        std::vector<const char*> args;
        RunMode mode;
        bool startAtOnce;
        std::string folder;
        std::optional<uint16_t> port;
        bool qr;
        bool yes;
    };
    // Rows cover the bare start word, folders (which start at once, as /srv/www does), "--" ending
    // the options, --settings in both spellings, the --headless, config, help and version modes,
    // and which mode wins when several are named. For example, --help beats both config and
    // --headless, and --version beats --settings.
    const Row rows[] = {
        {{}, RunMode::window, false, "", {}, false, false},
        {{"start"}, RunMode::window, true, "", {}, false, false},
        // Only "start" itself starts; any other word is the folder to serve.
        {{"Start"}, RunMode::window, true, "Start", {}, false, false},
        {{" start"}, RunMode::window, true, " start", {}, false, false},
        {{"start", "x"}, RunMode::window, true, "x", {}, false, false},
        {{"start", "start"}, RunMode::window, true, "start", {}, false, false},
        {{"--", "start"}, RunMode::window, true, "start", {}, false, false},
        {{"--", "-dir"}, RunMode::window, true, "-dir", {}, false, false},
        {{"start", "--", "-"}, RunMode::window, true, "-", {}, false, false},
        {{"/srv/www"}, RunMode::window, true, "/srv/www", {}, false, false},
        {{"--settings", "/tmp/s.dat", "start"}, RunMode::window, true, "", {}, false, false},
        {{"start", "--settings=/tmp/s.dat"}, RunMode::window, true, "", {}, false, false},
        {{"--settings", "/tmp/s.dat", "--headless"}, RunMode::console, false, "", {}, false, false},
        {{"--headless"}, RunMode::console, false, "", {}, false, false},
        {{"--headless", "start"}, RunMode::console, true, "", {}, false, false},
        {{"--headless", "--port", "9000", "pub"},
         RunMode::console,
         true,
         "pub",
         9000,
         false,
         false},
        {{"pub", "--headless", "--port=0"}, RunMode::console, true, "pub", 0, false, false},
        {{"--port", "65535"}, RunMode::window, false, "", 65535, false, false},
        {{"start", "--qr"}, RunMode::window, true, "", {}, true, false},
        {{"--headless", "--qr"}, RunMode::console, false, "", {}, true, false},
        {{"--qr", "--yes", "/home/ann"}, RunMode::window, true, "/home/ann", {}, true, true},
        {{"--settings", "/tmp/s.dat", "config"}, RunMode::config, false, "", {}, false, false},
        {{"config"}, RunMode::config, false, "", {}, false, false},
        {{"--settings", "/tmp/s.dat", "--version"}, RunMode::version, false, "", {}, false, false},
        {{"--help", "config"}, RunMode::help, false, "", {}, false, false},
        {{"--headless", "--help"}, RunMode::help, false, "", {}, false, false},
        {{"--version"}, RunMode::version, false, "", {}, false, false},
        {{"-h"}, RunMode::help, false, "", {}, false, false},
    };
    // SCOPED_TRACE labels any failure with the row's bracketed arguments. When the mode differs,
    // the refusal text is printed as well, which shows why an expected form was refused.
    for (const Row& row : rows) {
        SCOPED_TRACE(Named(row.args));
        CommandLine command = Parse(row.args);
        EXPECT_EQ(command.mode, row.mode) << command.refusal;
        EXPECT_EQ(command.startAtOnce, row.startAtOnce);
        EXPECT_EQ(command.folder, row.folder);
        EXPECT_EQ(command.port, row.port);
        EXPECT_EQ(command.qr, row.qr);
        EXPECT_EQ(command.yes, row.yes);
    }
}

// Every refusal names what it refuses; the program then prints the usage and exits with 2.
TEST(CommandLine, EachRefusalNamesWhatItRefuses) {
    // Each row holds only a fragment of the refusal, found as a substring, so the wording around
    // it may change without breaking the test.
    struct Row {
        std::vector<const char*> args;
        std::string named;
    };
    // Rows cover unknown long and short options, extra words after the folder (one or several,
    // start included), an empty folder name, --port with no value, non-numeric, out-of-range or
    // negative values, --settings with no file name, --qr given alone, and --port or --qr combined
    // with config.
    const Row rows[] = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"start", "--bogus=1"}, "unrecognized option '--bogus=1'"},
        {{"-x"}, "invalid option '-x'"},
        {{"--headless", "--start"}, "unrecognized option '--start'"},
        {{"a", "b"}, "extra argument 'b'"},
        {{"start", "a", "b", "c"}, "extra arguments 'b', 'c'"},
        {{"a", "start"}, "extra argument 'start'"},
        {{""}, "the folder to serve is an empty name"},
        {{"--port"}, "--port needs a number"},
        {{"--port", "http"}, "'http' is not a port"},
        {{"--port=65536"}, "'65536' is not a port"},
        {{"--port="}, "'' is not a port"},
        {{"--port", "-1", "start"}, "'-1' is not a port"},
        {{"--settings"}, "--settings needs a file name"},
        {{"--settings="}, "--settings needs a file name"},
        {{"--qr"}, "--qr prints the address in the terminal"},
        {{"--port", "81", "config", "port", "82"}, "--port does not go with config"},
        {{"--qr", "config"}, "--qr does not go with config"},
        // An unknown option is named even when --help follows it, as getopt does.
        {{"--bogus", "--help"}, "unrecognized option '--bogus'"},
    };
    // Every row must end in the refused mode, whatever else its command line holds.
    for (const Row& row : rows) {
        SCOPED_TRACE(Named(row.args));
        CommandLine command = Parse(row.args);
        EXPECT_EQ(command.mode, RunMode::refused);
        EXPECT_NE(command.refusal.find(row.named), std::string::npos) << command.refusal;
    }
}

TEST(CommandLine, SettingsNamesTheFileWhereverItStandsBeforeConfig) {
    struct Row {
        std::vector<const char*> args;
        std::string settingsFile;
        std::vector<std::string> configArguments;
    };
    // The settings file is taken only from options before config. After config, every word,
    // --settings included, belongs to the config command unchanged, while a --yes given before
    // config is appended at the end of its arguments.
    const Row rows[] = {
        {{}, "", {}},
        {{"--settings", "/etc/orvane/settings.dat", "--headless"}, "/etc/orvane/settings.dat", {}},
        {{"--headless", "--settings=rel/s.dat"}, "rel/s.dat", {}},
        {{"--settings", "caf\xe9.dat", "config", "port", "8080"}, "caf\xe9.dat", {"port", "8080"}},
        // After "config", the words are the command's own.
        {{"config", "--settings", "x"}, "", {"--settings", "x"}},
        // --yes before "config" is passed on to it.
        {{"--yes", "config", "alias", "set", "/", "/home/ann"},
         "",
         {"alias", "set", "/", "/home/ann", "--yes"}},
    };
    // Only the settings file and the config arguments are compared here; the mode for these lines
    // is covered by the first test.
    for (const Row& row : rows) {
        SCOPED_TRACE(Named(row.args));
        CommandLine command = Parse(row.args);
        EXPECT_EQ(command.settingsFile, row.settingsFile);
        EXPECT_EQ(command.configArguments, row.configArguments);
    }
}

// Even --help after config stays the config command's own argument and does not switch to the
// program's help mode.
TEST(CommandLine, ConfigKeepsItsArgumentsAsGiven) {
    CommandLine command = Parse({"config", "alias", "add", "/docs", "--help"});
    EXPECT_EQ(command.mode, RunMode::config);
    EXPECT_EQ(command.configArguments,
              (std::vector<std::string>{"alias", "add", "/docs", "--help"}));
}

// Both the short synopsis and the full usage text must mention every form, each checked as a
// substring.
TEST(CommandLine, UsageShowsEveryForm) {
    for (const std::string& text : {UsageSynopsis(), UsageText()}) {
        for (const char* form : {"start", "--headless", "--port N", "--qr", "--yes", "DIR",
                                 "--settings FILE", "config"}) {
            EXPECT_NE(text.find(form), std::string::npos) << form;
        }
    }
}

}  // namespace
}  // namespace orvane
