#include "ui/CLogView.h"

#include <QElapsedTimer>
#include <QFont>
#include <QVBoxLayout>

#include "server/CHttpServer.h"
#include "ui/CSettingsDlg.h"
#include "ui/CommandIds.h"
#include "ui/LogTextView.h"
#include "ui/ModalHost.h"

namespace orvane {
namespace {

// A burst of log lines reaches the view as one update per interval, each of a bounded size,
// so the window stays free for the menu even while the server logs as fast as it can.
constexpr int kLogUpdateIntervalMs = 25;
constexpr size_t kLinesPerLogUpdate = 1000;

LogTextView* CreateLogEdit(QWidget* parent) {
    auto* view = new LogTextView(CLogView::kLogLineLimit, parent);
    view->setObjectName(QStringLiteral("logEdit"));
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    view->setFont(font);
    return view;
}

}  // namespace

const std::array<UpdateEntry<CLogView>, 2> CLogView::updateMap = {{
    {ID_START_SERVER, &CLogView::OnUpdateStartServer},
    {ID_STOP_SERVER, &CLogView::OnUpdateStopServer},
}};

CLogView::CLogView(const std::u16string& settingsPath, QWidget* parent) : QWidget(parent) {
    server = settingsPath.empty() ? std::make_unique<CHttpServer>()
                                  : std::make_unique<CHttpServer>(settingsPath);
    server->SetOwner(this);

    logEdit = CreateLogEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(logEdit);
    setFocusProxy(logEdit);

    logUpdateTimer.setSingleShot(true);
    logUpdateTimer.setInterval(kLogUpdateIntervalMs);
    connect(&logUpdateTimer, &QTimer::timeout, this, &CLogView::ShowPendingLog);
}

CLogView::~CLogView() {
    DestroyServer();
}

void CLogView::StartServer() {
    if (!server) return;
    running = server->Start();
}

void CLogView::StopServer() {
    if (!server) return;
    server->Stop();
    running = 0;
}

void CLogView::EditSettings() {
    if (!server) return;
    CServerSettings& settings = server->GetSettings();
    CSettingsDlg dialog(this);
    dialog.settings = &settings;
    const uint16_t previousPort = settings.port;
    if (dialog.DoModal() == QDialog::Accepted) settings.port = dialog.portValue;

    // Alias changes were made in place and stay whichever way the dialog closed.
    if (!settings.Save()) {
        const QString path = QString::fromStdU16String(settings.settingsPath);
        // A file that could not be read is never replaced: it may hold settings not seen.
        const QString text =
            settings.loadFailure
                ? QStringLiteral(
                      "The settings could not be saved to %1: the file exists but "
                      "could not be read (%2), so it is not replaced, which would "
                      "lose the settings in it.\n\n"
                      "The changes stay in effect until Orvane is closed. To keep "
                      "them, make the file readable and restart Orvane.")
                      .arg(path, QString::fromStdString(settings.loadFailure.message()))
                : QStringLiteral(
                      "The settings could not be saved to %1.\n\n"
                      "The changes stay in effect until Orvane is closed. "
                      "To keep them, make that file and its folder "
                      "writable, or start Orvane with a settings file "
                      "of your own: orvane --settings FILE")
                      .arg(path);
        ModalHost().ShowMessage(this, MessageKind::warning, QStringLiteral("Orvane"), text);
    }
    if (settings.port != previousPort) {
        ModalHost().ShowMessage(
            this, MessageKind::information, QStringLiteral("Orvane"),
            QStringLiteral("You will have to restart the webserver in order to apply the changes"));
    }
}

void CLogView::DestroyServer() {
    if (!server) return;
    server->SetOwner(nullptr);
    server.reset();
    running = 0;
}

bool CLogView::OnCommand(int) {
    return false;
}

bool CLogView::OnUpdateCommand(int id, CommandState& state) {
    return DispatchUpdate<CLogView>(*this, updateMap, id, state);
}

void CLogView::OnUpdateStartServer(CommandState& state) {
    state.enabled = running == 0;
}

void CLogView::OnUpdateStopServer(CommandState& state) {
    state.enabled = running != 0;
}

void CLogView::LogAppended(const std::u16string& text) {
    if (pendingLog.Append(text)) {
        QMetaObject::invokeMethod(this, &CLogView::ShowPendingLog, Qt::QueuedConnection);
    }
}

void CLogView::ShowPendingLog() {
    QElapsedTimer clock;
    clock.start();
    const std::u16string lines = pendingLog.Take(kLinesPerLogUpdate);
    if (lines.empty()) return;  // idle: the next append wakes us again
    logEdit->AppendLines(lines);
    longestLogUpdate = std::max(longestLogUpdate, std::chrono::nanoseconds(clock.nsecsElapsed()));
    logUpdateTimer.start();
}

}  // namespace orvane
