#include "ui/CMainFrame.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <cstdlib>

#include "platform/LocalAddresses.h"
#include "server/CHttpServer.h"
#include "server/StartFailure.h"
#include "sharing/NetworkReach.h"
#include "ui/AppIcon.h"
#include "ui/CLogView.h"
#include "ui/CShareDlg.h"
#include "ui/CommandIds.h"
#include "ui/ServedFolder.h"
#include "ui/ServerStatus.h"

namespace orvane {
namespace {

// The one local folder a drag carries, or an empty text.
QString DraggedFolder(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    if (!FolderExists(path)) return {};
    // "/srv/www/" and "/srv/www" are the same folder; the alias keeps the plain form.
    return path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path;
}

}  // namespace

const std::array<CommandEntry<CMainFrame>, 4> CMainFrame::commandMap = {{
    {ID_START_SERVER, &CMainFrame::OnStartServer},
    {ID_STOP_SERVER, &CMainFrame::OnStopServer},
    {ID_SETTINGS, &CMainFrame::OnSettings},
    {ID_SHARE, &CMainFrame::OnShare},
}};

CMainFrame::CMainFrame(const std::u16string& settingsPath, ICommandTarget* application)
    : exitProcess([](int exitCode) { std::exit(exitCode); }), application(application) {
    setWindowIcon(AppIcon());
    logView = new CLogView(settingsPath, this);
    setCentralWidget(logView);
    setFocusProxy(logView);
    CreateMenus();
    serverStatus = new QLabel(this);
    serverStatus->setObjectName(QStringLiteral("serverStatus"));
    serverStatus->setTextFormat(Qt::RichText);
    serverStatus->setOpenExternalLinks(true);  // the address opens in the default browser
    statusBar()->addWidget(serverStatus, 1);
    setAcceptDrops(true);
    UpdateCommandStates();
    resize(640, 440);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::RouteCommand(int id) {
    if (logView->OnCommand(id)) return;
    if (OnCommand(id)) return;
    if (application) application->OnCommand(id);
}

void CMainFrame::UpdateCommandStates() {
    for (QAction* action : commandActions) {
        CommandState state;
        RouteUpdate(action->data().toInt(), state);
        action->setEnabled(state.enabled);
    }
    ShowServerStatus();
    ShowTitle();
}

// A folder named on the command line is served for this run only: the title says so, so
// that nobody expects the changes to be there next time.
void CMainFrame::ShowTitle() {
    CHttpServer* server = logView->GetServer();
    if (!server || !server->GetSettings().forThisRunOnly) {
        setWindowTitle(QStringLiteral("Orvane"));
        return;
    }
    const auto root = RootFolder(server->GetSettings());
    setWindowTitle(root ? QStringLiteral("Orvane \u2014 serving %1 for this run").arg(*root)
                        : QStringLiteral("Orvane \u2014 for this run"));
}

void CMainFrame::ShowServerStatus() {
    ServerStatus status;
    status.running = logView->IsRunning();
    if (CHttpServer* server = logView->GetServer()) {
        status.listenedPort = server->GetBoundPort();
        status.savedPort = server->GetSettings().port;
    }
    status.urls = serverUrls;
    status.startFailure = startFailure;
    if (status.running) {
        status.reach = QString::fromStdString(ReachLine(ClassifyReach(serverAddresses)));
        const auto root = RootFolder(logView->GetServer()->GetSettings());
        if (root && !FolderExists(*root)) status.missingFolder = *root;
    }
    serverStatus->setText(ServerStatusText(status));
}

// Starts the server and learns where it serves, or why it could not start; the log line of a
// failure is the engine's own.
void CMainFrame::StartServer() {
    const bool wasRunning = logView->IsRunning();
    logView->StartServer();
    CHttpServer* server = logView->GetServer();
    if (wasRunning || !server) return;
    if (logView->IsRunning()) {
        startFailure.clear();
        serverAddresses = ReachableIPv4Addresses();
        serverUrls = ServerUrls(serverAddresses, server->GetBoundPort());
    } else {
        startFailure = StartFailureText(server->GetStartError(), server->GetSettings().port);
    }
}

void CMainFrame::RouteUpdate(int id, CommandState& state) {
    if (logView->OnUpdateCommand(id, state)) return;
    if (OnUpdateCommand(id, state)) return;
    if (application) application->OnUpdateCommand(id, state);
}

bool CMainFrame::OnCommand(int id) {
    return DispatchCommand<CMainFrame>(*this, commandMap, id);
}

bool CMainFrame::OnUpdateCommand(int, CommandState&) {
    return false;
}

bool CMainFrame::event(QEvent* event) {
    // The private events call the view directly, not through the menu: they are accepted in
    // every state, whatever the menu items' states say.
    if (event->type() == WM_APP_STARTSERVER) {
        StartServer();
        UpdateCommandStates();
    } else if (event->type() == WM_APP_STOPANDEXIT) {
        logView->StopServer();
        // No server thread may run while the process ends.
        logView->DestroyServer();
        exitProcess(0);
    } else if (event->type() == QEvent::WindowActivate) {
        // The user may have made or removed the folder while away from the window.
        logView->UpdatePlaceholder();
        ShowServerStatus();
    }
    return QMainWindow::event(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!DraggedFolder(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QString folder = DraggedFolder(event->mimeData());
    if (folder.isEmpty()) return;
    event->acceptProposedAction();
    // Asked once the drop is over: a modal question inside it would hold the source's drag.
    QMetaObject::invokeMethod(
        this,
        [this, folder] {
            logView->ServeFolder(folder);
            UpdateCommandStates();
        },
        Qt::QueuedConnection);
}

void CMainFrame::OnStartServer() {
    StartServer();
}

void CMainFrame::OnStopServer() {
    logView->StopServer();
    startFailure.clear();
}

void CMainFrame::OnSettings() {
    logView->EditSettings();
}

void CMainFrame::OnShare() {
    CHttpServer* server = logView->GetServer();
    if (!server) return;
    const bool running = logView->IsRunning();
    const uint16_t port = running ? server->GetBoundPort() : server->GetSettings().port;
    CShareDlg dialog(running ? serverAddresses : ReachableIPv4Addresses(), port, running, this);
    dialog.DoModal();
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    AddCommand(*file, QStringLiteral("Start Server"), ID_START_SERVER, "actionStartServer");
    AddCommand(*file, QStringLiteral("Stop Server"), ID_STOP_SERVER, "actionStopServer");
    file->addSeparator();
    AddCommand(*file, QStringLiteral("Share\u2026"), ID_SHARE, "actionShare");
    AddCommand(*file, QStringLiteral("Settings"), ID_SETTINGS, "actionSettings");
    file->addSeparator();
    AddCommand(*file, QStringLiteral("Exit"), ID_APP_EXIT, "actionExit");

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    AddCommand(*help, QStringLiteral("&About..."), ID_APP_ABOUT, "actionAbout");

    for (QMenu* menu : {file, help}) {
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
    }
}

void CMainFrame::AddCommand(QMenu& menu, const QString& text, int id, const char* name) {
    QAction* action = menu.addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] {
        RouteCommand(id);
        UpdateCommandStates();
    });
    commandActions.push_back(action);
}

}  // namespace orvane
