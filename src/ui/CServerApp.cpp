/*
 * Builds the Qt application, owns the one main frame and the SignalEvents object tied to it, and
 * handles the About and Exit commands the frame passes on. InitInstance creates and shows the
 * frame and may post the start event. Run spins the event loop and then tears the frame down.
 * DestroyMainFrame drops the signal hook before the frame, so the hook never outlives the frame
 * whose address it was given.
 */
#include "ui/CServerApp.h"

#include "server/CHttpServer.h"
#include "ui/AppIcon.h"
#include "ui/CAboutDlg.h"
#include "ui/CLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CommandIds.h"
#include "ui/SignalEvents.h"

namespace orvane {

const std::array<CommandEntry<CServerApp>, 2> CServerApp::commandMap = {{
    {ID_APP_ABOUT, &CServerApp::OnAppAbout},
    {ID_APP_EXIT, &CServerApp::OnAppExit},
}};

CServerApp::CServerApp(int& argc, char** argv, std::u16string settingsPath, bool startAtOnce)
    : application(argc, argv), settingsPath(std::move(settingsPath)), startAtOnce(startAtOnce) {
    // These static calls run after the QApplication member is built, since it is the first member
    // and so is constructed first.
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("orvane"));
    QApplication::setWindowIcon(AppIcon());
}

CServerApp::~CServerApp() {
    // Run may already have destroyed the frame; resetting empty pointers again does nothing.
    DestroyMainFrame();
}

bool CServerApp::InitInstance() {
    CMainFrame& frame = CreateMainFrame(settingsPath);
    signalEvents = std::make_unique<SignalEvents>(&frame);
    frame.show();
    // Posted, not called: the server starts once the window is up.
    if (startAtOnce) {
        QCoreApplication::postEvent(&frame, new QEvent(WM_APP_STARTSERVER));
    }
    return true;
}

int CServerApp::Run() {
    const int exitCode = QApplication::exec();
    DestroyMainFrame();
    return exitCode;
}

CMainFrame& CServerApp::CreateMainFrame(const std::u16string& path) {
    // The old frame and its signal hook go first, so there is never more than one frame. Only
    // InitInstance makes a new signal hook.
    DestroyMainFrame();
    // Passing this as the frame's application makes the commands the view and frame ignore end up
    // in OnCommand here.
    mainFrame = std::make_unique<CMainFrame>(path, this);
    return *mainFrame;
}

void CServerApp::DestroyMainFrame() {
    signalEvents.reset();
    // The frame takes the log view, and the view the server, with it.
    mainFrame.reset();
}

bool CServerApp::OnCommand(int id) {
    return DispatchCommand<CServerApp>(*this, commandMap, id);
}

bool CServerApp::OnUpdateCommand(int, CommandState&) {
    return false;
}

void CServerApp::OnAppAbout() {
    QString shownPath;
    // Without a frame or a server, the dialog gets an empty path.
    if (CHttpServer* server = mainFrame ? mainFrame->GetLogView().GetServer() : nullptr)
        shownPath = QString::fromStdU16String(server->GetSettings().settingsPath);
    CAboutDlg dialog(mainFrame.get(), shownPath);
    dialog.DoModal();
}

void CServerApp::OnAppExit() {
    // Exit only closes the frame; with no frame it does nothing.
    if (mainFrame) mainFrame->close();
}

}  // namespace orvane
