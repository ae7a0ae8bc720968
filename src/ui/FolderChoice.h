#pragma once
// The checks a folder goes through when the user chooses one to serve, by Browse…, by
// typing it in the Alias dialog or by dropping it on the window.

#include <QString>
#include <optional>

class QWidget;

namespace orvane {

// Why `folder` cannot be taken as typed, or nothing. A relative folder is refused: the
// window was started from wherever the desktop chose, so there is nothing meaningful to
// resolve it against.
std::optional<QString> ProblemWithFolder(const QString& folder);

// Asks about a folder that does not exist (it may be on a drive not mounted yet) and about
// one that holds private files; true when the user still wants it served.
bool ConfirmChosenFolder(QWidget* parent, const QString& folder);
// The private-files question alone, for a folder the desktop's chooser has just picked.
bool ConfirmPrivateFolder(QWidget* parent, const QString& folder);

}  // namespace orvane
