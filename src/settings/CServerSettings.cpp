#include "settings/CServerSettings.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"

namespace orvane {

CServerSettings::CServerSettings() : CServerSettings(LocateProcessSettings().file) {
}

CServerSettings::CServerSettings(std::string file)
    : settingsFile(std::move(file)), settingsPath(Utf8ToWide(settingsFile)) {
    Load();
}

CServerSettings::CServerSettings(std::u16string path) : CServerSettings(WideToUtf8(path)) {
}

namespace {

// Standard error is where a problem with the file is told, once per load; the window's log
// is left to the server.
void Tell(const std::string& settingsFile, std::u16string_view text) {
    std::string line = "orvane: " + settingsFile + ": " + WideToUtf8(text) + "\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void CServerSettings::Load() {
    const std::string& path = settingsFile;
    std::error_code why;
    // Two bytes more than are read back, to know whether anything lies past them.
    std::optional<std::string> bytes = ReadRegularFile(path, kSettingsReadLimitBytes + 2, why);
    loadFailure.clear();
    if (bytes) {
        std::u16string text = SettingsTextFromBytes(*bytes);
        SettingsContent content = ParseSettingsText(text);
        // A file without a "port" entry keeps the first-run port.
        if (content.port) port = *content.port;
        aliases = std::move(content.aliases);
        if (bytes->size() > kSettingsReadLimitBytes && text.size() == kSettingsReadLimitChars) {
            content.notes.push_back(u"everything past byte " +
                                    Utf8ToWide(std::to_string(kSettingsReadLimitBytes)) +
                                    u" was ignored");
        }
        for (const std::u16string& note : content.notes) Tell(settingsFile, note);
    } else {
        port = kFirstRunPort;
        aliases.SetSize(0);
        aliases.Add(MakeAliasEntry(kFirstRunAlias, kFirstRunDirectory));
        if (why == std::errc::no_such_file_or_directory) {
            // A first run. The defaults hold even when the file cannot be created; whatever
            // else may be under that name is left alone.
            (void)CreateFileDurably(path, SettingsBytesFromText(kFirstRunSettingsText));
        } else {
            loadFailure = why;
            Tell(settingsFile, u"the file cannot be read (" + Utf8ToWide(why.message()) +
                                   u"); the defaults are in use, and no change is saved until "
                                   u"it can be read");
        }
    }
    PublishAliases();
}

bool CServerSettings::Save() {
    if (loadFailure) {
        errno = loadFailure.value();
        return false;
    }
    std::u16string text = FormatSettingsText(port, aliases);
    std::error_code error = ReplaceFileDurably(settingsFile, SettingsBytesFromText(text));
    if (!error) return true;
    errno = error.value();
    return false;
}

void CServerSettings::PublishAliases() {
    auto table = std::make_shared<const CAliasTable>(aliases);
    std::lock_guard lock(publishMutex);
    // The old table is released after the lock, by whoever holds it last.
    published.swap(table);
}

std::shared_ptr<const CAliasTable> CServerSettings::AliasSnapshot() const {
    std::lock_guard lock(publishMutex);
    return published;
}

}  // namespace orvane
