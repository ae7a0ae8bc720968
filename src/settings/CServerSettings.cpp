#include "settings/CServerSettings.h"

#include <optional>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"

namespace orvane {

CServerSettings::CServerSettings() : CServerSettings(LocateProcessSettings().file) {}

CServerSettings::CServerSettings(std::string file)
    : settingsFile(std::move(file)), settingsPath(Utf8ToWide(settingsFile)) {
    Load();
}

CServerSettings::CServerSettings(std::u16string path) : CServerSettings(WideToUtf8(path)) {}

void CServerSettings::Load() {
    const std::string& path = settingsFile;
    if (std::optional<std::string> bytes = ReadRegularFile(path, kSettingsReadLimitBytes)) {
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
        ReplaceFileDurably(settingsFile, SettingsBytesFromText(text));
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
