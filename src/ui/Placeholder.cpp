/*
 * Picks one of three texts: no root alias at all, a root folder that is missing (the wording
 * shared with the status bar), or where and how the root folder will be served. Only the last adds
 * the hint on serving another folder.
 */
#include "ui/Placeholder.h"

#include "ui/ServedFolder.h"

namespace orvane {

QString PlaceholderText(const PlaceholderFacts& facts) {
    const QString elsewhere = QStringLiteral(
        "To serve another folder, drop it on this window, or choose it in File \u2192 "
        "Settings (Edit, then Browse\u2026).");
    if (!facts.rootFolder) {
        return QStringLiteral(
            "No folder is served at /. Drop a folder on this window to serve it, or add one "
            "in File \u2192 Settings (Add, then Browse\u2026).");
    }
    if (!facts.rootFolderExists) return MissingFolderText(*facts.rootFolder);
    // With port 0 the address is not known until the server starts, so facts.url is used only for
    // a fixed port.
    const QString where = facts.port == 0 ? QStringLiteral("on a free port chosen when it starts")
                                          : QStringLiteral("at %1").arg(facts.url);
    return QStringLiteral(
               "Orvane will serve the folder %1 %2\n\nStart it with File \u2192 Start "
               "Server.\n\n%3")
        .arg(*facts.rootFolder, where, elsewhere);
}

}  // namespace orvane
