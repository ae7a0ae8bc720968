#include "settings/CServerSettings.h"

#include <optional>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "settings/SettingsFile.h"

namespace orvane {

CServerSettings::CServerSettings() : CServerSettings(SettingsPathFor(ExecutablePath())) {}

CServerSettings::CServerSettings(std::u16string path) : settingsPath(std::move(path)) {
    Load();
}

void CServerSettings::Load() {
    std::string path = WideToUtf8(settingsPath);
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
