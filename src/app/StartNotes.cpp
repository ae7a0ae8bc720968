/*
 * Builds what the console prints around a start so that each suggested command can be pasted into
 * a POSIX shell. ShellWord quotes, MissingFolderText uses it for the mkdir advice, and
 * FirstNetworkUrl picks a URL that is not loopback.
 */
#include "app/StartNotes.h"

#include <cstdint>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/LocalAddresses.h"

namespace orvane {

namespace {

bool IsPlainShellCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._+-@%:,=").find(c) != std::string_view::npos;
}

// "~/rest" for a path inside the home folder, so that the command reads as a person types it.
std::string HomeRelativeShellWord(std::string_view path, std::string_view home) {
    // A home of "/", or the home folder itself, keeps the full path. /home/ann/www under /home/ann
    // gives ~/www, with "~/" left outside the quotes so the shell still expands it.
    if (home.size() > 1 && path.size() > home.size() + 1 && path.starts_with(home) &&
        path[home.size()] == '/') {
        return "~/" + ShellWord(path.substr(home.size() + 1));
    }
    return ShellWord(path);
}

}  // namespace

std::string ShellWord(std::string_view text) {
    // Empty text is never plain, so it becomes '' rather than vanishing from the command.
    bool plain = !text.empty();
    for (char c : text) plain = plain && IsPlainShellCharacter(c);
    if (plain) return std::string(text);
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Closes the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string MissingFolderText(const MissingFolder& missing, std::string_view home,
                              std::string_view configCommand) {
    std::string folder = NativePath(missing.directory);
    std::string alias = WideToUtf8(missing.alias);
    return "the folder " + folder + ", served at " + alias +
           ", does not exist: every request there gets 404 Not Found. Create it with: mkdir -p " +
           HomeRelativeShellWord(folder, home) +
           " (or serve another folder: " + std::string(configCommand) + " alias set " +
           ShellWord(alias) + " DIR)";
}

std::string FirstNetworkUrl(const std::vector<std::string>& addresses, uint16_t port) {
    for (const std::string& address : addresses) {
        // Any address not starting with 127. counts, taken in list order.
        if (!address.starts_with("127.")) return ServerUrls({address}, port).front();
    }
    return {};
}

}  // namespace orvane
