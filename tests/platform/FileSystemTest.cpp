/*
 * Checks the file helpers in platform/FileSystem.h, which take UTF-16 paths with either separator
 * and map them to native UTF-8 paths. NativePath shows that mapping; ReadableFile opens only
 * regular files, reports size, last write time and descriptor, and separates accessDenied from
 * notFound; IsDirectory follows links. Tests build files in a TempDir and convert their paths with
 * Wide or BackslashForm. They run permission checks as another user because root bypasses
 * permission bits, force open errors with FailOpensForTesting, and count the process's open
 * descriptors to catch leaks.
 */
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "support/AsAnotherUser.h"
#include "support/ProcessCounts.h"
#include "support/TempDir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Turns a native path back into the UTF-16 form the helpers take, reading its bytes as UTF-8.
std::u16string Wide(const fs::path& path) {
    return Utf8ToWide(path.string());
}

// The same path as the mapping builds it: backslash separators.
std::u16string BackslashForm(const fs::path& path) {
    std::u16string wide = Wide(path);
    for (char16_t& c : wide) {
        if (c == u'/') c = u'\\';
    }
    return wide;
}

// Clears the open seam however the test ends.
struct ForcedOpenError {
    // Opens fail with errnoValue until the destructor passes 0, which the last check of the
    // forced-error test shows restores normal opens.
    explicit ForcedOpenError(int errnoValue) { FailOpensForTesting(errnoValue); }
    ~ForcedOpenError() { FailOpensForTesting(0); }
};

// Opens `path` on another thread. If the open has not returned within a few seconds it is
// stuck on a FIFO: a writer is opened to release it, and the result is reported as a hang.
struct TimedOpen {
    bool hung = false;
    OpenError result = OpenError::none;
    int descriptor = -1;
};

TimedOpen OpenWithDeadline(const fs::path& path) {
    std::promise<std::pair<OpenError, int>> done;
    std::future<std::pair<OpenError, int>> outcome = done.get_future();
    // The thread owns its own copy of the converted path, while done is captured by reference and
    // stays alive because opener is joined on both return paths.
    std::thread opener([&done, wide = Wide(path)] {
        ReadableFile file;
        OpenError result = file.Open(wide);
        done.set_value({result, file.Descriptor()});
    });
    TimedOpen timed;
    // An open of a FIFO for reading waits for a writer, so an open still running after 5 seconds
    // is taken as stuck on one.
    if (outcome.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        timed.hung = true;
        // O_NONBLOCK keeps this open from waiting itself; once a writer exists, the stuck read
        // open can return and the join below can finish.
        int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        opener.join();
        if (writer != -1) close(writer);
        return timed;
    }
    opener.join();
    auto [result, descriptor] = outcome.get();
    timed.result = result;
    timed.descriptor = descriptor;
    return timed;
}

TEST(NativePathTest, TurnsBackslashesIntoSlashesAndEncodesUtf8) {
    struct Row {
        const char* name;
        std::u16string local;
        std::string native;
    };
    const Row rows[] = {
        {"backslash path", u"\\srv\\www\\a.htm", "/srv/www/a.htm"},
        {"directory entered with slashes, remainder with backslashes", u"/srv/www\\a\\b.htm",
         "/srv/www/a/b.htm"},
        {"forward slashes pass unchanged", u"/srv/www/a.htm", "/srv/www/a.htm"},
        {"Latin-1 letter", u"\\www\\caf\u00E9.html", "/www/caf\xC3\xA9.html"},
        {"character outside Latin-1", u"\\www\\\u20AC.txt", "/www/\xE2\x82\xAC.txt"},
        {"surrogate pair", u"\\www\\\U0001F600", "/www/\xF0\x9F\x98\x80"},
        {"doubled separators kept", u"\\www\\\\a", "/www//a"},
        {"empty", u"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NativePath(row.local), row.native);
    }
}

TEST(ReadableFileTest, OpensRegularFileWithSizeTimeAndContent) {
    TempDir dir;
    fs::path file = dir.Write("page.htm", "<p>hello</p>");
    // 2001-09-09 01:46:40.250 UTC
    const timespec times[2] = {{1000000000, 250000000}, {1000000000, 250000000}};
    // Sets access and modification times to 1000000000 s plus 250000000 ns; 250000000 ns is the
    // 250 ms at the end of expected, so the comparison is exact to the millisecond.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    ReadableFile opened;
    // Opening through BackslashForm checks that Open accepts the separators the mapping produces.
    ASSERT_EQ(opened.Open(BackslashForm(file)), OpenError::none);
    EXPECT_EQ(opened.Size(), 12);
    ASSERT_TRUE(opened.LastWriteTime().has_value());
    const SystemTime expected{2001, 9, 0, 9, 1, 46, 40, 250};
    EXPECT_EQ(*opened.LastWriteTime(), expected);

    char buffer[32] = {};
    // The buffer is zeroed and longer than the 12-byte content, so after the read it still ends in
    // a NUL and EXPECT_STREQ can compare it.
    ASSERT_EQ(read(opened.Descriptor(), buffer, sizeof buffer), 12);
    EXPECT_STREQ(buffer, "<p>hello</p>");
}

TEST(ReadableFileTest, EmptyFileAndReopenAndClose) {
    TempDir dir;
    fs::path empty = dir.Write("empty.txt", "");
    fs::path full = dir.Write("full.txt", "0123456789");

    ReadableFile file;
    ASSERT_EQ(file.Open(Wide(full)), OpenError::none);
    EXPECT_EQ(file.Size(), 10);
    // Counted while full.txt is open. Reopening must leave the count the same and Close must drop
    // it by one, so Open releases the previous descriptor itself.
    int before = test::OpenDescriptors();
    ASSERT_EQ(file.Open(Wide(empty)), OpenError::none);
    EXPECT_EQ(file.Size(), 0);
    EXPECT_EQ(test::OpenDescriptors(), before) << "reopening must close the first file";

    file.Close();
    EXPECT_EQ(file.Descriptor(), -1);
    EXPECT_EQ(test::OpenDescriptors(), before - 1);
    EXPECT_FALSE(file.LastWriteTime().has_value());
}

// Each row names something that is not a regular file reachable by that exact name. Each must give
// notFound with no descriptor, without blocking on the FIFO and without leaving a descriptor open.
TEST(ReadableFileTest, OnlyRegularFilesOpenAndNothingBlocksOrLeaks) {
    TempDir dir;
    fs::path file = dir.Write("file.txt", "x");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_NE(listener, -1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = (dir / "sock").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    // Copies the terminating NUL too; the length check above keeps it inside sun_path.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding creates the socket file that the sock row then tries to open.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink(dir / "folder", dir / "link-to-folder");

    struct Row {
        const char* name;
        fs::path path;
    };
    const Row rows[] = {
        {"directory", dir / "folder"},
        {"directory through a link", dir / "link-to-folder"},
        {"FIFO without a writer", dir / "pipe"},
        {"socket", dir / "sock"},
        {"character device", "/dev/null"},
        {"missing file", dir / "missing.htm"},
        {"file used as a directory", file / "inner.htm"},
        {"name differing only in case", dir / "FILE.TXT"},
    };
    // Taken before the loop, so a descriptor left behind by any failed open shows up in the final
    // comparison.
    int before = test::OpenDescriptors();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TimedOpen timed = OpenWithDeadline(row.path);
        ASSERT_FALSE(timed.hung) << "Open blocked";
        EXPECT_EQ(timed.result, OpenError::notFound);
        EXPECT_EQ(timed.descriptor, -1);
    }
    EXPECT_EQ(test::OpenDescriptors(), before);
    close(listener);
}

// Only EACCES and EPERM become accessDenied; every other errno in the table, a resource limit such
// as EMFILE included, reports notFound.
TEST(ReadableFileTest, ForcedErrorsMapToAccessDeniedOnlyForPermission) {
    TempDir dir;
    fs::path file = dir.Write("file.txt", "x");
    struct Row {
        const char* name;
        int errnoValue;
        OpenError expected;
    };
    const Row rows[] = {
        {"EACCES", EACCES, OpenError::accessDenied},
        {"EPERM", EPERM, OpenError::accessDenied},
        {"ENOENT", ENOENT, OpenError::notFound},
        {"EIO", EIO, OpenError::notFound},
        {"EMFILE", EMFILE, OpenError::notFound},
        {"ENAMETOOLONG", ENAMETOOLONG, OpenError::notFound},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ForcedOpenError forced(row.errnoValue);
        ReadableFile opened;
        EXPECT_EQ(opened.Open(Wide(file)), row.expected);
        EXPECT_EQ(opened.Descriptor(), -1);
    }
    ReadableFile afterwards;
    EXPECT_EQ(afterwards.Open(Wide(file)), OpenError::none) << "clearing the seam restores opens";
}

// An unreadable file and an unreadable directory both give accessDenied from Open, so IsDirectory
// is what lets a caller tell them apart.
TEST(ReadableFileTest, UnreadableFileIsAccessDenied) {
    TempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);  // the other user reaches inside
    fs::path file = dir.Write("secret.htm", "x");
    fs::create_directory(dir / "closed");
    // Mode 0 on both the file and the directory would not stop root, so the checks below run as
    // the other user.
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0), 0);

    // Permission bits never deny root: the opens run as another user.
    int outcome = test::RunAsAnotherUser([&] {
        // Each failed check returns its own nonzero code, so outcome names the step that went
        // wrong.
        ReadableFile opened;
        if (opened.Open(Wide(file)) != OpenError::accessDenied) return 1;
        if (IsDirectory(Wide(file))) return 2;
        // The caller tells the two apart: a refused directory is not a 401.
        if (opened.Open(Wide(dir / "closed")) != OpenError::accessDenied) return 3;
        if (!IsDirectory(Wide(dir / "closed"))) return 4;
        return 0;
    });
    EXPECT_EQ(outcome, 0);
    // Gives the directory left at mode 0 its owner's bits back.
    chmod((dir / "closed").c_str(), 0700);
}

// The name is stored as UTF-8 and opened from UTF-16, so the first open succeeds only if the path
// is encoded as UTF-8. The second open shows that names match case-sensitively; the third, that a
// trailing NUL makes the open fail instead of cutting the path short.
TEST(ReadableFileTest, NonAsciiNameOpensThroughUtf16Path) {
    TempDir dir;
    dir.Write("caf\xC3\xA9.html", "bonjour");

    ReadableFile opened;
    ASSERT_EQ(opened.Open(Wide(dir.Path()) + u"\\caf\u00E9.html"), OpenError::none);
    EXPECT_EQ(opened.Size(), 7);
    EXPECT_EQ(opened.Open(Wide(dir.Path()) + u"\\CAF\u00C9.html"), OpenError::notFound);
    EXPECT_EQ(opened.Open(Wide(dir.Path()) + u"\\caf\u00E9.html" + std::u16string(1, u'\0')),
              OpenError::notFound);
}

// A path of `length` characters in backslash form that names `file` through "." steps.
std::u16string PaddedPath(const fs::path& file, size_t length) {
    const std::u16string directory = BackslashForm(file.parent_path());
    const std::u16string name = u"\\" + Wide(file.filename());
    // Padding grows by \. steps of two units each until directory, padding and name together reach
    // length; each step names the same directory.
    std::u16string padding;
    while (directory.size() + padding.size() + name.size() < length) padding += u"\\.";
    // Trims an overshoot of one by turning the first step into a lone backslash. With a 10-unit
    // directory and a 9-unit name, length 22 grows the padding to 4, giving 23, then trims it to
    // 3.
    if (directory.size() + padding.size() + name.size() > length) padding.replace(0, 2, u"\\");
    return directory + padding + name;
}

// The usual path is built in a buffer of PATH_MAX bytes, terminator included; longer ones
// and non-ASCII ones take another road to the same answer.
TEST(ReadableFileTest, PathsAroundPathMaxOpenAsTheSystemAllows) {
    TempDir dir;
    fs::path file = dir.Write("file.txt", "12345");
    // The rows expect a path of PATH_MAX units, whose terminator no longer fits the PATH_MAX-byte
    // buffer, to give notFound, as one three times as long must. A NUL placed in the last position
    // that fits must fail the open rather than shorten the path.
    const struct {
        const char* name;
        std::u16string path;
        OpenError expected;
    } rows[] = {
        {"the longest that fits", PaddedPath(file, PATH_MAX - 1), OpenError::none},
        {"one shorter", PaddedPath(file, PATH_MAX - 2), OpenError::none},
        {"one past the buffer", PaddedPath(file, PATH_MAX), OpenError::notFound},
        {"far past it", PaddedPath(file, 3 * PATH_MAX), OpenError::notFound},
        {"a NUL in the last byte that fits",
         PaddedPath(file, PATH_MAX - 2) + std::u16string(1, u'\0'), OpenError::notFound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Guards against PaddedPath falling short, which would turn these rows into tests of
        // ordinary short paths.
        ASSERT_TRUE(row.path.size() >= PATH_MAX - 2) << row.path.size();
        ReadableFile opened;
        EXPECT_EQ(opened.Open(row.path), row.expected);
        // A failed open leaves Size at 0.
        EXPECT_EQ(opened.Size(), row.expected == OpenError::none ? 5 : 0);
        // Each path names a file, and IsDirectory must also say false for the paths too long to
        // open.
        EXPECT_FALSE(IsDirectory(row.path));
    }
    // Padding dir/. names the directory itself, so IsDirectory must accept a path of PATH_MAX - 1
    // units.
    EXPECT_TRUE(IsDirectory(PaddedPath(dir.Path() / ".", PATH_MAX - 1)));
}

TEST(ReadableFileTest, SparseFileOver4GiBReportsItsFullSize) {
    TempDir dir;
    fs::path file = dir.Write("big.bin", "");
    // 5368709120 is 5 × 1073741824. ftruncate extends the empty file to that size without writing
    // data, so the sparse file checks that a size above 4294967296 comes back whole.
    const int64_t fiveGiB = 5368709120;
    int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(ftruncate(fd, fiveGiB), 0);
    close(fd);

    ReadableFile opened;
    ASSERT_EQ(opened.Open(Wide(file)), OpenError::none);
    EXPECT_EQ(opened.Size(), fiveGiB);
}

// IsDirectory follows links and accepts a trailing slash or backslash separators. It returns false
// rather than an error for a dangling link, a missing name or an empty path, and a NUL after a
// directory's name does not cut the path back to that directory.
TEST(IsDirectoryTest, FollowsLinksAndAcceptsBackslashPaths) {
    TempDir dir;
    fs::path file = dir.Write("file.txt", "x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "folder", dir / "to-folder");
    fs::create_symlink(file, dir / "to-file");
    fs::create_symlink(dir / "nowhere", dir / "dangling");

    struct Row {
        const char* name;
        std::u16string path;
        bool expected;
    };
    const Row rows[] = {
        {"directory", Wide(dir / "folder"), true},
        {"directory with trailing slash", Wide(dir / "folder") + u"/", true},
        {"directory in backslash form", BackslashForm(dir / "folder"), true},
        {"link to a directory", Wide(dir / "to-folder"), true},
        {"regular file", Wide(file), false},
        {"link to a file", Wide(dir / "to-file"), false},
        {"dangling link", Wide(dir / "dangling"), false},
        {"missing", Wide(dir / "missing"), false},
        {"directory name with a NUL after it",
         Wide(dir / "folder") + std::u16string(1, u'\0') + u"x", false},
        {"empty path", u"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsDirectory(row.path), row.expected);
    }
}

}  // namespace
}  // namespace orvane
