// Where the program keeps settings.dat: beside a copy of itself, in the user's folder when it
// is installed, or the file named on its command line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "settings/CServerSettings.h"
#include "settings/SettingsLocation.h"
#include "support/SettingsBytes.h"
#include "support/TempDir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;

constexpr auto kNamed = SettingsPlace::named;
constexpr auto kBeside = SettingsPlace::besideProgram;
constexpr auto kUser = SettingsPlace::userFolder;

TEST(SettingsLocation, ChoosesTheNamedFileThenBesideTheProgramThenTheUsersFolder) {
    struct Row {
        const char* name;
        SettingsFacts facts;
        std::string file;
        SettingsPlace place;
    };
    const std::string home = "/home/ann";
    const Row rows[] = {
        {"a copy in a writable folder",
         {"", "/home/ann/orvane", false, true, "", home},
         "/home/ann/orvane/settings.dat",
         kBeside},
        {"a file already beside the program",
         {"", "/srv/shared", true, false, "", home},
         "/srv/shared/settings.dat",
         kBeside},
        {"an unwritable folder without a file",
         {"", "/srv/shared", false, false, "", home},
         "/home/ann/.config/orvane/settings.dat",
         kUser},
        {"installed, even where root may write",
         {"", "/usr/bin", false, true, "", home},
         "/home/ann/.config/orvane/settings.dat",
         kUser},
        {"installed, even with a file beside it",
         {"", "/usr/local/bin", true, true, "", home},
         "/home/ann/.config/orvane/settings.dat",
         kUser},
        {"installed under /opt",
         {"", "/opt/orvane/bin", false, true, "", home},
         "/home/ann/.config/orvane/settings.dat",
         kUser},
        {"a folder that only looks like /usr",
         {"", "/usrx/bin", false, true, "", home},
         "/usrx/bin/settings.dat",
         kBeside},
        {"XDG_CONFIG_HOME",
         {"", "/usr/bin", false, false, "/cfg", home},
         "/cfg/orvane/settings.dat",
         kUser},
        {"XDG_CONFIG_HOME with a slash",
         {"", "/usr/bin", false, false, "/cfg/", home},
         "/cfg/orvane/settings.dat",
         kUser},
        {"a relative XDG_CONFIG_HOME is ignored",
         {"", "/usr/bin", false, false, "cfg", home},
         "/home/ann/.config/orvane/settings.dat",
         kUser},
        {"--settings wins over everything",
         {"/etc/orvane/settings.dat", "/home/ann/orvane", true, true, "/cfg", home},
         "/etc/orvane/settings.dat",
         kNamed},
        {"--settings keeps a relative name",
         {"my.dat", "/usr/bin", false, false, "", home},
         "my.dat",
         kNamed},
        {"the root folder", {"", "/", false, true, "", home}, "/settings.dat", kBeside},
        {"no folder known",
         {"", "", false, false, "", home},
         "/home/ann/.config/orvane/settings.dat",
         kUser},
        {"a folder name that is not UTF-8",
         {"", "/home/caf\xe9", false, true, "", home},
         "/home/caf\xe9/settings.dat",
         kBeside},
        {"a home that is not UTF-8",
         {"", "/usr/bin", false, false, "", "/home/caf\xe9"},
         "/home/caf\xe9/.config/orvane/settings.dat",
         kUser},
        {"no home at all: the current folder",
         {"", "/usr/bin", false, false, "", ""},
         "settings.dat",
         kBeside},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SettingsLocation location = ChooseSettingsLocation(row.facts);
        EXPECT_EQ(location.file, row.file);
        EXPECT_EQ(location.place, row.place);
    }
}

class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : variable(name) {
        if (const char* old = std::getenv(name)) saved = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() { saved ? setenv(variable, saved->c_str(), 1) : unsetenv(variable); }

  private:
    const char* variable;
    std::optional<std::string> saved;
};

TEST(SettingsLocation, GathersTheProgramsFolderAndTheEnvironment) {
    ScopedEnvironment xdg("XDG_CONFIG_HOME", "/cfg");
    ScopedEnvironment home("HOME", "/home/ann");
    SettingsFacts facts = GatherSettingsFacts("named.dat");
    EXPECT_EQ(facts.namedFile, "named.dat");
    EXPECT_EQ(facts.programFolder, fs::read_symlink("/proc/self/exe").parent_path().string());
    EXPECT_EQ(facts.fileBesideProgram, fs::exists(fs::path(facts.programFolder) / "settings.dat"));
    EXPECT_EQ(facts.xdgConfigHome, "/cfg");
    EXPECT_EQ(facts.home, "/home/ann");
}

TEST(SettingsLocation, AMissingUserFolderIsCreatedPrivateAndTheFirstRunFileInIt) {
    TempDir dir;
    SettingsFacts facts;
    facts.programFolder = "/usr/bin";
    facts.xdgConfigHome = (dir / "missing" / "config").string();
    SettingsLocation location = ChooseSettingsLocation(facts);
    ASSERT_EQ(location.place, kUser);
    PrepareSettingsFolder(location);

    for (const fs::path& folder :
         {dir / "missing", dir / "missing" / "config", dir / "missing" / "config" / "orvane"}) {
        struct stat status {};
        ASSERT_EQ(stat(folder.c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    }
    CServerSettings settings(location.file, {8080, u"/home/ann/public_html"});
    EXPECT_EQ(ReadFileBytes(dir / "missing" / "config" / "orvane" / "settings.dat"),
              test::SettingsFileBytes(u"port=8080;dir=[/]/home/ann/public_html;"));
    EXPECT_EQ(settings.settingsFile, location.file);
}

TEST(SettingsLocation, AnExistingUserFolderKeepsItsMode) {
    TempDir dir;
    fs::create_directories(dir / "orvane");
    fs::permissions(dir / "orvane", fs::perms(0750));
    PrepareSettingsFolder({(dir / "orvane" / "settings.dat").string(), kUser});
    EXPECT_EQ(fs::status(dir / "orvane").permissions(), fs::perms(0750));
}

TEST(SettingsLocation, OnlyTheUsersFolderIsEverCreated) {
    TempDir dir;
    for (SettingsPlace place : {kNamed, kBeside}) {
        PrepareSettingsFolder({(dir / "absent" / "settings.dat").string(), place});
        EXPECT_FALSE(fs::exists(dir / "absent"));
    }
}

}  // namespace
}  // namespace orvane
