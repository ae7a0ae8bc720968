/*
 * Finds the folder of the root alias in the settings, checks that it is a directory, and words its
 * absence at two lengths: a full sentence for the placeholder and a short one for the status bar.
 */
#include "ui/ServedFolder.h"

#include <QFileInfo>

#include "settings/CServerSettings.h"

namespace orvane {

std::optional<QString> RootFolder(const CServerSettings& settings) {
    for (int i = 0; i < settings.aliases.GetSize(); ++i) {
        // The root alias is stored as a single backslash. The first alias that matches wins, and
        // any later duplicate is ignored.
        if (settings.aliases[i].alias == u"\\")
            return QString::fromStdU16String(settings.aliases[i].directory);
    }
    return std::nullopt;
}

bool FolderExists(const QString& folder) {
    return QFileInfo(folder).isDir();
}

QString MissingFolderText(const QString& folder) {
    return QStringLiteral(
               "The folder %1, served at /, does not exist, so every request gets \"404 Not "
               "Found\". Create it, or choose another folder: drop one on this window, or "
               "use File \u2192 Settings (Edit, then Browse\u2026).")
        .arg(folder);
}

QString MissingFolderStatus(const QString& folder) {
    return QStringLiteral("The folder %1 does not exist: every request gets \"404 Not Found\".")
        .arg(folder);
}

}  // namespace orvane
