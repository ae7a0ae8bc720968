// Helper program for ProcessTest: opens the Settings dialog in its own modal loop, types a
// new port into it, and then posts the stop-and-exit event. The process must end with 0
// from inside the dialog, leaving settings.dat as it was. Prints the server's port first.
// Exit code 3: the dialog closed and the program went on instead of ending.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "server/CHttpServer.h"
#include "ui/CLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CServerApp.h"
#include "ui/CSettingsDlg.h"
#include "ui/CommandIds.h"

using namespace orvane;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::u16string settingsPath = QString::fromLocal8Bit(argv[1]).toStdU16String();
    CServerApp app(argc, argv, settingsPath);
    CMainFrame& frame = app.CreateMainFrame(settingsPath);
    frame.show();
    frame.findChild<QAction*>(QStringLiteral("actionStartServer"))->trigger();
    std::printf("%u\n", frame.GetLogView().GetServer()->GetBoundPort());
    std::fflush(stdout);

    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CSettingsDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        watcher.stop();
        dialog->portEdit->setText(QStringLiteral("9999"));
        QCoreApplication::postEvent(&frame, new QEvent(WM_APP_STOPANDEXIT));
    });
    watcher.start(10);
    QTimer::singleShot(0, [&] {
        frame.findChild<QAction*>(QStringLiteral("actionSettings"))->trigger();
        std::exit(3);
    });
    return QApplication::exec();
}
