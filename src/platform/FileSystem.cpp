#include "platform/FileSystem.h"

#include <errno.h>
#include <fcntl.h>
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

// The OS would stop reading the name at a NUL and so reach a different file.
bool HoldsNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

}  // namespace

std::string NativePath(std::u16string_view localPath) {
    // Swapped after the encoding: UTF-8 writes '\\' only for U+005C itself, never inside
    // another character's bytes.
    std::string path = WideToUtf8(localPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

ReadableFile::~ReadableFile() {
    Close();
}

OpenError ReadableFile::Open(std::u16string_view localPath) {
    Close();
    if (int forced = forcedOpenErrno.load(); forced != 0) return OpenErrorFromErrno(forced);

    std::string path = NativePath(localPath);
    if (HoldsNul(path)) return OpenError::notFound;

    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd == -1) return OpenErrorFromErrno(errno);

    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return OpenError::notFound;
    }

    fd_ = fd;
    size_ = static_cast<int64_t>(info.st_size);
    SystemTime modified;
    if (UnixTimeToSystemTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec, modified)) {
        lastWrite_ = modified;
    }
    return OpenError::none;
}

void ReadableFile::Close() {
    if (fd_ != -1) close(fd_);
    fd_ = -1;
    size_ = 0;
    lastWrite_.reset();
}

bool IsDirectory(std::u16string_view localPath) {
    std::string path = NativePath(localPath);
    if (HoldsNul(path)) return false;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
