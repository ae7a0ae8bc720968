#include <gtest/gtest.h>
#include <sys/stat.h>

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

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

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
        EXPECT_FALSE(ReplaceFileDurably(path.string(), row.after));
        EXPECT_EQ(ReadFileBytes(path), row.after);
        EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"file"});
    }
}

TEST(ReplaceFileDurably, KeepsThePermissionBits) {
    for (mode_t mode : {0600, 0644, 0640, 0444, 0700}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        fs::path path = dir.Write("file", "old");
        chmod(path.c_str(), mode);
        EXPECT_FALSE(ReplaceFileDurably(path.string(), "new"));
        EXPECT_EQ(ModeOf(path), mode);
    }
}

TEST(ReplaceFileDurably, FailsWithoutLeavingAnythingBehind) {
    struct Row {
        const char* name;
        const char* target;  // inside the temporary folder
        std::errc error;
    };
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
        std::error_code error = ReplaceFileDurably((dir / row.target).string(), "new");
        EXPECT_EQ(error, std::make_error_code(row.error));
        EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"folder", "plain"}));
        EXPECT_TRUE(fs::is_empty(dir / "folder"));
        EXPECT_EQ(ReadFileBytes(dir / "plain"), "kept");
    }
}

TEST(CreateFileDurably, CreatesOnlyWhereNothingIs) {
    struct Row {
        const char* name;
        void (*make)(const fs::path&);
        bool created;
    };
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
    for (int i = 0; i < kCreators; ++i) {
        creators.emplace_back([&, i] {
            std::string content(4096, static_cast<char>('a' + i));
            results[i] = CreateFileDurably(path.string(), content);
        });
    }
    for (std::thread& creator : creators) creator.join();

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
    EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"file"});
}

}  // namespace
}  // namespace orvane
