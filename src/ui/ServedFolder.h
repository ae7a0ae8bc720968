#pragma once
// What the window says about the folder served at "/": where it is and whether it exists,
// for the placeholder and the status bar alike.

#include <QString>
#include <optional>

namespace orvane {

class CServerSettings;

// The local folder of the root alias, or nothing when no alias serves "/".
std::optional<QString> RootFolder(const CServerSettings& settings);
bool FolderExists(const QString& folder);
// One sentence naming a missing served folder and what to do about it.
QString MissingFolderText(const QString& folder);
// The same, short enough for the status bar.
QString MissingFolderStatus(const QString& folder);

}  // namespace orvane
