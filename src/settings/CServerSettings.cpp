#include "settings/CServerSettings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"

namespace orvane {

CServerSettings::CServerSettings() {
    const ThisRunSettings& thisRun = SettingsForThisRun();
    if (!thisRun.folder.empty()) {
        ServeForThisRunOnly(thisRun);
        return;
    }
    SettingsLocation location = LocateProcessSettings();
    settingsFile = location.file;
    settingsPath = Utf8ToWide(settingsFile);
    Load(FirstRunValuesFor(location));
    if (thisRun.port) port = *thisRun.port;
}

CServerSettings::CServerSettings(std::string file)
    : CServerSettings(file, FirstRunValuesFor({file, SettingsPlace::named})) {
}

CServerSettings::CServerSettings(std::string file, const FirstRunValues& firstRun)
    : settingsFile(std::move(file)), settingsPath(Utf8ToWide(settingsFile)) {
    Load(firstRun);
}

CServerSettings::CServerSettings(std::u16string path) : CServerSettings(WideToUtf8(path)) {
}

CServerSettings::CServerSettings(std::u16string path, const FirstRunValues& firstRun)
    : CServerSettings(WideToUtf8(path), firstRun) {
}

namespace {

// Standard error is where a problem with the file is told, once per load; the window's log
// is left to the server.
void Tell(const std::string& settingsFile, std::u16string_view text) {
    std::string line = "orvane: " + settingsFile + ": " + WideToUtf8(text) + "\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void CServerSettings::ServeForThisRunOnly(const ThisRunSettings& thisRun) {
    forThisRunOnly = true;
    if (thisRun.port) port = *thisRun.port;
    aliases.Add(MakeAliasEntry(kFirstRunAlias, Utf8ToWide(thisRun.folder)));
    PublishAliases();
}

void CServerSettings::Load(const FirstRunValues& firstRun) {
    const std::string& path = settingsFile;
    std::error_code why;
    // Two bytes more than are read back, to know whether anything lies past them.
    std::optional<std::string> bytes = ReadRegularFile(path, kSettingsReadLimitBytes + 2, why);
    loadFailure.clear();
    loadedWithWarnings = false;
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
        if (std::optional<std::u16string> note = CutShortNote(*bytes))
            content.notes.push_back(*note);
        for (const std::u16string& note : content.notes) Tell(settingsFile, note);
        loadedWithWarnings = !content.notes.empty();
    } else {
        port = firstRun.port;
        aliases.SetSize(0);
        aliases.Add(MakeAliasEntry(kFirstRunAlias, firstRun.directory));
        if (why == std::errc::no_such_file_or_directory) {
            // A first run. The defaults hold even when the file cannot be created; whatever
            // else may be under that name is left alone.
            (void)CreateFileDurably(path, SettingsBytesFromText(FirstRunSettingsText(
                                              firstRun.port, firstRun.directory)));
        } else {
            loadFailure = why;
            Tell(settingsFile, u"the file cannot be read (" + Utf8ToWide(why.message()) +
                                   u"); the defaults are in use, and no change is saved until "
                                   u"it can be read");
        }
    }
    PublishAliases();
}

namespace {

// Copies the file as it is now to `keptFile`; false when there is no file left to copy.
bool KeepBytes(const std::string& settingsFile, const std::string& keptFile,
               std::error_code& error) {
    std::optional<std::string> bytes = ReadRegularFile(settingsFile, SIZE_MAX, error);
    if (!bytes) {
        if (error == std::errc::no_such_file_or_directory) error.clear();
        return false;
    }
    error = ReplaceFileDurably(keptFile, *bytes).error;
    return !error;
}

CServerSettings::SaveResult Failed(std::error_code error) {
    errno = error.value();
    CServerSettings::SaveResult result;
    result.error = error;
    return result;
}

}  // namespace

CServerSettings::SaveResult CServerSettings::Save() {
    if (forThisRunOnly) return {};
    if (loadFailure) return Failed(loadFailure);
    SaveResult result;
    if (loadedWithWarnings) {
        // What the warnings were about is not replaced before a copy of it is safe.
        std::string keptFile = settingsFile + ".damaged";
        std::error_code error;
        if (KeepBytes(settingsFile, keptFile, error)) result.keptDamagedFile = keptFile;
        if (error) return Failed(error);
        loadedWithWarnings = false;
    }
    std::u16string text = FormatSettingsText(port, aliases);
    FileReplacement replaced = ReplaceFileDurably(settingsFile, SettingsBytesFromText(text));
    if (replaced.error) errno = replaced.error.value();
    result.error = replaced.error;
    result.written = replaced.written;
    return result;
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
