// What each command line asks the program to do.

#include <gtest/gtest.h>

#include <vector>

#include "app/CommandLine.h"

namespace orvane {
namespace {

TEST(CommandLine, ModesAndTheStartArgument) {
    struct Row {
        std::vector<const char*> args;
        RunMode mode;
        bool startAtOnce;
    };
    const Row rows[] = {
        {{}, RunMode::window, false},
        {{"start"}, RunMode::window, true},
        {{"Start"}, RunMode::window, false},
        {{" start"}, RunMode::window, false},
        {{"start "}, RunMode::window, false},
        {{"--start"}, RunMode::window, false},
        {{"start", "x"}, RunMode::window, false},
        {{"--settings", "/tmp/s.dat", "start"}, RunMode::window, true},
        {{"start", "--settings=/tmp/s.dat"}, RunMode::window, true},
        {{"--settings", "/tmp/s.dat", "--headless"}, RunMode::console, false},
        {{"--settings"}, RunMode::refused, false},
        {{"--settings="}, RunMode::refused, false},
        {{"--settings", "/tmp/s.dat", "config"}, RunMode::config, false},
        {{"--settings", "/tmp/s.dat", "--version"}, RunMode::version, false},
        {{"--help", "config"}, RunMode::help, false},
        {{"--headless"}, RunMode::console, false},
        {{"--headless", "--help"}, RunMode::help, false},
        {{"--version"}, RunMode::version, false},
        {{"-h"}, RunMode::help, false},
        {{"whatever"}, RunMode::window, false},
        {{"config"}, RunMode::config, false},
    };
    for (const Row& row : rows) {
        std::vector<const char*> argv{"orvane"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        std::string name;
        for (const char* arg : row.args) name += std::string("[") + arg + "]";
        SCOPED_TRACE(name);
        CommandLine command = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(command.mode, row.mode);
        EXPECT_EQ(command.startAtOnce, row.startAtOnce);
    }
}

TEST(CommandLine, SettingsNamesTheFileWhereverItStandsBeforeConfig) {
    struct Row {
        std::vector<const char*> args;
        std::string settingsFile;
        std::vector<std::string> configArguments;
    };
    const Row rows[] = {
        {{}, "", {}},
        {{"--settings", "/etc/orvane/settings.dat", "--headless"}, "/etc/orvane/settings.dat", {}},
        {{"--headless", "--settings=rel/s.dat"}, "rel/s.dat", {}},
        {{"--settings", "caf\xe9.dat", "config", "port", "8080"}, "caf\xe9.dat", {"port", "8080"}},
        // After "config", the words are the command's own.
        {{"config", "--settings", "x"}, "", {"--settings", "x"}},
    };
    for (const Row& row : rows) {
        std::vector<const char*> argv{"orvane"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        CommandLine command = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(command.settingsFile, row.settingsFile);
        EXPECT_EQ(command.configArguments, row.configArguments);
    }
}

TEST(CommandLine, ConfigKeepsItsArgumentsAsGiven) {
    const char* argv[] = {"orvane", "config", "alias", "add", "/docs", "--help"};
    CommandLine command = ParseCommandLine(6, argv);
    EXPECT_EQ(command.mode, RunMode::config);
    EXPECT_EQ(command.configArguments,
              (std::vector<std::string>{"alias", "add", "/docs", "--help"}));
}

}  // namespace
}  // namespace orvane
