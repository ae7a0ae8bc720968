/*
 * Drives CServerSettings through its settings.dat file: first-run creation, loading, warnings on
 * standard error, saving, and the published alias snapshot. Where the default file goes is checked
 * with a separate probe program. The file holds "key=value;" entries at two bytes per UTF-16
 * character, closed by a NUL, built in expectations by SettingsFileBytes, so a reported byte
 * offset is twice the character index. Most cases construct settings from a path and
 * kTestFirstRun, change the port or aliases, call Save, and compare bytes, folder listing, mode
 * and owner; permission cases run part of their work as another user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "settings/CServerSettings.h"
#include "settings/SettingsFile.h"
#include "support/AsAnotherUser.h"
#include "support/SettingsBytes.h"
#include "support/TempDir.h"

namespace orvane {
namespace {

using test::ReadFileBytes;
using test::TempDir;
namespace fs = std::filesystem;

using test::Aliases;
using test::kTestFirstRun;
using test::Listed;
using test::SettingsFileBytes;

// The constructor is given the path as UTF-16, converted from the filesystem's narrow string.
std::u16string WidePath(const fs::path& path) {
    return Utf8ToWide(path.string());
}

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The one alias that kTestFirstRun yields. Aliases are listed as alias and directory in UTF-8, and
// the root shows as a single backslash.
const Aliases kFirstRunAliases = {{"\\", "/srv/first-run"}};

// Checks port 80, the single root alias with default document index.html, and that the snapshot
// already holds that alias right after construction, before any explicit publish.
void ExpectFirstRunDefaults(const CServerSettings& settings) {
    EXPECT_EQ(settings.port, 80);
    EXPECT_EQ(Listed(settings.aliases), kFirstRunAliases);
    ASSERT_EQ(settings.aliases.GetSize(), 1);
    EXPECT_EQ(WideToUtf8(settings.aliases[0].defaultDocument), "index.html");
    EXPECT_EQ(Listed(*settings.AliasSnapshot()), kFirstRunAliases);
}

TEST(FirstRun, CreatesExactlyTheDefaultFileAndHoldsTheDefaults) {
    TempDir dir;
    CServerSettings settings(WidePath(dir / "settings.dat"), kTestFirstRun);

    std::string bytes = ReadFileBytes(dir / "settings.dat");
    // 62 bytes: the 30 characters of the text at two bytes each, plus a two-byte closing NUL.
    EXPECT_EQ(bytes.size(), 62u);
    EXPECT_EQ(bytes, SettingsFileBytes(u"port=80;dir=[/]/srv/first-run;"));
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"settings.dat"});
    ExpectFirstRunDefaults(settings);
    EXPECT_EQ(settings.useBindAddress, 0);
    EXPECT_EQ(settings.requestTimeoutMs, 10000);
    EXPECT_EQ(WideToUtf8(settings.serverName), "Orvane");
}

TEST(FirstRun, SavingAtOnceWritesTheRootAsABackslash) {
    TempDir dir;
    CServerSettings settings(WidePath(dir / "settings.dat"), kTestFirstRun);
    // Saving writes the root alias, created as "[/]", in its stored backslash form "[\\]".
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadFileBytes(dir / "settings.dat"),
              SettingsFileBytes(u"port=80;dir=[\\]/srv/first-run;"));
}

// The parent folder does not exist, so the load cannot create the file and keeps the defaults;
// Save then fails too and leaves errno at ENOENT.
TEST(FirstRun, DefaultsHoldWhenTheFileCannotBeCreated) {
    TempDir dir;
    fs::path path = dir / "missing-folder/settings.dat";
    CServerSettings settings(WidePath(path), kTestFirstRun);
    ExpectFirstRunDefaults(settings);
    EXPECT_FALSE(fs::exists(path));

    errno = 0;
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(errno, ENOENT);
}

TEST(Load, ReadsWhatTheFileHolds) {
    struct Row {
        const char* name;
        std::string bytes;
        uint16_t port;
        Aliases aliases;
    };
    // SettingsFileBytes(u"port=81;") is 18 bytes, NUL included. Padding it to 1990 and appending
    // the 26-byte dir entry places that entry from byte 1990 to byte 2016.
    std::string longFile = SettingsFileBytes(u"port=81;");
    longFile.resize(1990, 'x');  // 'x' bytes pair up into one odd character, no ';'
    longFile += SettingsFileBytes(u"dir=[/late]x;");
    // Aliases read back with backslashes and a trailing backslash, so "[/docs]" lists as
    // "\\docs\\", while the bare root stays "\\". Entries keep their file order, and a port entry
    // replaces the first-run 80 wherever it appears.
    const Row rows[] = {
        {"port only", SettingsFileBytes(u"port=8080;"), 8080, {}},
        {"empty file keeps the first-run port and adds nothing", "", 80, {}},
        {"no port entry keeps 80",
         SettingsFileBytes(u"dir=[/docs]/srv/docs;"),
         80,
         {{"\\docs\\", "/srv/docs"}}},
        {"aliases in file order",
         SettingsFileBytes(u"dir=[/b]2;port=90;dir=[/a]1;"),
         90,
         {{"\\b\\", "2"}, {"\\a\\", "1"}}},
        {"text after the NUL is ignored",
         SettingsFileBytes(u"port=82;") + SettingsFileBytes(u"dir=[/hidden]x;"),
         82,
         {}},
        {"an entry past 2000 bytes is lost", longFile, 81, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::path path = dir.Write("settings.dat", row.bytes);
        CServerSettings settings(WidePath(path), kTestFirstRun);
        EXPECT_EQ(settings.port, row.port);
        EXPECT_EQ(Listed(settings.aliases), row.aliases);
        EXPECT_EQ(Listed(*settings.AliasSnapshot()), row.aliases);
        EXPECT_EQ(ReadFileBytes(path), row.bytes) << "loading must not rewrite the file";
    }
}

TEST(Load, EveryPrefixOfAValidFileLoadsTheEntriesItHoldsWhole) {
    // Two aliases, one with a non-ASCII é, so the prefixes also stop between the two bytes of a
    // character.
    const std::u16string text = u"port=8081;dir=[\\]/srv/www;dir=[\\caf\u00e9\\]/srv/caf\u00e9;";
    const std::string full = SettingsFileBytes(text);
    const Aliases all = {{"\\", "/srv/www"}, {"\\caf\xc3\xa9\\", "/srv/caf\xc3\xa9"}};
    TempDir dir;
    fs::path path = dir / "settings.dat";
    for (size_t length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        dir.Write("settings.dat", full.substr(0, length));
        CServerSettings settings(WidePath(path), kTestFirstRun);

        // An entry counts once its ';' is among the characters read.
        size_t chars = length / 2;
        size_t wholeEntries = 0;
        // Counting ';' in the first length / 2 characters: for example, 21 bytes give 10
        // characters, "port=8081;", one whole entry, so port 8081 and no aliases. The first entry
        // is the port and each later one is an alias.
        for (size_t i = 0; i < std::min(chars, text.size()); ++i) wholeEntries += text[i] == u';';
        EXPECT_EQ(settings.port, wholeEntries >= 1 ? 8081 : 80);
        size_t aliasCount = wholeEntries >= 1 ? wholeEntries - 1 : 0;
        EXPECT_EQ(Listed(settings.aliases), Aliases(all.begin(), all.begin() + aliasCount));
        EXPECT_EQ(ReadFileBytes(path), full.substr(0, length));
    }
}

TEST(Load, SomethingOtherThanAFileInItsPlaceGivesTheDefaultsAndIsLeftAlone) {
    struct Row {
        const char* name;
        void (*make)(const fs::path&);
    };
    // Each row puts a non-regular entry at the path: a folder, a FIFO (whose plain read-only open
    // waits for a writer), and a dangling link. The load must fall back to the defaults without
    // creating anything.
    const Row rows[] = {
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }},
        {"a FIFO without a writer", [](const fs::path& path) { mkfifo(path.c_str(), 0644); }},
        {"a link to nothing", [](const fs::path& path) { fs::create_symlink("nowhere", path); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::path path = dir / "settings.dat";
        row.make(path);
        auto before = fs::symlink_status(path).type();
        CServerSettings settings(WidePath(path), kTestFirstRun);
        ExpectFirstRunDefaults(settings);
        EXPECT_EQ(fs::symlink_status(path).type(), before);
        // The link's target "nowhere" must not be created by the load or by the first-run write.
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
    }
}

// A file that exists but cannot be read may hold settings nobody has seen: the defaults are
// used, the load says so, and no save may replace the file.
TEST(Load, AnUnreadableFileIsNeverReplaced) {
    TempDir dir;
    // The folder is opened to everyone so the other user can reach the file; only the file's own
    // bits deny reading.
    fs::permissions(dir.Path(), fs::perms::all);
    std::string bytes = SettingsFileBytes(u"port=8080;dir=[\\]/srv/www;");
    fs::path path = dir.Write("settings.dat", bytes);
    chmod(path.c_str(), 0600);  // root's alone when the tests run as root, or nobody's
    if (geteuid() != 0) chmod(path.c_str(), 0);

    int outcome = test::RunAsAnotherUser([&] {
        testing::internal::CaptureStderr();
        CServerSettings settings(WidePath(path), kTestFirstRun);
        std::string said = testing::internal::GetCapturedStderr();
        // Distinct return codes tell which expectation failed: 1 the defaults, 2 the recorded
        // failure, 3 the message, 4 and 5 the refused saves.
        if (settings.port != 80 || settings.aliases.GetSize() != 1) return 1;
        if (settings.loadFailure != std::errc::permission_denied) return 2;
        if (said != "orvane: " + path.string() +
                        ": the file cannot be read (Permission denied); the defaults are in use, "
                        "and no change is saved until it can be read\n") {
            return 3;
        }
        settings.aliases.Add(MakeAliasEntry(u"/new", u"/srv/new"));
        errno = 0;
        if (settings.Save() || errno != EACCES) return 4;
        if (settings.Save()) return 5;  // every save, not only the first
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    // Read access is restored so this process can confirm that the bytes were never replaced.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadFileBytes(path), bytes);
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"settings.dat"});
}

TEST(Load, SomethingOtherThanAFileInItsPlaceIsNeverReplacedEither) {
    TempDir dir;
    fs::path path = dir / "settings.dat";
    fs::create_directory(path);
    testing::internal::CaptureStderr();
    CServerSettings settings(WidePath(path), kTestFirstRun);
    std::string said = testing::internal::GetCapturedStderr();
    // A folder in the file's place is recorded as EISDIR and, like the unreadable file, blocks
    // Save.
    EXPECT_EQ(settings.loadFailure, std::errc::is_a_directory);
    EXPECT_NE(said.find("the file cannot be read (Is a directory)"), std::string::npos) << said;
    EXPECT_FALSE(settings.Save());
    EXPECT_TRUE(fs::is_directory(path));
}

// A damaged file still loads as far as it can; what was skipped is told once, with where.
TEST(Load, ADamagedFileIsReportedOnceOnStandardError) {
    TempDir dir;
    fs::path path = dir.Write(
        "settings.dat", SettingsFileBytes(u"port=81x;Port=82;dir=[\\]/srv/www;dir=[\\a\\]/cut"));
    testing::internal::CaptureStderr();
    CServerSettings settings(WidePath(path), kTestFirstRun);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.port, 81);
    EXPECT_EQ(Listed(settings.aliases), (Aliases{{"\\", "/srv/www"}}));
    std::string where = "orvane: " + path.string() + ": ";
    EXPECT_EQ(said,
              where +
                  "byte 0: the port \"81x\" is not a number from 0 to 65535; it was read as 81\n" +
                  where + "byte 18: the unknown key \"Port\" was ignored\n" + where +
                  "byte 66: the text \"dir=[\\a\\]/cut\" has no closing \";\" and was ignored\n");

    // A sound file says nothing.
    fs::path sound = dir.Write("sound.dat", SettingsFileBytes(u"port=8080;dir=[\\]/srv/www;"));
    testing::internal::CaptureStderr();
    CServerSettings soundSettings(WidePath(sound));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The writer always ends the file with a NUL. An empty file, or one that ends where an entry
// ends but without that NUL, was cut short: its entries look whole, but some may be lost.
TEST(Load, AnEmptyFileOrOneCutAtTheEndOfAnEntryIsReported) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string said;  // after "orvane: PATH: "; empty when nothing is said
    };
    const std::string whole = SettingsFileBytes(u"port=8080;dir=[\\]/srv/www;");
    const std::string cut =
        "the file ends without the NUL that closes it; it may have been cut short";
    // whole is 26 characters, 52 bytes, plus a two-byte NUL. 20 bytes end after "port=8080;", 52
    // bytes end after the last entry, and 53 bytes cut the NUL in half yet are reported at the
    // same byte 52. 30 bytes end in "dir=[", which is reported as unclosed text rather than as a
    // cut file.
    const Row rows[] = {
        {"empty", "", "byte 0: the file is empty; it may have been cut short"},
        {"cut after the first entry", whole.substr(0, 20), "byte 20: " + cut},
        {"cut after the last entry", whole.substr(0, whole.size() - 2), "byte 52: " + cut},
        {"cut inside the NUL", whole.substr(0, whole.size() - 1), "byte 52: " + cut},
        {"whole", whole, ""},
        {"cut inside an entry: told once, as a text without its \";\"", whole.substr(0, 30),
         "byte 20: the text \"dir=[\" has no closing \";\" and was ignored"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::path path = dir.Write("settings.dat", row.bytes);
        testing::internal::CaptureStderr();
        CServerSettings settings(WidePath(path));
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said,
                  row.said.empty() ? "" : "orvane: " + path.string() + ": " + row.said + "\n");
        EXPECT_EQ(ReadFileBytes(path), row.bytes) << "loading must not rewrite the file";
    }
}

TEST(Save, WritesTheFileAndReadsBackTheSame) {
    TempDir dir;
    fs::path path = dir / "settings.dat";
    {
        CServerSettings settings(WidePath(path), kTestFirstRun);
        // 65535 is the highest port, and the two aliases cover non-ASCII text, including a CJK
        // character, and the root.
        settings.port = 65535;
        settings.aliases.SetSize(0);
        settings.aliases.Add(MakeAliasEntry(u"/caf\u00e9", u"/srv/caf\u00e9 \u4e2d"));
        settings.aliases.Add(MakeAliasEntry(u"/", u"/srv/www"));
        ASSERT_TRUE(settings.Save());
    }
    // The aliases come out in table order, with "/" written as "\\" and the non-root alias given a
    // trailing backslash.
    EXPECT_EQ(ReadFileBytes(path),
              SettingsFileBytes(
                  u"port=65535;dir=[\\caf\u00e9\\]/srv/caf\u00e9 \u4e2d;dir=[\\]/srv/www;"));
    CServerSettings reread(WidePath(path));
    EXPECT_EQ(reread.port, 65535);
    EXPECT_EQ(Listed(reread.aliases),
              (Aliases{{"\\caf\xc3\xa9\\", "/srv/caf\xc3\xa9 \xe4\xb8\xad"}, {"\\", "/srv/www"}}));
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"settings.dat"});
}

TEST(Save, KeepsThePermissionBitsOfTheFile) {
    // 0755 carries execute bits and 0604 gives others more than the group; each mode must come
    // back unchanged after the save.
    for (mode_t mode : {0600, 0640, 0604, 0660, 0755}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        fs::path path = dir.Write("settings.dat", SettingsFileBytes(u"port=80;"));
        chmod(path.c_str(), mode);
        CServerSettings settings(WidePath(path), kTestFirstRun);
        settings.port = 81;
        ASSERT_TRUE(settings.Save());
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        EXPECT_EQ(ReadFileBytes(path), SettingsFileBytes(u"port=81;"));
    }
}

// A folder that does not let this user create a file beside settings.dat, while the file
// itself may be written: the file is written in place, keeping its owner and bits.
TEST(Save, WritesInPlaceWhereTheFolderRefusesANewFile) {
    TempDir dir;
    fs::path path = dir.Write("settings.dat", SettingsFileBytes(u"port=80;"));
    // 0666 lets the other user write the file itself, while the folder's mode, set next, keeps
    // that user from creating a new name there.
    chmod(path.c_str(), 0666);
    // Root's folder, open to all but writable by root alone; or this user's, read-only.
    chmod(dir.Path().c_str(), geteuid() == 0 ? 0755 : 0555);
    int outcome = test::RunAsAnotherUser([&] {
        CServerSettings settings(WidePath(path), kTestFirstRun);
        settings.port = 8081;
        return settings.Save() ? 0 : errno;
    });
    // The folder is made writable again after the body has run.
    chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(outcome, 0) << std::strerror(outcome);
    EXPECT_EQ(ReadFileBytes(path), SettingsFileBytes(u"port=8081;"));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    // The owner is still this process's user, not the user who saved, so the file was written
    // where it is rather than replaced by a new one.
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"settings.dat"});
}

// A save by someone who may write the file but not own it leaves it with its owner.
TEST(Save, KeepsTheOwnerAndGroupOfTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "making a file someone else owns needs root";
    struct Row {
        const char* name;
        uid_t owner;
        gid_t group;
        bool asAnotherUser;
    };
    // Mode 0666 lets the saver write a file it does not own. The folder is open, so a replacement
    // file could be made there, yet owner, group and mode must still match the original
    // afterwards.
    const Row rows[] = {
        {"another user saves root's file", 0, 0, true},
        {"another user saves a file of root's group", test::kOtherUser, 0, true},
        {"root saves another user's file", test::kOtherUser, test::kOtherGroup, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::permissions(dir.Path(), fs::perms::all);  // anyone may create a file beside it
        fs::path path = dir.Write("settings.dat", SettingsFileBytes(u"port=80;"));
        ASSERT_EQ(chown(path.c_str(), row.owner, row.group), 0);
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        auto save = [&] {
            CServerSettings settings(WidePath(path), kTestFirstRun);
            settings.port = 8082;
            return settings.Save() ? 0 : errno;
        };
        // The first two rows save as the other user in a child; the last saves directly as root.
        EXPECT_EQ(row.asAnotherUser ? test::RunAsAnotherUser(save) : save(), 0);
        EXPECT_EQ(ReadFileBytes(path), SettingsFileBytes(u"port=8082;"));
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, row.owner);
        EXPECT_EQ(status.st_gid, row.group);
        EXPECT_EQ(status.st_mode & 07777, 0666u);
        EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"settings.dat"});
    }
}

TEST(Save, FailsAndReportsWhenAFolderHasTakenTheFilesPlace) {
    TempDir dir;
    fs::path path = dir / "settings.dat";
    CServerSettings settings(WidePath(path), kTestFirstRun);
    // The file is swapped for a folder after a load that had nothing to report, so the failure
    // only shows at Save.
    fs::remove(path);
    fs::create_directory(path);
    errno = 0;
    EXPECT_FALSE(settings.Save());
    EXPECT_NE(errno, 0);
    EXPECT_TRUE(fs::is_directory(path));
    // Only the folder remains; the failed save leaves no temporary file.
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"settings.dat"});
}

// A settings.dat kept as a link to a file elsewhere (a dotfile manager's) stays a link.
TEST(Save, ASettingsFileThatIsASymbolicLinkStaysOne) {
    TempDir dir;
    dir.Write("dotfiles/orvane.dat", SettingsFileBytes(u"port=81;"));
    fs::create_directory(dir / "config");
    // A relative link across two folders. The save must write through to dotfiles/orvane.dat and
    // keep the link with its original target text.
    fs::create_symlink("../dotfiles/orvane.dat", dir / "config" / "settings.dat");
    CServerSettings settings(WidePath(dir / "config" / "settings.dat"));
    ASSERT_EQ(settings.port, 81);

    settings.port = 8080;
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(fs::read_symlink(dir / "config" / "settings.dat"), "../dotfiles/orvane.dat");
    EXPECT_EQ(ReadFileBytes(dir / "dotfiles" / "orvane.dat"), SettingsFileBytes(u"port=8080;"));
    EXPECT_EQ(FilesIn(dir / "config"), std::set<std::string>{"settings.dat"});
    EXPECT_EQ(FilesIn(dir / "dotfiles"), std::set<std::string>{"orvane.dat"});
}

// A file that loaded with warnings may hold what nobody has seen yet: the first save over
// it keeps its old bytes beside it and says where; later saves have nothing more to keep.
TEST(Save, OverAFileThatLoadedWithWarningsKeepsItsOldBytesBesideItOnce) {
    struct Row {
        const char* name;
        std::string bytes;
        bool warned;
    };
    // The first three rows warn on load: an unknown key, an empty file, and 16 bytes that stop
    // after "port=81;" without its NUL. The sound file warns of nothing.
    const Row rows[] = {
        {"unknown key", SettingsFileBytes(u"port=81;colour=red;"), true},
        {"empty", "", true},
        {"cut at the end of an entry", SettingsFileBytes(u"port=81;").substr(0, 16), true},
        {"sound", SettingsFileBytes(u"port=81;"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::path path = dir.Write("settings.dat", row.bytes);
        // The old bytes are expected beside the file, under the same name plus ".damaged".
        const std::string kept = path.string() + ".damaged";
        testing::internal::CaptureStderr();
        CServerSettings settings(WidePath(path));
        EXPECT_EQ(testing::internal::GetCapturedStderr().empty(), !row.warned);

        settings.port = 8080;
        CServerSettings::SaveResult first = settings.Save();
        ASSERT_TRUE(first) << first.error.message();
        EXPECT_EQ(ReadFileBytes(path), SettingsFileBytes(u"port=8080;"));
        if (row.warned) {
            EXPECT_EQ(first.keptDamagedFile, kept);
            EXPECT_EQ(ReadFileBytes(kept), row.bytes);
            EXPECT_EQ(FilesIn(dir.Path()),
                      (std::set<std::string>{"settings.dat", "settings.dat.damaged"}));
            // Removed, so the second save's listing shows whether it keeps another copy.
            fs::remove(kept);
        } else {
            EXPECT_EQ(first.keptDamagedFile, "");
        }

        settings.port = 8081;
        CServerSettings::SaveResult second = settings.Save();
        ASSERT_TRUE(second);
        // The second save must report no kept path and leave no .damaged file, even for the rows
        // that warned.
        EXPECT_EQ(second.keptDamagedFile, "");
        EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"settings.dat"});
    }
}

TEST(Save, RecreatesAFileDeletedSinceTheLoad) {
    TempDir dir;
    fs::path path = dir / "settings.dat";
    CServerSettings settings(WidePath(path), kTestFirstRun);
    // The file is removed after the load. Save must create it again, and an empty alias table
    // gives only the port entry.
    fs::remove(path);
    settings.port = 8080;
    settings.aliases.SetSize(0);
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadFileBytes(path), SettingsFileBytes(u"port=8080;"));
}

TEST(AliasSnapshot, ChangesOnlyWhenPublishedAndHeldSnapshotsStayAsTheyWere) {
    TempDir dir;
    CServerSettings settings(WidePath(dir / "settings.dat"), kTestFirstRun);
    // A snapshot held across later changes; PublishAliases must not alter what it holds.
    std::shared_ptr<const CAliasTable> atLoad = settings.AliasSnapshot();

    settings.aliases.Add(MakeAliasEntry(u"/docs", u"/srv/docs"));
    settings.aliases[0].SetDirectory(u"/srv/www");
    // Edits to aliases, even to an existing entry, stay invisible to AliasSnapshot until they are
    // published.
    EXPECT_EQ(Listed(*settings.AliasSnapshot()), kFirstRunAliases);

    settings.PublishAliases();
    const Aliases published = {{"\\", "/srv/www"}, {"\\docs\\", "/srv/docs"}};
    EXPECT_EQ(Listed(*settings.AliasSnapshot()), published);
    EXPECT_EQ(Listed(*atLoad), kFirstRunAliases);

    settings.aliases.RemoveAt(0);
    // Changes made after publishing wait for the next PublishAliases.
    EXPECT_EQ(Listed(*settings.AliasSnapshot()), published);
}

// What a first run of a copy of the program in `folder` writes beside itself, for the port
// it reported in `probeOut`.
std::string FirstRunFileBeside(const fs::path& folder, const std::string& probeOut) {
    // The probe prints the chosen port on a line of its own. The expected file uses that port,
    // with the folder's public_html as the root alias in the first-run "[/]" form.
    std::smatch port;
    EXPECT_TRUE(std::regex_search(probeOut, port, std::regex("\nport=(\\d+)\n"))) << probeOut;
    return SettingsFileBytes(
        Utf8ToWide("port=" + port[1].str() + ";dir=[/]" + (folder / "public_html").string() + ";"));
}

// Runs a copy of the probe as `folder`/orvane and returns what it printed.
std::string LoadWithProbeIn(const fs::path& folder) {
    // SETTINGS_PROBE is the probe program's path; copying it in makes this folder the place beside
    // the executable.
    fs::copy_file(SETTINGS_PROBE, folder / "orvane");
    // Single quotes keep spaces and other characters in the path as one shell word.
    std::string command = "'" + (folder / "orvane").string() + "' load";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, count);
    // A nonzero exit status from the probe fails the test.
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}

TEST(DefaultLocation, IsBesideTheExecutableHoweverLongOrNonAsciiItsFolder) {
    TempDir dir;
    fs::path folder = dir.Path();
    // Three 100-character folder levels plus a non-ASCII name push the path past 300 bytes.
    for (int level = 0; level < 3; ++level)
        folder /= std::string(100, static_cast<char>('a' + level));
    folder /= "caf\xc3\xa9 folder";
    fs::create_directories(folder);
    ASSERT_GT(folder.string().size(), 300u);

    std::string out = LoadWithProbeIn(folder);
    EXPECT_NE(out.find("path=" + (folder / "settings.dat").string() + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(ReadFileBytes(folder / "settings.dat"), FirstRunFileBeside(folder, out));
}

TEST(DefaultLocation, AFolderNameThatIsNotUtf8IsKeptByteForByte) {
    TempDir dir;
    const fs::path folder = dir / "caf\xe9";  // Latin-1, not UTF-8
    fs::create_directories(folder);

    std::string out = LoadWithProbeIn(folder);
    EXPECT_NE(out.find("path=" + (folder / "settings.dat").string() + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(ReadFileBytes(folder / "settings.dat"), FirstRunFileBeside(folder, out));

    // This process then loads and saves through the narrow path, and the new port must survive a
    // reload.
    CServerSettings settings{(folder / "settings.dat").string()};
    settings.port = 18105;
    ASSERT_TRUE(settings.Save()) << std::strerror(errno);
    EXPECT_EQ(CServerSettings{(folder / "settings.dat").string()}.port, 18105);
    // The TempDir still holds only the Latin-1 folder, so no second folder with a re-encoded name
    // was made.
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"caf\xe9"});
}

}  // namespace
}  // namespace orvane
