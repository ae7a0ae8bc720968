#pragma once
// Writing a small file so that a crash or a full disk at any moment leaves either the old
// content or the new one, never an empty or cut file: the bytes go to a new file beside the
// target, are flushed to disk, and only then take the target's name; the folder is flushed
// last so that the new name survives a power cut too. (The one exception, writing in place,
// is described below.)

#include <string>
#include <string_view>
#include <system_error>

namespace orvane {

struct FileReplacement {
    // Empty when the new bytes are in the file and on disk; otherwise the errno of the step
    // that failed.
    std::error_code error;
    // The file holds the new bytes even though `error` is set: the folder could not be
    // flushed after the rename, so a power cut may still bring the old file back.
    bool written = false;
};

// Replaces the file at `path` (a native UTF-8 path) with `bytes`, keeping the old file's
// owner, group and permission bits, or creates it if there is none. On failure before the
// new bytes are in place the old file is untouched, and the error is the errno of the step
// that failed.
// Where the folder refuses a new file, or the owner cannot be kept, an existing file is
// instead truncated and written in place (its contents are at risk only during that write).
// A symbolic link stays one: the file at the end of its chain of links is replaced. Files
// that saves killed before their rename left in that folder are removed afterwards.
FileReplacement ReplaceFileDurably(const std::string& path, std::string_view bytes);

// Creates the file at `path` holding `bytes` only if nothing has that name yet; otherwise
// fails with EEXIST and leaves what is there alone. Nobody ever sees the file half-written.
std::error_code CreateFileDurably(const std::string& path, std::string_view bytes);

}  // namespace orvane
