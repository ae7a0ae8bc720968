/*
 * Tests the config command against a settings file in a temporary folder. Each call loads the
 * settings afresh, the way a new run of the program would. Exit codes, both output streams and the
 * file's bytes are compared, so a refusal or a failed save can be shown to leave the file
 * untouched. Some tests run the real binary under strace, or act as another user, to reach disk
 * and permission failures that cannot be made in-process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/ConfigCommand.h"
#include "platform/CodePage.h"
#include "settings/CServerSettings.h"
#include "support/AsAnotherUser.h"
#include "support/RunProgram.h"
#include "support/SettingsBytes.h"
#include "support/TempDir.h"

namespace orvane {
namespace {

using test::kTestFirstRun;
using test::ReadFileBytes;
using test::SettingsFileBytes;
using test::TempDir;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The saved text of a first-run file: port 80 and the root alias on /srv/first-run. Rows that add
// aliases expect the file to start with it.
const std::u16string kFirstRunSaved = u"port=80;dir=[\\]/srv/first-run;";

// The exit code and both streams of one run; code starts at -1 so an unset result cannot look like
// success.
struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// One `orvane config ...` as a separate run of the program: the settings are loaded afresh.
class ConfigCommand : public testing::Test {
  protected:
    // A new CServerSettings on each call reads settingsPath anew, or writes the first-run file
    // when it is missing, so nothing held in memory by one call carries over to the next.
    Result Config(const Args& args) {
        CServerSettings settings(Utf8ToWide(settingsPath.string()), kTestFirstRun);
        std::ostringstream out;
        std::ostringstream err;
        Result result;
        result.code = RunConfigCommand(args, settings, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // Raw bytes, so comparisons cover the file's encoding and layout as well as its values.
    std::string FileNow() const { return ReadFileBytes(settingsPath); }

    // dir is declared before settingsPath, which is built from it; members are initialised in
    // declaration order.
    TempDir dir;
    fs::path settingsPath = dir / "settings.dat";
};

// The listing is checked in three states: the first-run file; then a lone ~user alias, shown
// normalised as /~user/ with its directory kept as typed; and finally no aliases at all, shown as
// (none).
TEST_F(ConfigCommand, WithoutArgumentsListsThePortAndAliasesLikeTheSettingsDialog) {
    Result first = Config({});
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.out, "Settings file: " + settingsPath.string() +
                             "\nPort: 80\nAliases:\n/ -> /srv/first-run\n");
    EXPECT_EQ(first.err, "");

    ASSERT_EQ(Config({"alias", "add", "~user", "\\www\\user"}).code, 0);
    ASSERT_EQ(Config({"alias", "delete", "/"}).code, 0);
    EXPECT_EQ(Config({}).out, "Settings file: " + settingsPath.string() +
                                  "\nPort: 80\nAliases:\n/~user/ -> \\www\\user\n");
    ASSERT_EQ(Config({"alias", "delete", "/~user/"}).code, 0);
    EXPECT_EQ(Config({}).out,
              "Settings file: " + settingsPath.string() + "\nPort: 80\nAliases:\n(none)\n");
}

// Each row starts with no file, runs its commands as separate runs and compares the final bytes.
// Aliases are saved as backslash paths between brackets, so /~user is stored as [\~user\].
TEST_F(ConfigCommand, ChangesAreSavedByTheSettingsDialogsRules) {
    struct Row {
        const char* name;
        std::vector<Args> runs;
        std::u16string file;
    };
    // add keeps duplicates, while set and delete touch only the first match. set finds an alias
    // whatever its slashes or case: given /docs it replaces /Docs, and the file then holds
    // [\docs\]. UTF-8 arguments are stored as the same characters.
    const Row rows[] = {
        {"port", {{"port", "8080"}}, u"port=8080;dir=[\\]/srv/first-run;"},
        {"port zero", {{"port", "0"}}, u"port=0;dir=[\\]/srv/first-run;"},
        {"largest port", {{"port", "65535"}}, u"port=65535;dir=[\\]/srv/first-run;"},
        {"add normalises the alias",
         {{"alias", "add", "/~user", "\\www\\user"}},
         kFirstRunSaved + u"dir=[\\~user\\]\\www\\user;"},
        {"add keeps duplicates",
         {{"alias", "delete", "/"}, {"alias", "add", "/a", "/x"}, {"alias", "add", "a/", "/y"}},
         u"port=80;dir=[\\a\\]/x;dir=[\\a\\]/y;"},
        {"set gives the root a new directory in its place",
         {{"alias", "add", "/docs", "/srv/docs"}, {"alias", "set", "/", "/srv/www"}},
         u"port=80;dir=[\\]/srv/www;dir=[\\docs\\]/srv/docs;"},
        {"set adds an alias that is missing",
         {{"alias", "delete", "/"}, {"alias", "set", "/new", "/srv/new"}},
         u"port=80;dir=[\\new\\]/srv/new;"},
        {"set finds the alias however it is spelt",
         {{"alias", "delete", "/"},
          {"alias", "add", "/docs", "/d1"},
          {"alias", "set", "docs/", "/d2"}},
         u"port=80;dir=[\\docs\\]/d2;"},
        {"set ignores case like path mapping",
         {{"alias", "delete", "/"},
          {"alias", "add", "/Docs", "/d1"},
          {"alias", "set", "/docs", "/d2"}},
         u"port=80;dir=[\\docs\\]/d2;"},
        {"set changes only the first of duplicates",
         {{"alias", "delete", "/"},
          {"alias", "add", "/a", "/x"},
          {"alias", "add", "/a", "/y"},
          {"alias", "set", "/a", "/z"}},
         u"port=80;dir=[\\a\\]/z;dir=[\\a\\]/y;"},
        {"delete removes only the first of duplicates",
         {{"alias", "add", "/a", "/x"}, {"alias", "add", "/a", "/y"}, {"alias", "delete", "\\a"}},
         kFirstRunSaved + u"dir=[\\a\\]/y;"},
        {"delete the only alias", {{"alias", "delete", "/"}}, u"port=80;"},
        {"non-ASCII text",
         {{"alias", "set", "/caf\xc3\xa9", "/srv/caf\xc3\xa9 \xe4\xb8\xad"}},
         kFirstRunSaved + u"dir=[\\caf\u00e9\\]/srv/caf\u00e9 \u4e2d;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removing the file makes each row start from the first-run settings.
        fs::remove(settingsPath);
        for (const Args& args : row.runs) {
            Result result = Config(args);
            EXPECT_EQ(result.code, 0) << result.err;
            // None of these folders exists: each warns, and nothing else is said.
            std::istringstream lines(result.err);
            for (std::string line; std::getline(lines, line);) {
                EXPECT_TRUE(line.starts_with("orvane config: warning: the directory ")) << line;
            }
        }
        EXPECT_EQ(FileNow(), SettingsFileBytes(row.file));
    }
}

// After a change, the command prints the same listing as a run without arguments, now showing the
// new root directory.
TEST_F(ConfigCommand, AfterAChangeShowsTheNewSettings) {
    Result result = Config({"alias", "set", "/", "/srv/www"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out,
              "Settings file: " + settingsPath.string() + "\nPort: 80\nAliases:\n/ -> /srv/www\n");
}

// Each row starts from a freshly written first-run file. A refusal must print nothing to out, name
// what was wrong, point to orvane config --help and leave the bytes as they were.
TEST_F(ConfigCommand, RefusesWhatItCannotDoAndLeavesTheFileAlone) {
    struct Row {
        const char* name;
        Args args;
        std::string mentions;  // the complaint names what was wrong
    };
    // Ports are read strictly: a leading space, a sign or trailing letters are refused, as is a
    // number too long for any integer. Aliases and directories may not be empty or hold "]", ";"
    // or "..". A 1000-character directory is refused with a message naming a 2000-byte limit.
    const Row rows[] = {
        {"port without a number", {"port"}, "one number"},
        {"port with two numbers", {"port", "80", "81"}, "one number"},
        {"port above the range", {"port", "65536"}, "\"65536\""},
        {"negative port", {"port", "-1"}, "\"-1\""},
        {"port that is no number", {"port", "abc"}, "0 to 65535"},
        {"port with trailing letters", {"port", "81x"}, "\"81x\""},
        {"empty port", {"port", ""}, "0 to 65535"},
        {"port with a space", {"port", " 80"}, "\" 80\""},
        {"port with a sign", {"port", "+80"}, "\"+80\""},
        {"port too long for any integer", {"port", "99999999999999999999999"}, "0 to 65535"},
        {"alias alone", {"alias"}, "alias add ALIAS DIR"},
        {"alias add without a directory", {"alias", "add", "/a"}, "alias add ALIAS DIR"},
        {"alias add with too much", {"alias", "add", "/a", "b", "c"}, "alias add ALIAS DIR"},
        {"unknown alias verb", {"alias", "move", "/a", "b"}, "alias set ALIAS DIR"},
        {"empty alias", {"alias", "add", "", "/srv"}, "not empty"},
        {"empty directory", {"alias", "set", "/a", ""}, "not empty"},
        {"bracket in the alias", {"alias", "add", "/a]b", "/srv"}, "\"/a]b\""},
        {"semicolon in the alias", {"alias", "add", "/a;b", "/srv"}, "\"/a;b\""},
        {"semicolon in the directory", {"alias", "set", "/a", "/srv;x"}, "\"/srv;x\""},
        {"bracket named", {"alias", "add", "/a]b", "/srv"}, "holds \"]\""},
        {"semicolon named", {"alias", "add", "/a;b", "/srv"}, "holds \";\""},
        {"dots in the alias", {"alias", "add", "/a/../b", "/srv"}, "\"..\""},
        {"dots inside a name", {"alias", "set", "/a..b", "/srv"}, "\"/a..b\""},
        {"delete without an alias", {"alias", "delete"}, "alias delete ALIAS"},
        {"delete of an alias that is not there", {"alias", "delete", "missing"}, "\"/missing/\""},
        {"more than the file can hold",
         {"alias", "add", "/a", std::string(1000, 'x')},
         "2000 bytes"},
        {"unknown command", {"frobnicate"}, "\"frobnicate\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(settingsPath);
        // Run without arguments, the command only lists, but the load writes the first-run file,
        // which becomes the baseline for comparison.
        Config({});  // the first-run file
        std::string before = FileNow();
        Result result = Config(row.args);
        EXPECT_EQ(result.code, kConfigRefused);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(row.mentions), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("orvane config --help"), std::string::npos) << result.err;
        EXPECT_EQ(FileNow(), before);
    }
}

// A directory in the file's place makes the save's rename fail. The settings in memory must then
// keep their old port and alias, both in aliases and in AliasSnapshot.
TEST_F(ConfigCommand, ASaveThatFailsSaysWhatAndWhereAndChangesNothing) {
    CServerSettings settings(Utf8ToWide(settingsPath.string()), kTestFirstRun);
    fs::remove(settingsPath);
    fs::create_directory(settingsPath);  // rename cannot replace it
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunConfigCommand({"port", "8080"}, settings, out, err), kConfigNotSaved);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("could not save " + settingsPath.string() + ": Is a directory"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("writable"), std::string::npos) << err.str();
    EXPECT_EQ(settings.port, 80);

    // The same settings object is reused, so this second failure also shows the first one left
    // nothing changed.
    EXPECT_EQ(RunConfigCommand({"alias", "set", "/", "/srv/www"}, settings, out, err),
              kConfigNotSaved);
    EXPECT_EQ(WideToUtf8(settings.aliases[0].directory), "/srv/first-run");
    EXPECT_EQ(WideToUtf8((*settings.AliasSnapshot())[0].directory), "/srv/first-run");
}

// The first change to a file that loaded with warnings keeps the old bytes and says where.
TEST_F(ConfigCommand, AChangeToADamagedFileKeepsItsOldBytesAndSaysWhere) {
    // colour=red makes the load warn, so the file counts as damaged, and the first save copies its
    // old bytes to settings.dat.damaged.
    const std::string damaged = SettingsFileBytes(u"port=81;colour=red;");
    dir.Write("settings.dat", damaged);
    testing::internal::CaptureStderr();  // the load's own warning
    Result result = Config({"port", "8080"});
    // The captured load warning is dropped; only the command's own err is compared.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.code, kConfigDone);
    const std::string kept = settingsPath.string() + ".damaged";
    EXPECT_EQ(result.err,
              "orvane config: the file was damaged; its old bytes are kept in " + kept + "\n");
    EXPECT_EQ(ReadFileBytes(kept), damaged);
    // The rewritten file holds only the port; the entry that caused the warning is not carried
    // over.
    EXPECT_EQ(FileNow(), SettingsFileBytes(u"port=8080;"));
}

// A folder that cannot be flushed after the rename: the new settings are in the file, which
// is what the command says, rather than that nothing was changed.
TEST_F(ConfigCommand, ASaveTheDiskDidNotConfirmSaysTheFileHoldsTheNewSettings) {
    dir.Write("settings.dat", SettingsFileBytes(u"port=81;"));
    // The save's second fsync is the folder's, after the rename.
    test::ProgramRun run = test::RunProgram(
        {"/usr/bin/strace", "-o", "/dev/null", "-e", "inject=fsync:error=EIO:when=2", ORVANE_BINARY,
         "--settings", settingsPath.string(), "config", "port", "8080"},
        {"ASAN_OPTIONS=detect_leaks=0"});  // LeakSanitizer cannot run under strace
    // Where ptrace is not allowed, strace cannot attach, and the test is skipped instead of
    // failing.
    if (run.output.find("ptrace") != std::string::npos) GTEST_SKIP() << run.output;
    // The exit code is kConfigNotSaved even though the bytes did change, because the disk never
    // confirmed the save.
    EXPECT_EQ(run.exitCode, kConfigNotSaved) << run.output;
    EXPECT_NE(run.output.find("orvane config: the new settings are in " + settingsPath.string() +
                              ", but the disk did not confirm them (Input/output error)"),
              std::string::npos)
        << run.output;
    // The message must not claim that nothing was changed, since the file already holds port 8080.
    EXPECT_EQ(run.output.find("Nothing was changed"), std::string::npos) << run.output;
    EXPECT_EQ(FileNow(), SettingsFileBytes(u"port=8080;"));
}

// The server may start in any folder, so a relative directory is stored as seen from the
// folder `orvane config` runs in, and the user is told; a missing folder is stored with a
// warning, since a drive may simply not be mounted yet.
TEST_F(ConfigCommand, DirectoriesAreStoredAbsoluteAndMissingOnesWarn) {
    // The test runs inside the temporary folder, so relative names resolve there.
    fs::create_directory(dir / "www");
    fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    struct Row {
        const char* name;
        std::string typed;
        std::string stored;
        bool toldStored;
        bool warned;
    };
    const std::string here = dir.Path().string();
    // A relative name is made absolute and normalised, so ./www/../www becomes here/www, and the
    // output says what it was stored as. An absolute name is stored unchanged, without that note.
    // A missing folder gives exactly one warning line, and the alias is still saved.
    const Row rows[] = {
        {"relative and there", "www", here + "/www", true, false},
        {"relative with dots", "./www/../www", here + "/www", true, false},
        {"relative and missing", "missing/sub", here + "/missing/sub", true, true},
        {"absolute and there", here + "/www", here + "/www", false, false},
        {"absolute and missing", here + "/gone", here + "/gone", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(settingsPath);
        Result result = Config({"alias", "set", "/", row.typed});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(FileNow(), SettingsFileBytes("port=80;dir=[\\]" + row.stored + ";"));
        EXPECT_NE(result.out.find("/ -> " + row.stored + "\n"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("\"" + row.typed + "\" was stored as \"" + row.stored + "\"") !=
                      std::string::npos,
                  row.toldStored)
            << result.out;
        EXPECT_EQ(result.err, row.warned
                                  ? "orvane config: warning: the directory \"" + row.stored +
                                        "\" does not exist; the alias is stored all the same\n"
                                  : "");
    }
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(before);
}

// A file that exists but cannot be read is never replaced, whoever runs the command.
TEST_F(ConfigCommand, AnUnreadableFileIsLeftAloneAndTheCommandFails) {
    // Full permissions on the folder let the other user reach it; only the file itself is locked.
    fs::permissions(dir.Path(), fs::perms::all);
    const std::string bytes = SettingsFileBytes(u"port=8080;dir=[\\docs\\]/srv/docs;");
    dir.Write("settings.dat", bytes);
    // For root, mode 0600 keeps the file from the other user; for anyone else, mode 0 keeps it
    // even from its owner.
    chmod(settingsPath.c_str(), geteuid() == 0 ? 0600 : 0);
    // The lambda's return value says which check failed: 1 for the exit code, 2 for the save
    // message, 3 for the read warning, 4 for unexpected output.
    int outcome = test::RunAsAnotherUser([&] {
        testing::internal::CaptureStderr();
        Result result = Config({"alias", "add", "/new", "/srv/new"});
        testing::internal::GetCapturedStderr();
        if (result.code != kConfigNotSaved) return 1;
        if (result.err.find("could not save " + settingsPath.string() + ": Permission denied") ==
            std::string::npos) {
            return 2;
        }
        if (result.err.find("could not be read") == std::string::npos) return 3;
        return result.out.empty() ? 0 : 4;
    });
    EXPECT_EQ(outcome, 0);
    // The mode is restored so the final comparison can read the file and the temporary folder can
    // remove it.
    chmod(settingsPath.c_str(), 0600);
    EXPECT_EQ(FileNow(), bytes);
}

// A folder holding private files is stored only when the command says --yes.
TEST_F(ConfigCommand, AFolderWithPrivateFilesIsRefusedUnlessYesIsGiven) {
    // An empty .ssh folder inside the shared folder is enough for the command to refuse it.
    fs::create_directories(dir / "share" / ".ssh");
    const std::string folder = (dir / "share").string();
    Config({"port", "8080"});
    // Both set and add refuse such a folder, leave the file as it was and suggest the --yes form.
    for (const char* verb : {"set", "add"}) {
        SCOPED_TRACE(verb);
        const std::string before = FileNow();
        Result refused = Config({"alias", verb, "/", folder});
        EXPECT_EQ(refused.code, kConfigRefused);
        // rfind at position 0 checks that err starts with the message.
        EXPECT_EQ(refused.err.rfind("orvane config: " + folder + "/.ssh holds private keys", 0), 0u)
            << refused.err;
        EXPECT_NE(refused.err.find("add --yes"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(FileNow(), before);
    }

    // --yes may stand after the verb. The folder is then stored, and the notice about private keys
    // still appears, as a warning.
    Result stored = Config({"alias", "set", "--yes", "/", folder});
    EXPECT_EQ(stored.code, kConfigDone);
    EXPECT_NE(stored.err.find("warning: " + folder + "/.ssh holds private keys"), std::string::npos)
        << stored.err;
    EXPECT_EQ(FileNow(), SettingsFileBytes(Utf8ToWide("port=8080;dir=[\\]" + folder + ";")));

    // An ordinary folder needs no --yes.
    fs::create_directories(dir / "plain");
    // A folder without private files is stored without --yes and without any warning.
    Result plain = Config({"alias", "add", "/plain", (dir / "plain").string()});
    EXPECT_EQ(plain.code, kConfigDone) << plain.err;
    EXPECT_EQ(plain.err, "");
}

TEST_F(ConfigCommand, HelpDescribesEveryCommandAndChangesNothing) {
    // The comma operator first runs Config({}) to write the first-run file, then reads its bytes
    // as the baseline.
    std::string before = (Config({}), FileNow());
    // All three spellings must print the same usage on out, exit with 0 and leave the file as it
    // was.
    for (const char* flag : {"--help", "-h", "help"}) {
        SCOPED_TRACE(flag);
        Result result = Config({flag});
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind("Usage: orvane config", 0), 0u);
        for (const char* command :
             {"port N", "alias add ALIAS DIR", "alias set ALIAS DIR", "alias delete ALIAS"}) {
            EXPECT_NE(result.out.find(command), std::string::npos) << command;
        }
        EXPECT_EQ(FileNow(), before);
    }
}

}  // namespace
}  // namespace orvane
