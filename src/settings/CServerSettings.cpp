#include "settings/CServerSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "settings/SettingsFile.h"

namespace orvane {

namespace {

std::optional<std::string> ReadUpTo(int fd, size_t limit) {
    std::string bytes(limit, '\0');
    size_t filled = 0;
    while (filled < limit) {
        ssize_t count = read(fd, bytes.data() + filled, limit - filled);
        if (count == -1 && errno == EINTR) continue;
        if (count == -1) return std::nullopt;
        if (count == 0) break;
        filled += static_cast<size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

// The first `limit` bytes of a regular file; nothing when there is no such file or it cannot
// be read. O_NONBLOCK keeps a FIFO put in the file's place from hanging the start-up.
std::optional<std::string> ReadFileStart(const std::string& path, size_t limit) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd == -1) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) bytes = ReadUpTo(fd, limit);
    close(fd);
    return bytes;
}

}  // namespace

CServerSettings::CServerSettings() : CServerSettings(SettingsPathFor(ExecutablePath())) {}

CServerSettings::CServerSettings(std::u16string path) : settingsPath(std::move(path)) {
    Load();
}

void CServerSettings::Load() {
    std::string path = WideToUtf8(settingsPath);
    if (std::optional<std::string> bytes = ReadFileStart(path, kSettingsReadLimitBytes)) {
        SettingsContent content = ParseSettingsText(SettingsTextFromBytes(*bytes));
        // A file without a "port" entry keeps the first-run port.
        if (content.port) port = *content.port;
        aliases = std::move(content.aliases);
    } else {
        // A first run. The defaults hold even when the file cannot be created; whatever else
        // may be under that name is left alone.
        (void)CreateFileDurably(path, SettingsBytesFromText(kFirstRunSettingsText));
        port = kFirstRunPort;
        aliases.SetSize(0);
        aliases.Add(MakeAliasEntry(kFirstRunAlias, kFirstRunDirectory));
    }
    PublishAliases();
}

bool CServerSettings::Save() {
    std::u16string text = FormatSettingsText(port, aliases);
    std::error_code error =
        ReplaceFileDurably(WideToUtf8(settingsPath), SettingsBytesFromText(text));
    if (!error) return true;
    errno = error.value();
    return false;
}

void CServerSettings::PublishAliases() {
    auto table = std::make_shared<const CAliasTable>(aliases);
    std::lock_guard lock(publishMutex_);
    // The old table is released after the lock, by whoever holds it last.
    published_.swap(table);
}

std::shared_ptr<const CAliasTable> CServerSettings::AliasSnapshot() const {
    std::lock_guard lock(publishMutex_);
    return published_;
}

}  // namespace orvane
