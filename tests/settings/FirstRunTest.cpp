// What a settings.dat that Orvane creates itself holds: a port the process may bind and a
// folder that can exist on this system.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/CodePage.h"
#include "settings/CServerSettings.h"
#include "settings/FirstRun.h"
#include "settings/SettingsFile.h"
#include "support/AsAnotherUser.h"
#include "support/SettingsBytes.h"
#include "support/TempDir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::SettingsFileBytes;
using test::TempDir;

// Kinds of process that decide the first-run port; FactsFor turns each one into the privilege
// facts that ChooseFirstRunValues reads.
enum class Who { root, capability, loweredSysctl, sysctlAt81, normalUser };

// The program folder and home are fixed, so the expected folders in the rows can be written out in
// full.
FirstRunFacts FactsFor(Who who, SettingsLocation location) {
    FirstRunFacts facts;
    facts.location = std::move(location);
    facts.programFolder = "/opt/tools";
    facts.home = "/home/ann";
    facts.isRoot = who == Who::root;
    facts.hasBindCapability = who == Who::capability;
    // Ports below this start need privilege. At 80, port 80 is open to anyone; 81 just misses it;
    // 1024, the usual kernel default, leaves port 80 to root or the capability.
    facts.unprivilegedPortStart =
        who == Who::loweredSysctl ? 80 : (who == Who::sysctlAt81 ? 81 : 1024);
    return facts;
}

TEST(FirstRunValues, PortByWhatTheProcessMayBindAndFolderByWhereTheSettingsLive) {
    const SettingsLocation perUser{"/home/ann/.config/orvane/settings.dat",
                                   SettingsPlace::userFolder};
    const SettingsLocation portable{"/opt/tools/settings.dat", SettingsPlace::besideProgram};
    const SettingsLocation named{"/srv/site.dat", SettingsPlace::named};
    struct Row {
        const char* name;
        Who who;
        SettingsLocation location;
        uint16_t port;
        std::u16string directory;
    };
    // Port 80 is expected when the process is root, holds the bind capability, or the unprivileged
    // start is at most 80; otherwise 8080. The folder is public_html under the program folder for
    // the portable place, and under home for the per-user and named places.
    const Row rows[] = {
        {"root, per-user", Who::root, perUser, 80, u"/home/ann/public_html"},
        {"root, portable", Who::root, portable, 80, u"/opt/tools/public_html"},
        {"capability, per-user", Who::capability, perUser, 80, u"/home/ann/public_html"},
        {"capability, portable", Who::capability, portable, 80, u"/opt/tools/public_html"},
        {"sysctl 80, per-user", Who::loweredSysctl, perUser, 80, u"/home/ann/public_html"},
        {"sysctl 80, portable", Who::loweredSysctl, portable, 80, u"/opt/tools/public_html"},
        {"sysctl 81, per-user", Who::sysctlAt81, perUser, 8080, u"/home/ann/public_html"},
        {"normal user, per-user", Who::normalUser, perUser, 8080, u"/home/ann/public_html"},
        {"normal user, portable", Who::normalUser, portable, 8080, u"/opt/tools/public_html"},
        {"normal user, named file", Who::normalUser, named, 8080, u"/home/ann/public_html"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FirstRunValues values = ChooseFirstRunValues(FactsFor(row.who, row.location));
        EXPECT_EQ(values.port, row.port);
        EXPECT_EQ(WideToUtf8(values.directory), WideToUtf8(row.directory));
    }
}

TEST(FirstRunValues, WithoutAHomeTheFolderIsBesideTheSettingsFile) {
    FirstRunFacts facts = FactsFor(Who::normalUser, {"/srv/site.dat", SettingsPlace::named});
    facts.home.clear();
    // With no home, a named file at /srv/site.dat puts the folder in its own directory, /srv. A
    // bare relative settings.dat with no program folder gives the relative "public_html".
    EXPECT_EQ(WideToUtf8(ChooseFirstRunValues(facts).directory), "/srv/public_html");
    facts.location = {"settings.dat", SettingsPlace::besideProgram};
    facts.programFolder.clear();
    EXPECT_EQ(WideToUtf8(ChooseFirstRunValues(facts).directory), "public_html");
}

TEST(FirstRunValues, TheFileCreatedHoldsThemInTheFirstRunForm) {
    TempDir dir;
    CServerSettings settings((dir / "settings.dat").string(), {8080, u"/home/ann/public_html"});
    // A created file writes the root alias as "[/]", and it reads back as the alias "\\".
    EXPECT_EQ(ReadFileBytes(dir / "settings.dat"),
              SettingsFileBytes(u"port=8080;dir=[/]/home/ann/public_html;"));
    EXPECT_EQ(settings.port, 8080);
    ASSERT_EQ(settings.aliases.GetSize(), 1);
    EXPECT_EQ(WideToUtf8(settings.aliases[0].alias), "\\");
    EXPECT_EQ(WideToUtf8(settings.aliases[0].directory), "/home/ann/public_html");

    // An existing file keeps what it holds: the values are for a first run only.
    CServerSettings again((dir / "settings.dat").string(), {80, u"/elsewhere"});
    EXPECT_EQ(again.port, 8080);
    EXPECT_EQ(WideToUtf8(again.aliases[0].directory), "/home/ann/public_html");
}

// Gathered for real in a process that gave up root: no capability, and the port the kernel
// allows unprivileged processes decides.
TEST(FirstRunValues, ANormalUsersFirstRunChoosesAPortItMayBindAndItsHomesFolder) {
    TempDir dir;
    // The folder and home are opened to everyone, so the other user the lambda runs as can create
    // the config folders and the file.
    fs::permissions(dir.Path(), fs::perms::all);
    fs::create_directories(dir / "home");
    fs::permissions(dir / "home", fs::perms::all);
    const std::string home = (dir / "home").string();
    const std::string file = home + "/.config/orvane/settings.dat";
    // The kernel's unprivileged port start decides the expected port. An empty read leaves 8080,
    // and stoi stops at the trailing newline.
    std::string sysctl = ReadFileBytes("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    const bool lowered = !sysctl.empty() && std::stoi(sysctl) <= 80;
    const std::string port = lowered ? "80" : "8080";

    // The lambda runs as another user, and its return value comes back as the result; 0 means the
    // loaded port matched.
    int result = test::RunAsAnotherUser([&] {
        setenv("HOME", home.c_str(), 1);
        // HOME points at the test's home and XDG_CONFIG_HOME is removed, so the environment names
        // no other config folder.
        unsetenv("XDG_CONFIG_HOME");
        fs::create_directories(home + "/.config/orvane");
        SettingsLocation location{file, SettingsPlace::userFolder};
        // FirstRunValuesFor gathers the facts from the running process rather than from FactsFor,
        // so real privileges decide the port here.
        CServerSettings settings(file, FirstRunValuesFor(location));
        return settings.port == std::stoi(port) ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytes(file),
              SettingsFileBytes(Utf8ToWide("port=" + port + ";dir=[/]" + home + "/public_html;")));
}

}  // namespace
}  // namespace orvane
