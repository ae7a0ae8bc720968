#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace orvane {

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written == -1 && errno == EINTR) continue;
        if (written == 0) errno = EIO;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// The fallback when no file can be made beside the target, or it could not keep the
// target's owner: the old contents are at risk only while this runs.
std::error_code WriteInPlace(const std::string& path, std::string_view bytes) {
    // O_NONBLOCK: a FIFO put in the file's place must not hang the save.
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd == -1) return LastError();
    struct stat status {};
    std::error_code error;
    if (fstat(fd, &status) == -1) {
        error = LastError();
    } else if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(std::errc::no_such_device);
    } else if (ftruncate(fd, 0) == -1 || !WriteAll(fd, bytes) || fsync(fd) == -1) {
        error = LastError();
    }
    if (close(fd) == -1 && !error) error = LastError();
    return error;
}

// Refusals of permission: the folder cannot take a new file, or the file's owner cannot be
// given to one, while the file itself may still be writable.
bool IsRefusal(std::error_code error) {
    return error.value() == EACCES || error.value() == EPERM;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The current file's status, or nothing when there is no file yet. Any other failure stops
// the save, since the new file would come out with the wrong owner or permission bits.
std::error_code StatusOf(const std::string& path, std::optional<struct stat>& status) {
    struct stat current {};
    if (stat(path.c_str(), &current) == 0) {
        status = current;
    } else if (errno != ENOENT) {
        return LastError();
    }
    return {};
}

// Follows `path` through any chain of symbolic links to the name of a file or of nothing
// yet, as opening it would. A relative link is read from the folder that holds it.
std::error_code FollowLinks(std::string& path) {
    constexpr int kMostLinks = 40;  // as the kernel allows in one lookup
    for (int followed = 0; followed <= kMostLinks; ++followed) {
        struct stat status {};
        if (lstat(path.c_str(), &status) == -1) {
            return errno == ENOENT ? std::error_code() : LastError();
        }
        if (!S_ISLNK(status.st_mode)) return {};
        std::string target(PATH_MAX, '\0');
        ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length == -1) return LastError();
        if (static_cast<size_t>(length) == target.size()) {
            return std::make_error_code(std::errc::filename_too_long);
        }
        target.resize(static_cast<size_t>(length));
        path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

constexpr std::string_view kAsidePrefix = ".orvane-save-";

// The process that made `name`, when it is a file aside: ".orvane-save-PID-SERIAL".
std::optional<pid_t> MakerOf(std::string_view name) {
    if (!name.starts_with(kAsidePrefix)) return std::nullopt;
    name.remove_prefix(kAsidePrefix.size());
    size_t dash = name.find('-');
    std::string_view pid = name.substr(0, dash);
    std::string_view serial = dash == std::string_view::npos ? "" : name.substr(dash + 1);
    auto allDigits = [](std::string_view text) {
        return !text.empty() && text.size() <= 10 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!allDigits(pid) || !allDigits(serial)) return std::nullopt;
    long number = std::stol(std::string(pid));
    if (number <= 0 || number > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(number);
}

// A save killed between creating its file aside and the rename leaves that file behind.
// Those whose process is gone are removed; a live process's is its save in progress.
void RemoveAbandonedFilesAside(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return;
    while (dirent* entry = readdir(listing)) {
        std::optional<pid_t> maker = MakerOf(entry->d_name);
        if (maker && kill(*maker, 0) == -1 && errno == ESRCH) {
            unlinkat(dirfd(listing), entry->d_name, 0);
        }
    }
    closedir(listing);
}

// Makes a rename or link inside the folder survive a power cut. File systems that cannot
// flush a folder say EINVAL; there is nothing more to do on those.
std::error_code SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1) return LastError();
    std::error_code error;
    if (fsync(fd) == -1 && errno != EINVAL) error = LastError();
    close(fd);
    return error;
}

// A new file beside the target under a name of its own, removed again unless it is handed
// over to the target's name.
class FileAside {
  public:
    FileAside() = default;
    FileAside(const FileAside&) = delete;
    FileAside& operator=(const FileAside&) = delete;
    ~FileAside() {
        if (descriptor != -1) close(descriptor);
        if (!path.empty()) unlink(path.c_str());
    }

    const std::string& Path() const { return path; }
    // After the rename, `path` no longer names anything of ours.
    void Forget() { path.clear(); }

    // Creates the file beside `target`, giving it the owner, group and permission bits of
    // `like`.
    std::error_code Create(const std::string& target, const std::optional<struct stat>& like) {
        if (std::error_code error = CreateUnique(target)) return error;
        if (like && !TakeOwnerOf(*like)) return LastError();
        if (like && fchmod(descriptor, like->st_mode & 07777) == -1) return LastError();
        return {};
    }

    // Writes, flushes and closes the file.
    std::error_code Write(std::string_view bytes) {
        if (!WriteAll(descriptor, bytes) || fsync(descriptor) == -1) return LastError();
        int fd = std::exchange(descriptor, -1);
        // Some file systems report a failed write-back only here.
        if (close(fd) == -1) return LastError();
        return {};
    }

  private:
    std::error_code CreateUnique(const std::string& target) {
        static std::atomic<unsigned> serial{0};
        std::string prefix =
            FolderOf(target) + "/" + std::string(kAsidePrefix) + std::to_string(getpid()) + "-";
        // A name left by a crashed run with the same process id is skipped, never reused.
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = prefix + std::to_string(serial++);
            descriptor = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor != -1) {
                path = std::move(candidate);
                return {};
            }
            if (errno != EEXIST) return LastError();
        }
        return std::make_error_code(std::errc::file_exists);
    }

    // A save must not hand the file over to whoever saved it. False when the owner or
    // group cannot be kept (only root may give a file away).
    bool TakeOwnerOf(const struct stat& like) {
        if (like.st_uid == geteuid() && like.st_gid == getegid()) return true;
        return fchown(descriptor, like.st_uid, like.st_gid) == 0;
    }

    int descriptor = -1;
    std::string path;
};

}  // namespace

FileReplacement ReplaceFileDurably(const std::string& name, std::string_view bytes) {
    std::string path = name;
    if (std::error_code error = FollowLinks(path)) return {error, false};
    std::optional<struct stat> current;
    if (std::error_code error = StatusOf(path, current)) return {error, false};
    FileAside aside;
    if (std::error_code error = aside.Create(path, current)) {
        if (current && IsRefusal(error)) {
            error = WriteInPlace(path, bytes);
            return {error, !error};
        }
        return {error, false};
    }
    if (std::error_code error = aside.Write(bytes)) return {error, false};
    if (rename(aside.Path().c_str(), path.c_str()) == -1) return {LastError(), false};
    aside.Forget();
    FileReplacement replaced{SyncFolder(FolderOf(path)), true};
    RemoveAbandonedFilesAside(FolderOf(path));
    return replaced;
}

std::error_code CreateFileDurably(const std::string& path, std::string_view bytes) {
    std::error_code error;
    {
        FileAside aside;
        if ((error = aside.Create(path, std::nullopt)) || (error = aside.Write(bytes)))
            return error;
        // link(2), unlike rename, refuses to replace a file that appeared in the meantime.
        if (link(aside.Path().c_str(), path.c_str()) == -1) return LastError();
    }
    // Flushed after the helper name is gone, so no trace of it survives either.
    return SyncFolder(FolderOf(path));
}

}  // namespace orvane
