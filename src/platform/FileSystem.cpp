#include "platform/FileSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/CodePage.h"

namespace orvane {

namespace {

std::atomic<int> forcedOpenErrno{0};

// The one place where an open failure becomes an answer: only a refusal of permission is
// "access denied"; a missing file, a bad name or anything else is "not found".
OpenError OpenErrorFromErrno(int errnoValue) {
    return errnoValue == EACCES || errnoValue == EPERM ? OpenError::accessDenied
                                                       : OpenError::notFound;
}

}  // namespace

std::string NativePath(std::u16string_view localPath) {
    // Swapped after the encoding: UTF-8 writes '\\' only for U+005C itself, never inside
    // another character's bytes.
    std::string path = WideToUtf8(localPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

namespace {

// The native path as the OS takes it, NUL-terminated. Every request opens a file, nearly
// always by an ASCII path that fits PATH_MAX: that one is built on the stack, in one pass;
// any other goes through NativePath.
class NativePathText {
  public:
    explicit NativePathText(std::u16string_view localPath) {
        if (localPath.size() < sizeof stackCopy && IsAscii(localPath)) {
            for (size_t i = 0; i < localPath.size(); ++i) {
                const char c = static_cast<char>(localPath[i]);
                stackCopy[i] = c == '\\' ? '/' : c;
            }
            stackCopy[localPath.size()] = '\0';
            text = std::string_view(stackCopy, localPath.size());
        } else {
            heap = NativePath(localPath);
            text = heap;
        }
    }
    NativePathText(const NativePathText&) = delete;
    NativePathText& operator=(const NativePathText&) = delete;

    // The OS would stop reading the name at a NUL and so reach a different file.
    bool HoldsNul() const { return text.find('\0') != std::string_view::npos; }
    const char* CString() const { return text.data(); }

  private:
    char stackCopy[PATH_MAX];
    std::string heap;
    std::string_view text;
};

}  // namespace

ReadableFile::~ReadableFile() {
    Close();
}

OpenError ReadableFile::Open(std::u16string_view localPath) {
    Close();
    if (int forced = forcedOpenErrno.load(); forced != 0) return OpenErrorFromErrno(forced);

    const NativePathText path(localPath);
    if (path.HoldsNul()) return OpenError::notFound;

    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
    int fd = open(path.CString(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd == -1) return OpenErrorFromErrno(errno);

    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return OpenError::notFound;
    }

    descriptor = fd;
    byteCount = static_cast<int64_t>(info.st_size);
    SystemTime modified;
    if (UnixTimeToSystemTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec, modified)) {
        lastWrite = modified;
    }
    return OpenError::none;
}

void ReadableFile::Close() {
    if (descriptor != -1) close(descriptor);
    descriptor = -1;
    byteCount = 0;
    lastWrite.reset();
}

bool IsDirectory(std::u16string_view localPath) {
    const NativePathText path(localPath);
    if (path.HoldsNul()) return false;
    struct stat info {};
    return stat(path.CString(), &info) == 0 && S_ISDIR(info.st_mode);
}

void FailOpensForTesting(int errnoValue) {
    forcedOpenErrno.store(errnoValue);
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit) {
    std::error_code ignored;
    return ReadRegularFile(path, limit, ignored);
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit,
                                           std::error_code& why) {
    why.clear();
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd == -1) {
        why.assign(errno, std::generic_category());
        return std::nullopt;
    }
    struct stat status {};
    std::optional<std::string> bytes;
    if (fstat(fd, &status) != 0) {
        why.assign(errno, std::generic_category());
    } else if (!S_ISREG(status.st_mode)) {
        why.assign(S_ISDIR(status.st_mode) ? EISDIR : ENODEV, std::generic_category());
    } else {
        bytes.emplace();
        char buffer[8192];
        while (bytes && bytes->size() < limit) {
            size_t room = std::min(sizeof buffer, limit - bytes->size());
            ssize_t count = read(fd, buffer, room);
            if (count == -1 && errno == EINTR) continue;
            if (count == -1) {
                why.assign(errno, std::generic_category());
                bytes.reset();
            }
            if (count <= 0) break;
            bytes->append(buffer, static_cast<size_t>(count));
        }
    }
    close(fd);
    return bytes;
}

}  // namespace orvane
