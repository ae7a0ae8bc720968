// The main window: menu states, command routing, the private start and stop-and-exit
// events, and the signals that post them.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <csignal>
#include <memory>
#include <optional>

#include "UiTestSupport.h"
#include "platform/LocalAddresses.h"
#include "server/CHttpServer.h"
#include "sharing/NetworkReach.h"
#include "support/RawClient.h"
#include "ui/CAboutDlg.h"
#include "ui/CLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CServerApp.h"
#include "ui/CommandIds.h"
#include "ui/SignalEvents.h"

using namespace orvane;
using namespace orvane::test;

// Drives one main window per test case through its menu actions, its private start and
// stop-and-exit events, and real signals, then checks menu enablement, the status label, the log
// view and the server's socket. init builds a fresh settings folder and window through the shared
// CServerApp before each case, and cleanup destroys the window before the folder, so every case
// starts stopped with an empty log. The window's exitProcess hook is replaced so an exit request
// only records its code in exitCode. Server() reaches the server through the log view, so it is
// valid only while the view still holds one.
class MainFrameTest : public QObject {
    Q_OBJECT

  public:
    // Each window is created and destroyed through this reference, so the application must outlive
    // every case.
    explicit MainFrameTest(CServerApp& app) : app(app) {}

  private slots:
    void init();
    void cleanup();

    void menusHoldTheCommandsInOrder();
    void freshWindowCanOnlyStart();
    void startAndStopFlipTheMenuStates();
    void failedStartKeepsStartEnabled();
    void statusBarSaysWhereItServesOrWhyNot();
    void requestsShowUpInTheLog();
    void startEventWhileRunningKeepsServing();
    void startEventIgnoresTheMenuState();
    void stopAndExitWhileStoppedExitsWithZero();
    void stopAndExitWhileRunningClosesConnectionsFirst();
    void exitClosesTheWindowAndStopsTheServer();
    void aboutShowsNameVersionAndPicture();
    void signalsPostTheEvents_data();
    void signalsPostTheEvents();

  private:
    QAction* Action(const char* name) const;
    QString LogText() const;
    bool StartEnabled() const { return Action("actionStartServer")->isEnabled(); }
    bool StopEnabled() const { return Action("actionStopServer")->isEnabled(); }
    // Dereferences the log view's server pointer without a check, so it must not be called after a
    // stop-and-exit, where that pointer is expected to become null.
    CHttpServer& Server() { return *frame->GetLogView().GetServer(); }

    CServerApp& app;
    // Reset in cleanup only after the window is destroyed, so the window never outlives the files
    // it was given.
    std::unique_ptr<SettingsFolder> folder;
    // Owned by app, not by the test; set to null after DestroyMainFrame so no later step touches a
    // destroyed window.
    CMainFrame* frame = nullptr;
    // Stays empty until the window asks to end the process; reset in init so a code from an
    // earlier case cannot leak into the next.
    std::optional<int> exitCode;
};

void MainFrameTest::init() {
    folder = std::make_unique<SettingsFolder>();
    // Port 0 is written here, so cases read the real port back through GetBoundPort rather than
    // from the settings.
    folder->WriteSettings(0);
    folder->WriteWebFile(QStringLiteral("index.html"), "<p>hello</p>");
    // Created after the files are written because the window is given the settings path to read.
    frame = &app.CreateMainFrame(folder->SettingsPath());
    exitCode.reset();
    // The hook would otherwise end the process; here an exit request only stores its code for the
    // case to check.
    frame->exitProcess = [this](int code) { exitCode = code; };
    frame->show();
}

void MainFrameTest::cleanup() {
    // Runs after every case, including one that already destroyed the window itself and left frame
    // null.
    app.DestroyMainFrame();
    frame = nullptr;
    folder.reset();
}

// Looks actions up by object name; qFatal ends the whole run instead of letting a missing action
// become a null dereference in a later check.
QAction* MainFrameTest::Action(const char* name) const {
    auto* action = frame->findChild<QAction*>(QLatin1String(name));
    if (!action) qFatal("no action %s", name);
    return action;
}

QString MainFrameTest::LogText() const {
    return ShownLogText(*frame);
}

void MainFrameTest::menusHoldTheCommandsInOrder() {
    QCOMPARE(frame->windowTitle(), QStringLiteral("Orvane"));
    const QList<QAction*> menus = frame->menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
    QCOMPARE(menus[1]->text(), QStringLiteral("&Help"));

    QStringList fileItems;
    for (QAction* item : menus[0]->menu()->actions()) {
        // Separators are recorded as "-", so the comparison also checks where they sit among the
        // File items.
        fileItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    QCOMPARE(fileItems, QStringList({"Start Server", "Stop Server", "-", "Share\u2026", "Settings",
                                     "-", "Exit"}));
    QCOMPARE(menus[1]->menu()->actions().size(), 1);
    QCOMPARE(menus[1]->menu()->actions()[0]->text(), QStringLiteral("&About..."));

    // Each action carries a command number in its data; the exact values are pinned as they stand.
    QCOMPARE(Action("actionStartServer")->data().toInt(), 32771);
    QCOMPARE(Action("actionStopServer")->data().toInt(), 32772);
    QCOMPARE(Action("actionSettings")->data().toInt(), 32773);
    QCOMPARE(Action("actionShare")->data().toInt(), 32774);
    QCOMPARE(Action("actionAbout")->data().toInt(), 57664);
    QCOMPARE(Action("actionExit")->data().toInt(), 57665);
}

void MainFrameTest::freshWindowCanOnlyStart() {
    QVERIFY(StartEnabled());
    QVERIFY(!StopEnabled());
    QVERIFY(Action("actionSettings")->isEnabled());
    QVERIFY(Action("actionExit")->isEnabled());
    QVERIFY(Action("actionAbout")->isEnabled());
    // Lets any queued log output reach the view before checking that nothing was logged.
    QCoreApplication::processEvents();
    QCOMPARE(LogText(), QString());

    // A disabled item does nothing, as in any menu.
    Action("actionStopServer")->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(LogText(), QString());
}

void MainFrameTest::startAndStopFlipTheMenuStates() {
    Action("actionStartServer")->trigger();
    QVERIFY(frame->GetLogView().IsRunning());
    QVERIFY(!StartEnabled());
    QVERIFY(StopEnabled());
    QVERIFY(Listening(Server().GetBoundPort()));
    // QTRY polls because the start line reaches the log after trigger returns.
    QTRY_COMPARE(LogText(), QStringLiteral("Orvane started successfully..."));

    // Taken before the stop so the socket can still be checked as closed afterwards.
    const uint16_t port = Server().GetBoundPort();
    Action("actionStopServer")->trigger();
    QVERIFY(!frame->GetLogView().IsRunning());
    QVERIFY(StartEnabled());
    QVERIFY(!StopEnabled());
    QVERIFY(!Listening(port));
    QTRY_COMPARE(LogText(), QStringLiteral("Orvane started successfully...\nOrvane stopped"));

    // And round again: the menu follows every change, not only the first.
    Action("actionStartServer")->trigger();
    QVERIFY(!StartEnabled());
    QVERIFY(StopEnabled());
}

void MainFrameTest::failedStartKeepsStartEnabled() {
    // The holder keeps its port in use for the rest of the case, so the start below cannot bind
    // it.
    PortHolder holder;
    QVERIFY(holder.Port() != 0);
    // Changing the settings in memory is enough for the next start to try this port.
    Server().GetSettings().port = holder.Port();

    Action("actionStartServer")->trigger();
    QVERIFY(!frame->GetLogView().IsRunning());
    QVERIFY(StartEnabled());
    QVERIFY(!StopEnabled());
    QTRY_COMPARE(LogText(), QStringLiteral("Failed to bind server socket"));

    // The menus ask again whenever they open, and the answer stays the same.
    emit frame->findChild<QMenu*>(QStringLiteral("fileMenu"))->aboutToShow();
    QVERIFY(StartEnabled());
    QVERIFY(!StopEnabled());
}

void MainFrameTest::statusBarSaysWhereItServesOrWhyNot() {
    auto* status = frame->findChild<QLabel*>(QStringLiteral("serverStatus"));
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("Stopped"));

    Action("actionStartServer")->trigger();
    QVERIFY(frame->GetLogView().IsRunning());
    const uint16_t port = Server().GetBoundPort();
    QString urls;
    // Builds the expected text: the first URL becomes a link whose target and text are both the
    // URL, each later one follows after two spaces, e.g. "a" then "b" gives <a href="a">a</a>  b.
    for (const std::string& url : ServerUrls(ReachableIPv4Addresses(), port)) {
        const QString text = QString::fromStdString(url);
        urls += urls.isEmpty() ? QStringLiteral("<a href=\"%1\">%1</a>").arg(text)
                               : QStringLiteral("  ") + text;
    }
    const QString reach =
        QString::fromStdString(ReachLine(ClassifyReach(ReachableIPv4Addresses())));
    QCOMPARE(status->text(), QStringLiteral("Serving at %1<br>%2").arg(urls, reach));
    QVERIFY(status->openExternalLinks());

    // The saved port acts at the next start.
    Server().GetSettings().port = port == 65535 ? 65534 : port + 1;
    // Refreshes the label without restarting, so it shows the pending port next to the URLs still
    // in use.
    frame->UpdateCommandStates();
    QCOMPARE(status->text(), QStringLiteral("Serving at %1 (restart to use port %2)<br>%3")
                                 .arg(urls)
                                 .arg(Server().GetSettings().port)
                                 .arg(reach));

    Action("actionStopServer")->trigger();
    QCOMPARE(status->text(), QStringLiteral("Stopped"));

    PortHolder holder;
    QVERIFY(holder.Port() != 0);
    Server().GetSettings().port = holder.Port();
    Action("actionStartServer")->trigger();
    QCOMPARE(status->text(),
             QStringLiteral("Stopped: could not start, port %1 is in use by another program")
                 .arg(holder.Port()));
    // Compared with endsWith because the log still holds the earlier start and stop lines.
    QTRY_VERIFY(LogText().endsWith(QStringLiteral("Failed to bind server socket")));
}

void MainFrameTest::requestsShowUpInTheLog() {
    Action("actionStartServer")->trigger();
    // The listener logs its start after Start returns: a request served first would come
    // before that line.
    QTRY_COMPARE(LogText(), QStringLiteral("Orvane started successfully..."));
    const std::string answer =
        Exchange(Server().GetBoundPort(), "GET /index.html HTTP/1.0\r\n\r\n");
    QVERIFY2(answer.find("<p>hello</p>") != std::string::npos, answer.c_str());

    // Waits for the request's entry to follow the start line as the second of two.
    QTRY_COMPARE(ControlLines(LogText()).size(), 2);
    const QString line = ControlLines(LogText())[1];
    // Only the start and end of the entry are compared; the text between them is not checked.
    QVERIFY2(line.startsWith(QStringLiteral("[127.0.0.1 - ")), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral("] \"GET /index.html HTTP/1.0\"")), qPrintable(line));
}

void MainFrameTest::startEventWhileRunningKeepsServing() {
    Action("actionStartServer")->trigger();
    const uint16_t port = Server().GetBoundPort();

    // postEvent only queues the event; processEvents delivers it so the checks below see its
    // effect.
    QCoreApplication::postEvent(frame, new QEvent(WM_APP_STARTSERVER));
    QCoreApplication::processEvents();

    QVERIFY(frame->GetLogView().IsRunning());
    QVERIFY(!StartEnabled());
    QVERIFY(StopEnabled());
    // The unchanged port and the page still being served show the running server kept going.
    QCOMPARE(Server().GetBoundPort(), port);
    const std::string answer = Exchange(port, "GET /index.html HTTP/1.0\r\n\r\n");
    QVERIFY2(answer.find("<p>hello</p>") != std::string::npos, answer.c_str());
    QVERIFY(!exitCode.has_value());
}

void MainFrameTest::startEventIgnoresTheMenuState() {
    // Posted with Start still enabled and no menu trigger, so the event alone must start the
    // server.
    QCoreApplication::postEvent(frame, new QEvent(WM_APP_STARTSERVER));
    QCoreApplication::processEvents();
    QVERIFY(frame->GetLogView().IsRunning());
    QVERIFY(Listening(Server().GetBoundPort()));
    // The event refreshes the menu, which the menu's own commands never saw.
    QVERIFY(!StartEnabled());
    QVERIFY(StopEnabled());
}

void MainFrameTest::stopAndExitWhileStoppedExitsWithZero() {
    QCoreApplication::postEvent(frame, new QEvent(WM_APP_STOPANDEXIT));
    QCoreApplication::processEvents();
    // Code 0 even though nothing was running; the window also drops its server, so Server() must
    // not be used after this.
    QCOMPARE(exitCode, std::optional<int>(0));
    QCOMPARE(frame->GetLogView().GetServer(), nullptr);
    QTRY_COMPARE(LogText(), QStringLiteral("Orvane stopped"));
}

void MainFrameTest::stopAndExitWhileRunningClosesConnectionsFirst() {
    Action("actionStartServer")->trigger();
    const uint16_t port = Server().GetBoundPort();
    RawClient idle(port);  // sends nothing: its connection is still open at the stop
    QVERIFY(idle.Connected());
    // Waits until the server counts the idle client, so the stop really has an open connection to
    // close.
    QTRY_COMPARE(Server().GetOpenConnections(), 1);

    bool connectionClosedAtExit = false;
    bool listenerClosedAtExit = false;
    // The hook runs at the moment of exit, so sampling the listener and the idle connection here
    // shows both were closed before the exit was requested.
    frame->exitProcess = [&](int code) {
        exitCode = code;
        listenerClosedAtExit = !Listening(port);
        connectionClosedAtExit = idle.ClosedWithoutAnswer(0);
    };
    QCoreApplication::postEvent(frame, new QEvent(WM_APP_STOPANDEXIT));
    QCoreApplication::processEvents();

    QCOMPARE(exitCode, std::optional<int>(0));
    QVERIFY(listenerClosedAtExit);
    QVERIFY(connectionClosedAtExit);
    QTRY_COMPARE(LogText(), QStringLiteral("Orvane started successfully...\nOrvane stopped"));
}

void MainFrameTest::exitClosesTheWindowAndStopsTheServer() {
    Action("actionStartServer")->trigger();
    const uint16_t port = Server().GetBoundPort();
    QVERIFY(frame->isVisible());

    // Exit only closes the window: no code is recorded, so the process is never asked to end.
    Action("actionExit")->trigger();
    QVERIFY(!frame->isVisible());
    QVERIFY(!exitCode.has_value());

    // The server is checked as stopped only after the window is destroyed; frame is nulled because
    // the window is gone.
    app.DestroyMainFrame();
    frame = nullptr;
    QVERIFY(!Listening(port));
}

void MainFrameTest::aboutShowsNameVersionAndPicture() {
    // Answers the modal About dialog with the script below, so trigger returns instead of waiting
    // for a user.
    ScriptedModalHost host;
    QString title, name, version, settingsPath;
    int pictures = 0;
    host.Expect<CAboutDlg>([&](CAboutDlg& about) {
        title = about.windowTitle();
        name = about.findChild<QLabel*>(QStringLiteral("productName"))->text();
        version = about.findChild<QLabel*>(QStringLiteral("versionText"))->text();
        settingsPath = about.findChild<QLabel*>(QStringLiteral("settingsPath"))->text();
        for (QLabel* label : about.findChildren<QLabel*>()) {
            // Counts every label that shows a picture, whatever its name.
            if (!label->pixmap().isNull()) ++pictures;
        }
        // Accepting closes the dialog so the modal call inside trigger can return.
        about.accept();
    });
    Action("actionAbout")->trigger();

    // Together these show the scripted dialog was used and no other modal window appeared.
    QVERIFY(host.AllScriptsUsed());
    QVERIFY(host.unexpected.empty());
    QCOMPARE(title, QStringLiteral("About Orvane"));
    QCOMPARE(name, QStringLiteral("Orvane"));
    QCOMPARE(version, QStringLiteral("Version 1.0.0.1"));
    QCOMPARE(settingsPath,
             QStringLiteral("Settings: ") + QString::fromStdU16String(folder->SettingsPath()));
    QCOMPARE(pictures, 2);  // the icon and the picture
}

void MainFrameTest::signalsPostTheEvents_data() {
    QTest::addColumn<int>("stopSignal");
    // Both stop signals run the same case and must end with the same exit code.
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void MainFrameTest::signalsPostTheEvents() {
    QFETCH(int, stopSignal);
    // Scoped to the case, so it is destroyed before cleanup destroys the window.
    SignalEvents signalEvents(frame);

    ::raise(SIGUSR1);
    QTRY_VERIFY(frame->GetLogView().IsRunning());
    QVERIFY(Listening(Server().GetBoundPort()));
    QVERIFY(!StartEnabled());

    ::raise(SIGUSR1);  // while running: nothing changes
    // A fixed wait, since there is no change to poll for: the second SIGUSR1 must leave the server
    // running and request no exit.
    QTest::qWait(50);
    QVERIFY(frame->GetLogView().IsRunning());
    QVERIFY(!exitCode.has_value());

    ::raise(stopSignal);
    QTRY_COMPARE(exitCode, std::optional<int>(0));
    QCOMPARE(frame->GetLogView().GetServer(), nullptr);
}

ORVANE_UI_TEST_MAIN(MainFrameTest)

#include "MainFrameTest.moc"
