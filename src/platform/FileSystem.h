#pragma once
// Files as the engine and the settings store need them. Local paths inside the program are
// UTF-16 with backslash separators; this layer turns them into UTF-8 paths with '/' before
// anything reaches the operating system.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Clock.h"

namespace orvane {

// "\srv\www\a.htm" -> "/srv/www/a.htm" in UTF-8. Forward slashes pass unchanged.
std::string NativePath(std::u16string_view localPath);

enum class OpenError { none, accessDenied, notFound };

// An open regular file, read-only. Closed by the destructor.
class ReadableFile {
  public:
    ReadableFile() = default;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ~ReadableFile();

    // Opens without ever blocking (O_NONBLOCK, so a FIFO cannot hang the caller) and accepts
    // regular files only. EACCES and EPERM are accessDenied; everything else, including a
    // directory, FIFO, device or socket, is notFound.
    OpenError Open(std::u16string_view localPath);

    int Descriptor() const { return descriptor; }
    int64_t Size() const { return byteCount; }
    // Last modification time in UTC, if it has a broken-down form.
    std::optional<SystemTime> LastWriteTime() const { return lastWrite; }
    void Close();

  private:
    int descriptor = -1;
    int64_t byteCount = 0;
    std::optional<SystemTime> lastWrite;
};

// Up to `limit` bytes from the start of the regular file at `path` (a path for the OS).
// Nothing when there is no regular file there or it cannot be read; a FIFO in its place
// never blocks the caller.
std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit = SIZE_MAX);
// The same, saying why there is nothing: ENOENT when nothing has that name, EISDIR for a
// folder, ENODEV for anything else that is not a regular file, or the error of the open or
// read that failed.
std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit,
                                           std::error_code& why);

// stat() of the path, following links.
bool IsDirectory(std::u16string_view localPath);

// Test seam: while set, every ReadableFile::Open fails with this errno before touching the
// file system (CI runs as root, where permission bits never deny). 0 clears it.
void FailOpensForTesting(int errnoValue);

}  // namespace orvane
