#pragma once
// The server's whole configuration and the settings.dat file it is loaded from and saved to.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/RuntimeClass.h"
#include "settings/CAliasTable.h"
#include "settings/FirstRun.h"

namespace orvane {

class CServerSettings {
  public:
    // Loads the process's settings.dat (SettingsLocation.h), or creates it on a first run;
    // or, when the command line named a folder, serves that folder for this run only.
    CServerSettings();
    // Loads (or creates) the file at `settingsFile`, the path's bytes as the OS takes them.
    // A first run writes `firstRun`; without it, the values a first run of this process would
    // choose for a file named with --settings.
    explicit CServerSettings(std::string settingsFile);
    CServerSettings(std::string settingsFile, const FirstRunValues& firstRun);
    // The same for a path in UTF-16: tests give each case its own.
    explicit CServerSettings(std::u16string settingsPath);
    CServerSettings(std::u16string settingsPath, const FirstRunValues& firstRun);

    CServerSettings(const CServerSettings&) = delete;
    CServerSettings& operator=(const CServerSettings&) = delete;

    // What a save did.
    struct SaveResult {
        // Empty when the file holds the new settings and the disk has confirmed them.
        std::error_code error;
        // The file holds the new settings even though `error` is set: the folder could not be
        // flushed after the rename, so a power cut may still bring the old file back.
        bool written = false;
        // Where the old bytes of a file that loaded with warnings were kept before this save
        // replaced them; empty when none were.
        std::string keptDamagedFile;
        // True only when the new settings are in the file and on disk.
        explicit operator bool() const { return !error; }
    };

    // Rewrites the file from `port` and `aliases`, atomically. On failure errno also says why;
    // unless `written`, the old file is then untouched. Always fails while `loadFailure` is
    // set. The first save over a file that loaded with warnings keeps its old bytes beside
    // it, in settingsFile + ".damaged". Writes nothing and succeeds while `forThisRunOnly` is
    // set.
    SaveResult Save();

    // Built from a folder named on the command line: no file is read or written, and changes
    // last for this run only.
    bool forThisRunOnly = false;

    // Set when settings.dat exists but could not be read (permission, I/O error, something
    // other than a regular file). The defaults are in use, and the file, which may hold
    // settings nobody has seen, is never replaced: every Save fails with this error.
    std::error_code loadFailure;

    // The file every load and save uses, as bytes: a folder's name need not be UTF-8.
    std::string settingsFile;
    // The same path in UTF-16, for showing it.
    std::u16string settingsPath;
    uint16_t port = 80;
    // The UI thread's working table. After changing it, call PublishAliases so that
    // connection threads see the change; they never read this member directly.
    CAliasTable aliases;
    int32_t useBindAddress = 0;
    uint32_t bindAddress = 0;  // network byte order
    int32_t requestTimeoutMs = 10000;
    std::u16string serverName = u"Orvane";
    // Class of the connection objects; null means the engine's own CHttpClient.
    const RuntimeClass* clientClass = nullptr;

    // Makes the current `aliases` the table that connection threads map requests through.
    void PublishAliases();
    // The published table: immutable, so a request holds one snapshot for its whole mapping.
    std::shared_ptr<const CAliasTable> AliasSnapshot() const;

  private:
    void ServeForThisRunOnly(const ThisRunSettings& thisRun);
    void Load(const FirstRunValues& firstRun);

    // The loaded file had something to warn about; its bytes are kept before a save.
    bool loadedWithWarnings = false;
    mutable std::mutex publishMutex;
    std::shared_ptr<const CAliasTable> published;
};

}  // namespace orvane
