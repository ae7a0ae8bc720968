/*
 * Hosts the log view and owns the HTTP server. It starts and stops the server, edits its settings,
 * serves a folder the user picks, and keeps the empty log's placeholder current with the root
 * folder, port and first URL. Log text is gathered in pendingLog and shown in batches of at most
 * kLinesPerLogUpdate lines. Each shown batch restarts a single-shot timer that shows the next
 * batch. Every settings change goes through SaveSettings, and the running value decides whether
 * Start or Stop is enabled.
 */
#include "ui/CLogView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QVBoxLayout>

#include "platform/LocalAddresses.h"
#include "server/CHttpServer.h"
#include "settings/AliasEntry.h"
#include "settings/AliasRules.h"
#include "ui/CSettingsDlg.h"
#include "ui/CommandIds.h"
#include "ui/FolderChoice.h"
#include "ui/LogTextView.h"
#include "ui/ModalHost.h"
#include "ui/Placeholder.h"
#include "ui/ServedFolder.h"

namespace orvane {
namespace {

// A burst of log lines reaches the view as one update per interval, each of a bounded size,
// so the window stays free for the menu even while the server logs as fast as it can.
constexpr int kLogUpdateIntervalMs = 25;
constexpr size_t kLinesPerLogUpdate = 1000;

LogTextView* CreateLogEdit(QWidget* parent) {
    auto* view = new LogTextView(CLogView::kLogLineLimit, parent);
    view->setObjectName(QStringLiteral("logEdit"));
    // Asks for "Sans Serif" with the SansSerif style hint, so a sans-serif face is chosen even
    // where no font by that name exists.
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    view->setFont(font);
    return view;
}

// The table with `folder` served at `aliasText`: the entry of that alias gets the folder, or
// a new entry is added when there is none.
CAliasTable WithFolderAt(const CAliasTable& table, std::u16string_view aliasText,
                         std::u16string_view folder) {
    // Works on a copy, so the caller can check the new table before it replaces the settings.
    CAliasTable after = table;
    const AliasEntry entry = MakeAliasEntry(aliasText, folder);
    for (int i = 0; i < after.GetSize(); ++i) {
        // Compares against the alias of the entry MakeAliasEntry built, not against aliasText as
        // given; only the first matching entry is replaced.
        if (after[i].alias == entry.alias) {
            after[i] = entry;
            return after;
        }
    }
    after.Add(entry);
    return after;
}

}  // namespace

// OnUpdateCommand passes this table and the command id to DispatchUpdate; the table holds the
// enable handlers for Start and Stop.
const std::array<UpdateEntry<CLogView>, 2> CLogView::updateMap = {{
    {ID_START_SERVER, &CLogView::OnUpdateStartServer},
    {ID_STOP_SERVER, &CLogView::OnUpdateStopServer},
}};

CLogView::CLogView(const std::u16string& settingsPath, QWidget* parent) : QWidget(parent) {
    // An empty settings path uses CHttpServer's default constructor.
    server = settingsPath.empty() ? std::make_unique<CHttpServer>()
                                  : std::make_unique<CHttpServer>(settingsPath);
    // The view is set as the server's owner; DestroyServer clears that again before the server is
    // destroyed.
    server->SetOwner(this);

    logEdit = CreateLogEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(logEdit);
    setFocusProxy(logEdit);
    // Called only once the server and the log view both exist, because it reads the server's
    // settings and writes into the view.
    UpdatePlaceholder();

    // Single shot: ShowPendingLog starts it again after each batch it shows, and an empty batch
    // lets it stop.
    logUpdateTimer.setSingleShot(true);
    logUpdateTimer.setInterval(kLogUpdateIntervalMs);
    connect(&logUpdateTimer, &QTimer::timeout, this, &CLogView::ShowPendingLog);
}

CLogView::~CLogView() {
    DestroyServer();
}

void CLogView::StartServer() {
    if (!server) return;
    // running keeps whatever Start returned; zero counts as stopped, which enables Start.
    running = server->Start();
}

void CLogView::StopServer() {
    if (!server) return;
    server->Stop();
    // Set to zero whatever Stop did, so Start is offered again.
    running = 0;
}

void CLogView::EditSettings() {
    if (!server) return;
    CServerSettings& settings = server->GetSettings();
    CSettingsDlg dialog(this);
    dialog.settings = &settings;
    // Kept so the port can be compared after the dialog closes.
    const uint16_t previousPort = settings.port;
    // The dialog's port is taken only on OK.
    if (dialog.DoModal() == QDialog::Accepted) settings.port = dialog.portValue;

    // Alias changes were made in place and stay whichever way the dialog closed.
    SaveSettings();
    UpdatePlaceholder();
    // Changing the port does not restart a running server, so the user is told to restart it.
    if (settings.port != previousPort) {
        ModalHost().ShowMessage(
            this, MessageKind::information, QStringLiteral("Orvane"),
            QStringLiteral("You will have to restart the webserver in order to apply the changes"));
    }
}

void CLogView::ServeFolder(const QString& folder) {
    if (!server) return;
    // Private folders are asked about first; if the user declines, the method ends with nothing
    // changed.
    if (!ConfirmChosenFolder(this, folder)) return;

    // The folder's last name, for example "www" for /home/ann/www, which is offered as /www/.
    const QString name = QDir(folder).dirName();
    Question question;
    question.caption = QStringLiteral("Serve a Folder");
    question.choices << QStringLiteral("At /");
    QString text = QStringLiteral(
                       "Where should %1 be served?\n\nAt / it takes the place of the "
                       "folder served there now")
                       .arg(folder);
    // The folder now served at /, when there is one, is named so the user can see what would be
    // replaced.
    if (const auto root = RootFolder(server->GetSettings()))
        text += QStringLiteral(" (%1)").arg(*root);
    text += u'.';
    // The root folder itself has no name to serve it under.
    if (!name.isEmpty() && folder != QStringLiteral("/")) {
        question.choices << QStringLiteral("At /%1/").arg(name);
        text += QStringLiteral(" At /%1/ it is served beside it.").arg(name);
    }
    question.text = text;
    question.choices << QStringLiteral("Cancel");
    // Cancel is always the last choice: index 1 when only "At /" is offered, and index 2 when "At
    // /name/" is offered as well.
    question.cancelChoice = static_cast<int>(question.choices.size()) - 1;
    const int choice = ModalHost().Ask(this, question);
    if (choice == question.cancelChoice) return;

    // Choice 0 is "At /"; the only other choice that gets this far is "At /name/".
    const std::u16string aliasText =
        (choice == 0 ? QStringLiteral("/") : QStringLiteral("/%1/").arg(name)).toStdU16String();
    const std::u16string directory = folder.toStdU16String();
    CServerSettings& settings = server->GetSettings();
    // The new table is built first and checked; the settings change only if both checks pass.
    const CAliasTable after = WithFolderAt(settings.aliases, aliasText, directory);
    auto problem = ProblemWithAlias(aliasText, directory);
    // The size check runs only after the alias rules have passed.
    if (!problem) problem = ProblemWithSize(settings.port, settings.aliases, settings.port, after);
    if (problem) {
        ModalHost().ShowMessage(this, MessageKind::warning, QStringLiteral("Orvane"),
                                QString::fromStdU16String(*problem));
        return;
    }
    settings.aliases = after;
    // The aliases are published before SaveSettings, and a failed save does not undo them.
    settings.PublishAliases();
    SaveSettings();
    UpdatePlaceholder();
}

void CLogView::UpdatePlaceholder() {
    if (!server) return;
    const CServerSettings& settings = server->GetSettings();
    PlaceholderFacts facts;
    facts.rootFolder = RootFolder(settings);
    // Whether the folder exists is checked only when there is a root folder.
    facts.rootFolderExists = facts.rootFolder && FolderExists(*facts.rootFolder);
    facts.port = settings.port;
    // With port 0 no URL is shown; otherwise the first URL built from the reachable addresses is
    // used.
    if (facts.port != 0) {
        facts.url =
            QString::fromStdString(ServerUrls(ReachableIPv4Addresses(), facts.port).front());
    }
    logEdit->SetPlaceholder(PlaceholderText(facts));
}

void CLogView::SaveSettings() {
    // Uses server without a check; both callers, EditSettings and ServeFolder, return early when
    // there is no server.
    CServerSettings& settings = server->GetSettings();
    const CServerSettings::SaveResult saved = settings.Save();
    const QString path = QString::fromStdU16String(settings.settingsPath);
    // A damaged file is reported whether or not the new settings were saved after it.
    if (!saved.keptDamagedFile.empty()) {
        ModalHost().ShowMessage(
            this, MessageKind::information, QStringLiteral("Orvane"),
            QStringLiteral("The settings file was damaged. Its old contents are kept in %1.")
                .arg(QString::fromStdString(saved.keptDamagedFile)));
    }
    // Written but not confirmed by the disk is reported as a warning, separate from a failed save.
    if (saved.written && saved.error) {
        ModalHost().ShowMessage(
            this, MessageKind::warning, QStringLiteral("Orvane"),
            QStringLiteral("The settings were written to %1, but the disk did not confirm "
                           "them (%2): if the computer loses power before it writes them, "
                           "the old settings may come back.")
                .arg(path, QString::fromStdString(saved.error.message())));
    } else if (!saved) {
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
}

void CLogView::DestroyServer() {
    // A second call returns at once, because the server is already gone.
    if (!server) return;
    // The owner is cleared while the server still exists, before it is destroyed.
    server->SetOwner(nullptr);
    server.reset();
    running = 0;
}

// Returns false for every command id.
bool CLogView::OnCommand(int) {
    return false;
}

bool CLogView::OnUpdateCommand(int id, CommandState& state) {
    return DispatchUpdate<CLogView>(*this, updateMap, id, state);
}

void CLogView::OnUpdateStartServer(CommandState& state) {
    // Start is enabled only while running is zero; Stop, below, only while it is not.
    state.enabled = running == 0;
}

void CLogView::OnUpdateStopServer(CommandState& state) {
    state.enabled = running != 0;
}

void CLogView::LogAppended(const std::u16string& text) {
    // A show is queued only when Append returns true, and it is queued rather than called, so
    // ShowPendingLog runs later from this object's event loop and not inside the caller.
    if (pendingLog.Append(text)) {
        QMetaObject::invokeMethod(this, &CLogView::ShowPendingLog, Qt::QueuedConnection);
    }
}

void CLogView::ShowPendingLog() {
    QElapsedTimer clock;
    clock.start();
    // At most kLinesPerLogUpdate lines are taken; the rest waits for the next timer tick.
    const std::u16string lines = pendingLog.Take(kLinesPerLogUpdate);
    if (lines.empty()) return;  // idle: the next append wakes us again
    logEdit->AppendLines(lines);
    // longestLogUpdate keeps the time of the slowest batch, measured from before Take to after the
    // lines are appended.
    longestLogUpdate = std::max(longestLogUpdate, std::chrono::nanoseconds(clock.nsecsElapsed()));
    // The next batch comes one interval (25 ms) later; when that batch is empty, the cycle stops
    // until the next append.
    logUpdateTimer.start();
}

}  // namespace orvane
