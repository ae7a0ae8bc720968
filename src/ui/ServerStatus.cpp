#include "ui/ServerStatus.h"

#include <QStringList>

#include "ui/ServedFolder.h"

namespace orvane {

QString ServerStatusText(const ServerStatus& status) {
    if (!status.running) {
        if (status.startFailure.empty()) return QStringLiteral("Stopped");
        return QStringLiteral("Stopped: could not start, %1")
            .arg(QString::fromStdString(status.startFailure).toHtmlEscaped());
    }
    QStringList shown;
    for (const std::string& url : status.urls) {
        const QString text = QString::fromStdString(url).toHtmlEscaped();
        shown << (shown.isEmpty() ? QStringLiteral("<a href=\"%1\">%1</a>").arg(text) : text);
    }
    QString text = QStringLiteral("Serving at %1").arg(shown.join(QStringLiteral("  ")));
    // A saved port of 0 asks for any free port, so a different one is no news.
    if (status.savedPort != 0 && status.savedPort != status.listenedPort)
        text += QStringLiteral(" (restart to use port %1)").arg(status.savedPort);
    // On a line of its own: with the addresses it would be cut off in a narrow window.
    if (!status.reach.isEmpty()) text += QStringLiteral("<br>") + status.reach.toHtmlEscaped();
    // The server runs, but without its folder every request is answered 404.
    if (!status.missingFolder.isEmpty())
        text += QStringLiteral("<br>") + MissingFolderStatus(status.missingFolder).toHtmlEscaped();
    return text;
}

}  // namespace orvane
