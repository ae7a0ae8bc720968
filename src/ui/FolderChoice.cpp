/*
 * Turns the checks on a chosen folder into questions for the user. A relative path is refused
 * outright, with a reason to show. A missing folder and a folder holding private files each get an
 * OK-or-Cancel warning, and a Cancel on either stops the folder being served. Every question goes
 * through ModalHost(), so another host can answer in place of the screen.
 */
#include "ui/FolderChoice.h"

#include <QDir>
#include <QFile>

#include "sharing/PrivateFolders.h"
#include "ui/ModalHost.h"
#include "ui/ServedFolder.h"

namespace orvane {
namespace {

// OK or Cancel, with Cancel the default: the safe answer is the one Enter gives.
bool AskOkOrCancel(QWidget* parent, const QString& caption, const QString& text) {
    Question question;
    question.kind = MessageKind::warning;
    question.caption = caption;
    question.text = text;
    question.choices = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    // Index 1 is Cancel in the choices above, so Enter and Escape both pick it and only choice 0
    // (OK) gives true.
    question.defaultChoice = 1;
    question.cancelChoice = 1;
    return ModalHost().Ask(parent, question) == 0;
}

}  // namespace

std::optional<QString> ProblemWithFolder(const QString& folder) {
    // Only a leading slash counts as absolute, so an empty string is refused too.
    if (folder.startsWith(u'/')) return std::nullopt;
    return QStringLiteral(
               "\"%1\" is a relative folder, and the window has no meaningful current folder "
               "to find it from. Enter the whole path, starting with \"/\", or choose the "
               "folder with Browse\u2026.")
        .arg(folder);
}

bool ConfirmChosenFolder(QWidget* parent, const QString& folder) {
    if (!FolderExists(folder)) {
        const QString text = QStringLiteral(
                                 "The folder %1 does not exist. Until it does (a drive may "
                                 "not be mounted yet), every request for it gets \"404 Not "
                                 "Found\".\n\nServe it all the same?")
                                 .arg(folder);
        // The missing-folder question comes first, and a Cancel here returns before the
        // private-files scan runs.
        if (!AskOkOrCancel(parent, QStringLiteral("Folder Not Found"), text)) return false;
    }
    return ConfirmPrivateFolder(parent, folder);
}

bool ConfirmPrivateFolder(QWidget* parent, const QString& folder) {
    // Both paths go through QFile::encodeName, so the scan sees them in the file system's local
    // encoding rather than as UTF-16.
    const std::vector<PrivateFinding> findings = FindPrivateFiles(
        QFile::encodeName(folder).toStdString(), QFile::encodeName(QDir::homePath()).toStdString());
    if (findings.empty()) return true;
    const QString text = QStringLiteral("%1.\n\nServe %2 all the same?")
                             .arg(QString::fromStdString(PrivateFilesWarning(findings)), folder);
    return AskOkOrCancel(parent, QStringLiteral("Private Files"), text);
}

}  // namespace orvane
