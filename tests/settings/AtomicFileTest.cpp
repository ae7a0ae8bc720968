/*
 * Exercises ReplaceFileDurably and CreateFileDurably against real files, in a fresh TempDir for
 * each case. Each case checks the bytes read back and, through FilesIn, that the folder ends with
 * exactly the expected names, so no temporary file from a save may remain after success or
 * failure. Replacement cases cover content sizes, permission bits, error codes for bad paths,
 * chains and loops of symbolic links, and removal of save files left by processes that are gone.
 * Creation cases cover entries already in place and concurrent creators.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/AtomicFile.h"
#include "support/TempDir.h"

namespace orvane {
namespace {

using test::ReadFileBytes;
using test::TempDir;
namespace fs = std::filesystem;

// Returns top-level names only, in a set, so the directory iterator's order does not matter;
// anything inside a subfolder is not listed.
std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits. A failed stat
// leaves the zeroed status, so the result is then 0.
mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(ReplaceFileDurably, ReplacesOrCreatesTheWholeFile) {
    struct Row {
        const char* name;
        const char* before;  // null: no file yet
        std::string after;
    };
    // The rows grow and shrink an existing file, write an empty result, write a NUL and a 0xff
    // byte (hence the explicit length 3, since a C string would stop at the first NUL), and write
    // 1 MiB.
    const Row rows[] = {
        {"no file yet", nullptr, "new"},
        {"longer than before", "old", "a longer new content"},
        {"shorter than before", "a longer old content", "new"},
        {"empty", "old", ""},
        {"binary", "old", std::string("\0\xff\0", 3)},
        {"large", "old", std::string(1 << 20, 'z')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::path path = dir / "file";
        if (row.before) dir.Write("file", row.before);
        EXPECT_FALSE(ReplaceFileDurably(path.string(), row.after).error);
        EXPECT_EQ(ReadFileBytes(path), row.after);
        // Only the target may remain, so any temporary file used for the replacement was renamed
        // into place or removed.
        EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"file"});
    }
}

TEST(ReplaceFileDurably, KeepsThePermissionBits) {
    // Each mode, including the read-only 0444, must come back exactly as set before the
    // replacement.
    for (mode_t mode : {0600, 0644, 0640, 0444, 0700}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        fs::path path = dir.Write("file", "old");
        chmod(path.c_str(), mode);
        EXPECT_FALSE(ReplaceFileDurably(path.string(), "new").error);
        EXPECT_EQ(ModeOf(path), mode);
    }
}

TEST(ReplaceFileDurably, FailsWithoutLeavingAnythingBehind) {
    struct Row {
        const char* name;
        const char* target;  // inside the temporary folder
        std::errc error;
    };
    // Each target fails differently: a missing parent gives ENOENT, a folder at the target gives
    // EISDIR, and a regular file used as a parent gives ENOTDIR.
    const Row rows[] = {
        {"missing folder", "missing/file", std::errc::no_such_file_or_directory},
        {"a folder in the file's place", "folder", std::errc::is_a_directory},
        {"a file in the folder's place", "plain/file", std::errc::not_a_directory},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::create_directory(dir / "folder");
        dir.Write("plain", "kept");
        std::error_code error = ReplaceFileDurably((dir / row.target).string(), "new").error;
        EXPECT_EQ(error, std::make_error_code(row.error));
        // Only the folder and the plain file made beforehand may remain, the folder must stay
        // empty and the plain file must keep its bytes, so a failed save leaves no partial or
        // temporary file anywhere.
        EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"folder", "plain"}));
        EXPECT_TRUE(fs::is_empty(dir / "folder"));
        EXPECT_EQ(ReadFileBytes(dir / "plain"), "kept");
    }
}

// Editors and dotfile managers keep settings.dat as a link to a file elsewhere: the link
// stays, and the file at the end of the chain takes the new bytes.
TEST(ReplaceFileDurably, ASymbolicLinkStaysOneAndTheFileItLeadsToIsReplaced) {
    struct Link {
        const char* at;  // inside the temporary folder
        std::string to;  // "@" stands for the temporary folder's path
    };
    struct Row {
        const char* name;
        std::vector<Link> links;
        const char* target;  // where the chain ends, inside the temporary folder
        bool targetExists;
    };
    // In the chain, "file" points to "hop", "hop" points absolutely to real/hop, and real/hop
    // resolves "target" relative to its own folder, real, so the chain ends at real/target.
    const Row rows[] = {
        {"relative link", {{"file", "real/target"}}, "real/target", true},
        {"absolute link", {{"file", "@/real/target"}}, "real/target", true},
        {"link into a folder above", {{"sub/file", "../real/target"}}, "real/target", true},
        {"chain of relative and absolute links",
         {{"file", "hop"}, {"hop", "@/real/hop"}, {"real/hop", "target"}},
         "real/target",
         true},
        {"link to a file not made yet", {{"file", "real/target"}}, "real/target", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::create_directories(dir / "real");
        fs::create_directories(dir / "sub");
        // Without the target the links dangle, and the save must create the file at the end of the
        // chain instead of replacing the last link.
        if (row.targetExists) dir.Write(row.target, "old");
        for (const Link& link : row.links) {
            // A leading '@' is swapped for the TempDir path, giving an absolute link target; other
            // targets stay relative to the link's own folder.
            std::string to = link.to[0] == '@' ? dir.Path().string() + link.to.substr(1) : link.to;
            fs::create_symlink(to, dir / link.at);
        }
        fs::path start = dir / row.links.front().at;
        std::set<std::string> before = FilesIn(dir.Path());

        EXPECT_FALSE(ReplaceFileDurably(start.string(), "new").error);
        EXPECT_EQ(ReadFileBytes(dir / row.target), "new");
        for (const Link& link : row.links) {
            EXPECT_TRUE(fs::is_symlink(dir / link.at)) << link.at << " is no longer a link";
        }
        // The top-level listing must equal the one taken before the save, so nothing is left
        // beside the starting link. The real folder is checked next for the same reason at the far
        // end of the chain.
        EXPECT_EQ(FilesIn(dir.Path()), before);
        std::set<std::string> inReal = {"target"};
        // Only the chain row has more than two links, and only that row places "hop" in real.
        if (row.links.size() > 2) inReal.insert("hop");
        EXPECT_EQ(FilesIn(dir / "real"), inReal);
    }
}

// a and b point at each other, so resolving them never ends; the expected error is ELOOP, and both
// links must keep their targets.
TEST(ReplaceFileDurably, ALoopOfLinksFailsAndChangesNothing) {
    TempDir dir;
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    EXPECT_EQ(ReplaceFileDurably((dir / "a").string(), "new").error,
              std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(fs::read_symlink(dir / "a"), "b");
}

// A save killed before its rename leaves its temporary file; the next save in that folder
// removes the ones whose process is gone, and never a live process's save in progress.
TEST(ReplaceFileDurably, RemovesTheTemporaryFilesOfSavesWhoseProcessIsGone) {
    // The child exits at once and is reaped by waitpid, so its pid names a process that is gone.
    // The parent of this process is alive, and this process's own pid must also be spared.
    pid_t gone = fork();
    ASSERT_NE(gone, -1);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string goneId = std::to_string(gone);
    const std::string liveId = std::to_string(getppid());
    const std::string ownId = std::to_string(getpid());

    TempDir dir;
    // A save names its temporary file ".orvane-save-<pid>-<number>"; only names whose pid belongs
    // to the gone process are expected to disappear.
    const std::set<std::string> removed = {".orvane-save-" + goneId + "-0",
                                           ".orvane-save-" + goneId + "-41"};
    // The kept list mixes live pids with near misses: a missing counter, a non-digit counter, a
    // non-digit before the pid, no leading dot, and a prefix before the dot. Matching must
    // therefore be exact.
    const std::set<std::string> kept = {
        "file",
        ".orvane-save-" + liveId + "-0",  // a live process's save in progress
        ".orvane-save-" + ownId + "-7",   // this process's own
        ".orvane-save-" + goneId + "-",   // not a name a save makes
        ".orvane-save-" + goneId + "-1x",
        ".orvane-save-x" + goneId + "-1",
        "orvane-save-" + goneId + "-1",
        "notes.orvane-save-" + goneId + "-1",
    };
    for (const std::string& name : removed) dir.Write(name, "left by a killed save");
    for (const std::string& name : kept) dir.Write(name, "kept");

    // The cleanup happens as part of a save into the same folder, and that save must still
    // succeed.
    EXPECT_FALSE(ReplaceFileDurably((dir / "file").string(), "new").error);
    EXPECT_EQ(FilesIn(dir.Path()), kept);
    EXPECT_EQ(ReadFileBytes(dir / "file"), "new");
}

TEST(CreateFileDurably, CreatesOnlyWhereNothingIs) {
    struct Row {
        const char* name;
        void (*make)(const fs::path&);
        bool created;
    };
    // Every kind of existing entry, including an empty file and a dangling link, counts as taken
    // and must give file_exists without being touched.
    const Row rows[] = {
        {"nothing there", [](const fs::path&) {}, true},
        {"a file", [](const fs::path& path) { std::ofstream(path) << "kept"; }, false},
        {"an empty file", [](const fs::path& path) { std::ofstream{path}; }, false},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }, false},
        {"a link to nothing", [](const fs::path& path) { fs::create_symlink("nowhere", path); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::path path = dir / "file";
        row.make(path);
        std::set<std::string> before = FilesIn(dir.Path());
        // Only a regular file has content to compare afterwards; for the other entries an empty
        // placeholder is kept and never checked.
        std::string contentBefore = fs::is_regular_file(path) ? ReadFileBytes(path) : "";

        std::error_code error = CreateFileDurably(path.string(), "new content");
        if (row.created) {
            EXPECT_FALSE(error);
            EXPECT_EQ(ReadFileBytes(path), "new content");
            EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"file"});
        } else {
            EXPECT_EQ(error, std::make_error_code(std::errc::file_exists));
            EXPECT_EQ(FilesIn(dir.Path()), before);
            if (fs::is_regular_file(path)) {
                EXPECT_EQ(ReadFileBytes(path), contentBefore);
            }
        }
    }
}

TEST(CreateFileDurably, OfManyRacingCreatorsExactlyOneWinsWhole) {
    TempDir dir;
    fs::path path = dir / "file";
    constexpr int kCreators = 8;
    std::vector<std::error_code> results(kCreators);
    std::vector<std::thread> creators;
    // Eight threads race on one path, each with 4096 bytes of its own letter, 'a' to 'h', so the
    // final content shows which creator won and that no two were mixed.
    for (int i = 0; i < kCreators; ++i) {
        creators.emplace_back([&, i] {
            std::string content(4096, static_cast<char>('a' + i));
            results[i] = CreateFileDurably(path.string(), content);
        });
    }
    for (std::thread& creator : creators) creator.join();

    // Exactly one result may be a success; every other result must be file_exists and not some
    // other error.
    int winner = -1;
    for (int i = 0; i < kCreators; ++i) {
        if (!results[i]) {
            EXPECT_EQ(winner, -1) << "two creators both succeeded";
            winner = i;
        } else {
            EXPECT_EQ(results[i], std::make_error_code(std::errc::file_exists));
        }
    }
    ASSERT_NE(winner, -1);
    EXPECT_EQ(ReadFileBytes(path), std::string(4096, static_cast<char>('a' + winner)));
    // No temporary file from the losing creators may remain.
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"file"});
}

}  // namespace
}  // namespace orvane
