// Serving a folder without typing a path: the placeholder that says what will be served and
// how to start, the missing-folder notice, and a folder dropped on the window.

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <memory>

#include "UiTestSupport.h"
#include "server/CHttpServer.h"
#include "settings/AliasEntry.h"
#include "settings/CServerSettings.h"
#include "settings/SettingsLocation.h"
#include "support/RawClient.h"
#include "ui/CLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CServerApp.h"
#include "ui/CSettingsDlg.h"
#include "ui/LogTextView.h"
#include "ui/Placeholder.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// What a file manager's drag of `path` delivers: the enter, then the drop. True when the
// window took the drag.
bool DragAndDrop(QWidget& window, const QString& path) {
    // The data carries one local-file URL, as a file manager drag would, and lives on the stack
    // for both events because sendEvent delivers each one before returning.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The enter event goes first, and the window decides there whether to take the drag; the drop
    // is sent only when it did, so a refused drag never reaches the drop handling.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted()) return false;
    // The drop uses the same point, action and data as the enter event, so the window sees one
    // consistent drag.
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    QCoreApplication::processEvents();  // the question comes once the drop is over
    return true;
}

// Renders the widget into an image so tests can compare what is drawn, pixel for pixel, before and
// after a change.
QImage Grab(QWidget& widget) {
    return widget.grab().toImage();
}

}  // namespace

// QtTest runs the private slots in the order they are declared, with init before and cleanup after
// each one; the app is shared by every test, so each test creates and destroys its own main frame
// through it.
class ServeFolderTest : public QObject {
    Q_OBJECT

  public:
    explicit ServeFolderTest(CServerApp& app) : app(app) {}

  private slots:
    void init();
    void cleanup();

    void placeholderText_data();
    void placeholderText();
    void placeholderShowsUntilTheFirstLogLine();
    void missingFolderIsNamedInThePlaceholderAndTheStatusBar();
    void droppedFolderIsServedAtOnceAndSaved_data();
    void droppedFolderIsServedAtOnceAndSaved();
    void cancelledDropChangesNothing();
    void onlyASingleFolderCanBeDropped();
    void dropThatCannotBeSavedSaysSo();
    void droppedPrivateFolderIsAskedAboutFirst_data();
    void droppedPrivateFolderIsAskedAboutFirst();
    // Last: it names a folder for the whole test process, as the command line would.
    void folderForThisRunIsShownInTheTitleAndTheSettingsDialog();

  private:
    CMainFrame& OpenWindow();
    // The settings the window's server holds in memory, not the file on disk; frame must have been
    // set by OpenWindow or directly first.
    CServerSettings& Settings() { return frame->GetLogView().GetServer()->GetSettings(); }
    LogTextView& View() { return frame->GetLogView().GetLogTextView(); }
    // A folder outside the settings folder, holding one file.
    QString Dropped(const QString& name, const QByteArray& indexBytes);

    CServerApp& app;
    // These three are created fresh in init for each test: a settings folder, a second temporary
    // folder outside it for dropped folders, and the host that answers the modal dialogs.
    std::unique_ptr<SettingsFolder> folder;
    std::unique_ptr<QTemporaryDir> elsewhere;
    std::unique_ptr<ScriptedModalHost> host;
    // Not owned here: the app creates the frame and cleanup destroys it through the app.
    CMainFrame* frame = nullptr;
    // HOME as it was when the test object was built; one test points HOME at a temporary folder,
    // and cleanup puts this value back.
    QByteArray savedHome = qgetenv("HOME");
};

void ServeFolderTest::init() {
    folder = std::make_unique<SettingsFolder>();
    elsewhere = std::make_unique<QTemporaryDir>();
    host = std::make_unique<ScriptedModalHost>();
}

void ServeFolderTest::cleanup() {
    // The host's findings are copied and only checked at the end, because a failing QVERIFY
    // returns at once and the frame, the folders and HOME must be released and restored whatever
    // happens.
    const QStringList unexpected = host->unexpected;
    const bool allScriptsUsed = host->AllScriptsUsed();
    app.DestroyMainFrame();
    frame = nullptr;
    host.reset();
    elsewhere.reset();
    folder.reset();
    qputenv("HOME", savedHome);
    QVERIFY2(unexpected.empty(), qPrintable(unexpected.join(u',')));
    QVERIFY(allScriptsUsed);
}

// The window is shown so that grabs draw it and drag events reach a visible widget; frame stays
// set until cleanup.
CMainFrame& ServeFolderTest::OpenWindow() {
    frame = &app.CreateMainFrame(folder->SettingsPath());
    frame->show();
    return *frame;
}

// Builds elsewhere/name holding an index.html with the given bytes; mkpath also succeeds when the
// folder already exists, and if the open fails the folder is left without the file.
QString ServeFolderTest::Dropped(const QString& name, const QByteArray& indexBytes) {
    QDir(elsewhere->path()).mkpath(name);
    const QString path = elsewhere->filePath(name);
    QFile index(path + QStringLiteral("/index.html"));
    if (index.open(QIODevice::WriteOnly)) index.write(indexBytes);
    return path;
}

// Each row gives the facts about the root alias and the phrases the placeholder must contain;
// fragments are checked, not the whole text.
void ServeFolderTest::placeholderText_data() {
    QTest::addColumn<QString>("root");  // empty: no root alias
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("said");
    const QStringList elsewhere = {"drop it on this window", "Browse\u2026"};
    // An existing folder at port 8080: the text promises what will be served and where, and offers
    // both ways to pick another folder.
    QTest::newRow("a folder that exists")
        << "/srv/www" << true << 8080
        << QStringList{"will serve the folder /srv/www at http://10.0.0.5:8080/",
                       "File \u2192 Start Server", "drop it on this window", "Browse\u2026"};
    // With port 0 no port is known until the server starts, so the text says a free port will be
    // chosen instead of giving a URL.
    QTest::newRow("any free port")
        << "/srv/www" << true << 0
        << QStringList{"/srv/www on a free port chosen when it starts", "Start Server"};
    // A missing folder is named along with the alias it is served at, and the text offers to
    // create it; placeholderText also checks that no "will serve" promise appears.
    QTest::newRow("a folder that does not exist")
        << "/home/ann/public_html" << false << 8080
        << QStringList{"The folder /home/ann/public_html, served at /, does not exist", "Create it",
                       "drop one on this window", "Browse\u2026"};
    // An empty root column leaves rootFolder unset, the case with no alias at /; exists is false,
    // so the "will serve" check applies here too.
    QTest::newRow("nothing served at /")
        << "" << false << 8080
        << QStringList{"No folder is served at /", "Drop a folder on this window", "Settings"};
}

void ServeFolderTest::placeholderText() {
    QFETCH(QString, root);
    QFETCH(bool, exists);
    QFETCH(int, port);
    QFETCH(QStringList, said);
    PlaceholderFacts facts;
    if (!root.isEmpty()) facts.rootFolder = root;
    facts.rootFolderExists = exists;
    // The column is an int for QTest; the cast to uint16_t is exact for the ports used here, 0 and
    // 8080.
    facts.port = static_cast<uint16_t>(port);
    facts.url = QStringLiteral("http://10.0.0.5:%1/").arg(port);
    const QString text = PlaceholderText(facts);
    for (const QString& part : said) QVERIFY2(text.contains(part), qPrintable(text));
    // Whenever the folder is absent, the text may not promise to serve it, whatever else it says.
    if (!exists) QVERIFY2(!text.contains("will serve"), qPrintable(text));
}

void ServeFolderTest::placeholderShowsUntilTheFirstLogLine() {
    // Port 8123 in the file gives a known value, so the placeholder's URL can be checked for
    // ":8123/".
    folder->WriteSettings(8123);
    OpenWindow();
    const QString placeholder = View().Placeholder();
    QVERIFY2(placeholder.contains(QString::fromStdU16String(folder->WwwPath())) &&
                 placeholder.contains(":8123/") && placeholder.contains("Start Server"),
             qPrintable(placeholder));
    QVERIFY(View().IsShowingPlaceholder());
    QVERIFY(ShownLogText(*frame).isEmpty());  // not log text
    // Something is drawn: the empty view looks different without it.
    const QImage withPlaceholder = Grab(View());
    // Clearing the text and grabbing again shows that the first image came from the placeholder;
    // UpdatePlaceholder then rebuilds the same text from the settings and gives an identical
    // image.
    View().SetPlaceholder(QString());
    QVERIFY(Grab(View()) != withPlaceholder);
    frame->GetLogView().UpdatePlaceholder();
    QCOMPARE(Grab(View()), withPlaceholder);

    // Port 0, set in memory only, lets the system pick a free port so the start cannot clash with
    // a port already in use.
    Settings().port = 0;
    frame->findChild<QAction*>(QStringLiteral("actionStartServer"))->trigger();
    // QTRY_COMPARE keeps the event loop running while it waits, since the log line may arrive
    // after trigger returns.
    QTRY_COMPARE(ShownLogText(*frame), QStringLiteral("Orvane started successfully..."));
    QVERIFY(!View().IsShowingPlaceholder());
    // What shows now is the log: a view with that one line and no placeholder.
    const QImage withLog = Grab(View());
    // With a log line present, clearing the placeholder must change nothing that is drawn, which
    // shows it is hidden rather than painted under the log.
    View().SetPlaceholder(QString());
    QCOMPARE(Grab(View()), withLog);
}

void ServeFolderTest::missingFolderIsNamedInThePlaceholderAndTheStatusBar() {
    const QString absent = folder->Path("absent");
    {
        // The scope closes this settings object before the window reads the same file; its only
        // alias maps / to a folder that does not exist, and port 0 keeps the later start from
        // clashing.
        CServerSettings settings(folder->SettingsPath());
        settings.port = 0;
        settings.aliases.SetSize(0);
        settings.aliases.Add(MakeAliasEntry(u"/", absent.toStdU16String()));
        QVERIFY(settings.Save());
    }
    OpenWindow();
    const QString placeholder = View().Placeholder();
    QVERIFY2(placeholder.contains(absent + ", served at /, does not exist"),
             qPrintable(placeholder));
    auto* status = frame->findChild<QLabel*>(QStringLiteral("serverStatus"));
    // Before the start the status shows only "Stopped"; the missing folder is named there only
    // once the server runs.
    QCOMPARE(status->text(), QStringLiteral("Stopped"));

    frame->findChild<QAction*>(QStringLiteral("actionStartServer"))->trigger();
    // The server starts even though its root folder is missing.
    QVERIFY(frame->GetLogView().IsRunning());
    QVERIFY2(status->text().contains(absent + " does not exist"), qPrintable(status->text()));

    // Once the folder is there, the window says so when it is next looked at.
    QVERIFY(QDir().mkpath(absent));
    // The window looks at the folder again when it is activated, so both texts are read right
    // after this event has been handled.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(frame, &activate);
    QVERIFY2(!status->text().contains("does not exist"), qPrintable(status->text()));
    QVERIFY2(View().Placeholder().contains("will serve the folder " + absent),
             qPrintable(View().Placeholder()));
}

// answer is the reply to the where-to-serve question; storedAlias is the alias as the table stores
// it, with backslashes and one at each end; entries is the alias count afterwards, 1 when the drop
// replaces the root and 2 when it is added beside it.
void ServeFolderTest::droppedFolderIsServedAtOnceAndSaved_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("storedAlias");
    QTest::addColumn<int>("entries");
    // "At /" takes the place of the root alias, so the table keeps one entry, stored as a single
    // backslash.
    QTest::newRow("at /, in place of the root folder") << "At /"
                                                       << "/"
                                                       << "\\" << 1;
    QTest::newRow("beside it, under its own name") << "At /photos/"
                                                   << "/photos/"
                                                   << "\\photos\\" << 2;
}

void ServeFolderTest::droppedFolderIsServedAtOnceAndSaved() {
    QFETCH(QString, answer);
    QFETCH(QString, url);
    QFETCH(QString, storedAlias);
    QFETCH(int, entries);
    // Port 0 in the file and a start let the server bind any free port; GetBoundPort then gives
    // the real port for the raw requests.
    folder->WriteSettings(0);
    const QString photos = Dropped("photos", "<p>photos</p>");
    OpenWindow();
    frame->findChild<QAction*>(QStringLiteral("actionStartServer"))->trigger();
    const uint16_t port = frame->GetLogView().GetServer()->GetBoundPort();

    // The answer is queued before the drop, because the question is asked while the drop is being
    // handled.
    host->Answer(answer);
    QVERIFY(DragAndDrop(*frame, photos));
    QCOMPARE(host->questions.size(), size_t{1});
    const Question& asked = host->questions[0];
    // The choices are to replace the root, to serve under the folder's own name (photos gives
    // /photos/), or to cancel; cancelChoice must point at "Cancel".
    QCOMPARE(asked.choices, QStringList({"At /", "At /photos/", "Cancel"}));
    QCOMPARE(asked.choices[asked.cancelChoice], QStringLiteral("Cancel"));
    QVERIFY2(asked.text.contains(photos), qPrintable(asked.text));

    // The running server maps through the change at once, and the file holds it.
    const std::string served =
        Exchange(port, "GET " + url.toStdString() + "index.html HTTP/1.0\r\n\r\n");
    // A request for url plus index.html, for example GET /photos/index.html, must return the
    // dropped folder's file without any restart.
    QVERIFY2(SplitAnswer(served).body == "<p>photos</p>", served.c_str());
    QCOMPARE(Settings().aliases.GetSize(), entries);
    // Reading the file again from disk shows the alias was saved and is not only held in memory.
    CServerSettings reread(folder->SettingsPath());
    QCOMPARE(reread.aliases.GetSize(), entries);
    // entries - 1 is the index of the dropped folder's entry: 0 when it replaced the root, 1 when
    // it was appended.
    const AliasEntry& last = reread.aliases[entries - 1];
    QCOMPARE(QString::fromStdU16String(last.alias), storedAlias);
    QCOMPARE(QString::fromStdU16String(last.directory), photos);
    // No message box was shown, so the save went through.
    QVERIFY(host->messages.empty());
}

void ServeFolderTest::cancelledDropChangesNothing() {
    folder->WriteSettings(0);
    // The file text is captured before the window opens, so the comparison also covers anything
    // the window might write.
    const std::u16string before = folder->ReadSettingsText();
    OpenWindow();
    // Cancel answers the where-to-serve question; the drag itself is still accepted, so
    // DragAndDrop returns true.
    host->Answer("Cancel");
    QVERIFY(DragAndDrop(*frame, Dropped("photos", "x")));
    QCOMPARE(host->questions.size(), size_t{1});
    QCOMPARE(Settings().aliases.GetSize(), 1);
    QVERIFY(Settings().aliases[0].directory == folder->WwwPath());
    // The file is unchanged byte for byte: a cancelled drop writes nothing.
    QVERIFY(folder->ReadSettingsText() == before);
}

// Three drags must be refused at the enter event: a file, a path that does not exist, and two
// folders at once.
void ServeFolderTest::onlyASingleFolderCanBeDropped() {
    folder->WriteSettings(0);
    OpenWindow();
    const QString photos = Dropped("photos", "x");
    // DragAndDrop returns false when the enter event is not accepted, so no drop is sent.
    QVERIFY(!DragAndDrop(*frame, photos + QStringLiteral("/index.html")));  // a file
    QVERIFY(!DragAndDrop(*frame, elsewhere->filePath("absent")));
    // Two URLs are built here by hand because DragAndDrop carries only one.
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(photos), QUrl::fromLocalFile(folder->dir.path())});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &enter);
    QVERIFY(!enter.isAccepted());
    // None of the refused drags led to a question.
    QVERIFY(host->questions.empty());
}

void ServeFolderTest::dropThatCannotBeSavedSaysSo() {
    folder->WriteSettings(0);
    OpenWindow();
    // The settings folder disappears under the program: nothing can be written there.
    QVERIFY(QDir(folder->dir.path()).removeRecursively());
    // "At /photos/" adds an alias beside the root, so the table grows to two entries even though
    // nothing can be saved.
    host->Answer("At /photos/");
    QVERIFY(DragAndDrop(*frame, Dropped("photos", "x")));
    QCOMPARE(host->messages.size(), size_t{1});
    QVERIFY2(host->messages[0].text.contains("could not be saved"),
             qPrintable(host->messages[0].text));
    QCOMPARE(Settings().aliases.GetSize(), 2);  // in effect until Orvane is closed
}

void ServeFolderTest::droppedPrivateFolderIsAskedAboutFirst_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("named");
    QTest::newRow("the home folder, Cancel") << "home"
                                             << "Cancel"
                                             << "home folder";
    QTest::newRow("the home folder, OK") << "home"
                                         << "OK"
                                         << "home folder";
    QTest::newRow("a folder holding keys, Cancel") << "keys"
                                                   << "Cancel"
                                                   << "/.ssh holds";
    QTest::newRow("a folder holding keys, OK") << "keys"
                                               << "OK"
                                               << "/.ssh holds";
}

// The question names what was found, Cancel is its default, and Cancel leaves the served
// folders and the file as they were; OK goes on to where to serve it.
void ServeFolderTest::droppedPrivateFolderIsAskedAboutFirst() {
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    QFETCH(QString, named);
    folder->WriteSettings(0);
    const std::u16string before = folder->ReadSettingsText();
    // A temporary folder named home becomes HOME for this test only; cleanup puts the saved value
    // back.
    const QString home = Dropped("home", "<p>home</p>");
    qputenv("HOME", QFile::encodeName(home));
    QString dropped = home;
    // For "keys" the dropped folder is a separate project folder with a .ssh folder inside, so the
    // warning comes from its contents and not from HOME.
    if (kind == "keys") {
        dropped = Dropped("project", "<p>project</p>");
        QVERIFY(QDir(dropped).mkpath(".ssh"));
    }
    OpenWindow();
    frame->findChild<QAction*>(QStringLiteral("actionStartServer"))->trigger();
    const uint16_t port = frame->GetLogView().GetServer()->GetBoundPort();

    host->Answer(answer);
    // OK leads on to the where-to-serve question, so its answer "At /" is queued second; after
    // Cancel nothing further may be asked.
    if (answer == "OK") host->Answer("At /");
    QVERIFY(DragAndDrop(*frame, dropped));
    QVERIFY(!host->questions.empty());
    const Question& asked = host->questions[0];
    // The warning is the first question, asked before where to serve the folder; its default and
    // its cancel choice are both index 1, "Cancel".
    QVERIFY(asked.kind == MessageKind::warning);
    QVERIFY2(asked.text.contains(named) && asked.text.contains("everyone on your network"),
             qPrintable(asked.text));
    QCOMPARE(asked.choices, QStringList({"OK", "Cancel"}));
    QCOMPARE(asked.defaultChoice, 1);
    QCOMPARE(asked.cancelChoice, 1);

    // GET /index.html shows what is served at / once the answers have been given.
    const std::string served = Exchange(port, "GET /index.html HTTP/1.0\r\n\r\n");
    if (answer == "Cancel") {
        QCOMPARE(host->questions.size(), size_t{1});  // nothing more is asked
        QVERIFY(Settings().aliases[0].directory == folder->WwwPath());
        QVERIFY(folder->ReadSettingsText() == before);
        // A 404 shows that the dropped folder's index.html is not served at /.
        QVERIFY2(served.find(" 404 ") != std::string::npos, served.c_str());
    } else {
        QCOMPARE(host->questions.size(), size_t{2});
        QVERIFY(Settings().aliases[0].directory == dropped.toStdU16String());
        QVERIFY(folder->ReadSettingsText() != before);
        // dirName is "home" or "project", matching the bytes Dropped wrote, for example
        // <p>project</p>.
        QVERIFY2(SplitAnswer(served).body == "<p>" + QDir(dropped).dirName().toStdString() + "</p>",
                 served.c_str());
    }
}

void ServeFolderTest::folderForThisRunIsShownInTheTitleAndTheSettingsDialog() {
    // The ordinary case comes first: with a settings file the title is plain and the Settings
    // dialog hides the run-only note.
    folder->WriteSettings(0);
    OpenWindow();
    QCOMPARE(frame->windowTitle(), QStringLiteral("Orvane"));
    // This starts true, so the check fails if the dialog never opens and the script never runs.
    bool noteWithAFile = true;
    host->Expect<CSettingsDlg>([&](CSettingsDlg& dialog) {
        noteWithAFile = dialog.runOnlyNote->isVisibleTo(&dialog);
        dialog.reject();
    });
    frame->findChild<QAction*>(QStringLiteral("actionSettings"))->trigger();
    QVERIFY(!noteWithAFile);
    // The first window is destroyed so a new one can be built from the run-only folder; cleanup's
    // DestroyMainFrame ends the second one.
    app.DestroyMainFrame();

    // `orvane DIR`: the settings come from the folder, not from a file.
    const QString served = Dropped("served", "<p>served</p>");
    // Port 0 and the folder path in the local 8-bit encoding, as a command-line argument arrives.
    ServeFolderForThisRunOnly(0, QFile::encodeName(served).toStdString());
    // The frame is created and shown here directly rather than through OpenWindow, which would
    // pass the per-test settings path.
    frame = &app.CreateMainFrame(u"");
    frame->show();
    QVERIFY(Settings().forThisRunOnly);
    QCOMPARE(frame->windowTitle(), "Orvane \u2014 serving " + served + " for this run");
    // This starts false, so the check fails if the dialog never opens.
    bool noteForThisRun = false;
    QString note;
    host->Expect<CSettingsDlg>([&](CSettingsDlg& dialog) {
        noteForThisRun = dialog.runOnlyNote->isVisibleTo(&dialog);
        note = dialog.runOnlyNote->text();
        dialog.reject();
    });
    frame->findChild<QAction*>(QStringLiteral("actionSettings"))->trigger();
    QVERIFY(noteForThisRun);
    QVERIFY2(note.contains("for this run") && note.contains("not saved"), qPrintable(note));

    // A folder dropped in this mode is served and named in the title; nothing is written.
    const QString other = Dropped("other", "x");
    host->Answer("At /");
    // The dropped folder replaces the one at /, and the title then names the dropped folder.
    QVERIFY(DragAndDrop(*frame, other));
    QCOMPARE(frame->windowTitle(), "Orvane \u2014 serving " + other + " for this run");
    // No message box appears, so there was no save failure to report.
    QVERIFY(host->messages.empty());
}

ORVANE_UI_TEST_MAIN(ServeFolderTest)

#include "ServeFolderTest.moc"
