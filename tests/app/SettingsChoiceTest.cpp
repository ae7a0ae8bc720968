// The real program choosing its settings file: beside a copy of itself, or the file that
// --settings names, with the bytes of every path kept as they are.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/CServerSettings.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// A folder name holding the single byte 0xE9 is not valid UTF-8, so the program must carry the
// path as raw bytes; a copy of the binary is placed inside it so that "beside itself" means that
// folder.
TEST(SettingsChoice, ACopyInAFolderWhoseNameIsNotUtf8SavesBesideItself) {
    TempDir dir;
    const fs::path folder = dir / "caf\xe9";  // Latin-1, not UTF-8
    fs::create_directories(folder);
    fs::copy_file(ORVANE_BINARY, folder / "orvane");

    // The "config port 18105" subcommand writes the port into the chosen settings file and exits,
    // so the run needs no server or client.
    ProgramRun run = RunProgram({(folder / "orvane").string(), "config", "port", "18105"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The printed path must match the folder's bytes exactly, including the 0xE9 byte, and end the
    // line.
    EXPECT_NE(run.output.find("Settings file: " + (folder / "settings.dat").string() + "\n"),
              std::string::npos)
        << run.output;
    // Reading the file back proves the value reached that exact path and not a recoded one.
    EXPECT_EQ(CServerSettings{(folder / "settings.dat").string()}.port, 18105);
}

// The named file also has a non-UTF-8 name, and no settings file exists beside the copied program
// before or after.
TEST(SettingsChoice, SettingsNamesTheOneFileForConfig) {
    TempDir dir;
    fs::create_directories(dir / "program");
    fs::copy_file(ORVANE_BINARY, dir / "program" / "orvane");
    const fs::path named = dir / "caf\xe9.dat";

    // Both spellings are checked: the name as the next argument, and joined after the equals sign.
    for (const std::string& option : {std::string("--settings"), std::string("--settings=")}) {
        SCOPED_TRACE(option);
        std::vector<std::string> argv{(dir / "program" / "orvane").string()};
        if (option == "--settings") {
            argv.insert(argv.end(), {option, named.string()});
        } else {
            argv.push_back(option + named.string());
        }
        // The subcommand follows the option, so the option must be taken before "config" is read.
        argv.insert(argv.end(), {"config", "port", "18106"});
        ProgramRun run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Settings file: " + named.string() + "\n"), std::string::npos)
            << run.output;
        EXPECT_EQ(CServerSettings{named.string()}.port, 18106);
        // Nothing was put beside the program.
        EXPECT_FALSE(fs::exists(dir / "program" / "settings.dat"));
        // Removing the file makes the second spelling create it anew, rather than pass on the file
        // the first one wrote.
        fs::remove(named);
    }
}

// A bare --settings with nothing after it is a usage error: exit code 2 and a message naming the
// option.
TEST(SettingsChoice, SettingsWithoutAFileIsRefused) {
    ProgramRun run = RunProgram({ORVANE_BINARY, "--settings"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("--settings needs a file name"), std::string::npos) << run.output;
}

// Both the program's help and the config subcommand's help must name every place the file can come
// from.
TEST(SettingsChoice, HelpSaysHowTheFileIsChosen) {
    for (std::vector<std::string> argv :
         {std::vector<std::string>{ORVANE_BINARY, "--help"}, {ORVANE_BINARY, "config", "--help"}}) {
        ProgramRun run = RunProgram(argv);
        EXPECT_EQ(run.exitCode, 0);
        for (const char* words :
             {"--settings FILE", "$XDG_CONFIG_HOME/orvane/settings.dat",
              "~/.config/orvane/settings.dat", "beside the orvane executable"}) {
            EXPECT_NE(run.output.find(words), std::string::npos) << words << "\n" << run.output;
        }
    }
}

// The output is exactly the name, the build's version string and one newline, with nothing else.
TEST(SettingsChoice, VersionIsTheProjectsOwn) {
    ProgramRun run = RunProgram({ORVANE_BINARY, "--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, std::string("Orvane ") + ORVANE_VERSION + "\n");
}

}  // namespace
}  // namespace orvane::test
