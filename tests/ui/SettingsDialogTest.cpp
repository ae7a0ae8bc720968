// The Settings, Alias and Help dialogs, driven through the main window's Settings command
// with every dialog answered in advance.

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "UiTestSupport.h"
#include "server/CHttpServer.h"
#include "settings/AliasEntry.h"
#include "settings/CServerSettings.h"
#include "settings/FirstRun.h"
#include "support/RawClient.h"
#include "ui/CAliasDlg.h"
#include "ui/CAliasHelpDlg.h"
#include "ui/CLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CServerApp.h"
#include "ui/CSettingsDlg.h"
#include "ui/PortText.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// The exact text shown after an OK that changed the port; tests compare it whole to tell it apart
// from warnings.
const QString kRestartNotice =
    QStringLiteral("You will have to restart the webserver in order to apply the changes");

// The visible list lines in order, such as "/ -> /srv/www", so they can be compared with the table
// entries.
QStringList ListLines(const CSettingsDlg& dialog) {
    QStringList lines;
    for (int i = 0; i < dialog.aliasList->count(); ++i) lines << dialog.aliasList->item(i)->text();
    return lines;
}

// ClearAndSelect leaves exactly one row selected, which is the state Edit and Delete act on.
void Select(CSettingsDlg& dialog, int row) {
    dialog.aliasList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// The button must exist under that object name, because the pointer is used without a check.
void Click(QDialog& dialog, const char* buttonName) {
    dialog.findChild<QPushButton*>(QLatin1String(buttonName))->click();
}

// OK is taken from the dialog's button box, so the click goes through the dialog's own accept
// handling.
void ClickOk(QDialog& dialog) {
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// An Alias dialog answered with these texts and OK (or Cancel after typing them).
std::function<void(CAliasDlg&)> TypeAlias(QString alias, QString directory, bool ok = true) {
    // The texts are captured by value because the lambda runs later, when the Alias dialog opens,
    // after the arguments are gone.
    return [=](CAliasDlg& dialog) {
        dialog.aliasEdit->setText(alias);
        dialog.directoryEdit->setText(directory);
        // With ok false the texts are typed and then the dialog is rejected, so nothing that was
        // typed may reach the table.
        ok ? ClickOk(dialog) : dialog.reject();
    };
}

// What a first run of this process puts in a settings file it creates at `path`.
FirstRunValues FirstRunAt(const std::u16string& path) {
    // The values a first run picks for a named settings file at path, so the expected lines follow
    // whatever the first run chooses.
    return FirstRunValuesFor({QString::fromStdU16String(path).toStdString(), SettingsPlace::named});
}

// The list line for the first-run root alias: "/ -> " followed by the first-run directory.
QString FirstRunRootLine(const std::u16string& path) {
    return "/ -> " + QString::fromStdU16String(FirstRunAt(path).directory);
}

}  // namespace

// init creates a fresh settings folder and host for each test; the frame is created either on
// first use by RunSettings or directly by a test, and cleanup destroys it through the app.
class SettingsDialogTest : public QObject {
    Q_OBJECT

  public:
    explicit SettingsDialogTest(CServerApp& app) : app(app) {}

  private slots:
    void init();
    void cleanup();

    void firstRunTableShowsOneLine();
    void listLinesFollowEveryAddEditAndDelete();
    void changesReachTheRunningServerAtOnce();
    void emptyOrCancelledAliasDialogsChangeNothing();
    void editAndDeleteNeedASelection();
    void deletingTheOnlyLineLeavesOnlyThePort();
    void addedAliasShowsNormalisedWhenReopened();
    void cancelKeepsAliasChangesButNotThePort();
    void okWithChangedPortSavesAndShowsTheNotice();
    void okWithoutChangeSavesQuietly();
    void badPortTextIsRefusedAndTheDialogStaysOpen_data();
    void badPortTextIsRefusedAndTheDialogStaysOpen();
    void failedSaveIsReportedBeforeTheNotice();
    void unreadableFileIsNeverReplaced();
    void aliasTheFileCannotHoldIsRefusedAndTheDialogStaysOpen_data();
    void aliasTheFileCannotHoldIsRefusedAndTheDialogStaysOpen();
    void helpButtonShowsTheNote();
    void browseFillsInTheChosenFolder();
    void browseCancelledKeepsWhatWasTyped();
    void relativeDirectoryIsRefusedAndTheDialogStaysOpen_data();
    void relativeDirectoryIsRefusedAndTheDialogStaysOpen();
    void missingFolderIsTakenOnlyWhenTheUserInsists();
    void unchangedDirectoryIsNotAskedAboutAgain();
    void browsedPrivateFolderIsAskedAboutOnce();
    void typedPrivateFolderIsAskedAboutOnOk();
    void portTextParsing_data();
    void portTextParsing();

  private:
    // Opens Settings through the menu with `script` answering the dialog; the host must
    // have been primed with the dialogs the script itself opens.
    void RunSettings(std::function<void(CSettingsDlg&)> script);
    CServerSettings& Settings() { return frame->GetLogView().GetServer()->GetSettings(); }
    void VerifyListMatchesTable(const CSettingsDlg& dialog);
    // Adds `alias` for `directory` in the Alias dialog, whose OK asks a question: answered
    // Cancel first (the dialog's result is then given back), OK the second time. Returns the
    // Settings dialog's lines afterwards.
    QStringList AddAliasAnsweringCancelThenOk(const QString& alias, const QString& directory,
                                              int& resultAfterCancel);
    // A folder of the test's own that exists, by its whole path.
    QString Dir(const QString& name) const;

    CServerApp& app;
    // Created fresh in init and reset in cleanup.
    std::unique_ptr<SettingsFolder> folder;
    std::unique_ptr<ScriptedModalHost> host;
    CMainFrame* frame = nullptr;
};

void SettingsDialogTest::init() {
    folder = std::make_unique<SettingsFolder>();
    host = std::make_unique<ScriptedModalHost>();
}

void SettingsDialogTest::cleanup() {
    // The findings are copied before teardown and checked last, because a failing QVERIFY returns
    // at once and the frame and folders must still be released.
    const QStringList unexpected = host->unexpected;
    const bool allScriptsUsed = host->AllScriptsUsed();
    app.DestroyMainFrame();
    frame = nullptr;
    host.reset();
    folder.reset();
    QVERIFY2(unexpected.empty(), qPrintable(unexpected.join(u',')));
    QVERIFY(allScriptsUsed);
}

// mkpath leaves an existing folder alone, so calling Dir twice with the same name gives the same
// path without an error.
QString SettingsDialogTest::Dir(const QString& name) const {
    QDir(folder->dir.path()).mkpath(name);
    return folder->Path(name);
}

void SettingsDialogTest::RunSettings(std::function<void(CSettingsDlg&)> script) {
    // The frame is created only on first use, so a test that already created and started one keeps
    // that window and its running server.
    if (!frame) frame = &app.CreateMainFrame(folder->SettingsPath());
    // The script is queued before the trigger because the modal Settings dialog opens while
    // trigger is still running.
    host->Expect<CSettingsDlg>(std::move(script), true);
    frame->findChild<QAction*>(QStringLiteral("actionSettings"))->trigger();
}

QStringList SettingsDialogTest::AddAliasAnsweringCancelThenOk(const QString& alias,
                                                              const QString& directory,
                                                              int& resultAfterCancel) {
    // Both answers are queued first: the first OK in the Alias dialog asks a question and gets
    // Cancel, which keeps the dialog open; the second OK asks again and gets OK.
    host->Answer("Cancel");
    host->Answer("OK");
    host->Expect<CAliasDlg>([&](CAliasDlg& dialog) {
        dialog.aliasEdit->setText(alias);
        dialog.directoryEdit->setText(directory);
        ClickOk(dialog);
        // This is read between the two clicks: after the Cancel the dialog has not been accepted,
        // so its result is still Rejected.
        resultAfterCancel = dialog.result();
        ClickOk(dialog);
    });
    // The lines are read inside the Settings script after Add returns, so they show the list with
    // the new alias in it.
    QStringList lines;
    RunSettings([&](CSettingsDlg& dialog) {
        Click(dialog, "addButton");
        lines = ListLines(dialog);
        dialog.reject();
    });
    return lines;
}

// List line i and table entry i name the same alias: the line's alias, stored the way the
// table stores it, and its directory.
void SettingsDialogTest::VerifyListMatchesTable(const CSettingsDlg& dialog) {
    const CAliasTable& table = dialog.settings->aliases;
    QCOMPARE(dialog.aliasList->count(), table.GetSize());
    for (int i = 0; i < table.GetSize(); ++i) {
        const QString line = dialog.aliasList->item(i)->text();
        // " -> " separates the alias from the directory; a line without it, or starting with it,
        // fails the check.
        const qsizetype arrow = line.indexOf(QStringLiteral(" -> "));
        QVERIFY2(arrow > 0, qPrintable(line));
        AliasEntry fromLine;
        // SetAlias turns the typed form into the stored form, so "/a/b" becomes "\a\b\" and can be
        // compared with the table entry.
        fromLine.SetAlias(line.left(arrow).toStdU16String());
        QCOMPARE(QString::fromStdU16String(fromLine.alias),
                 QString::fromStdU16String(table[i].alias));
        QCOMPARE(line.mid(arrow + 4), QString::fromStdU16String(table[i].directory));
        // Every entry, whether added or from the first run, has index.html as its default
        // document.
        QCOMPARE(QString::fromStdU16String(table[i].defaultDocument), QStringLiteral("index.html"));
    }
}

void SettingsDialogTest::firstRunTableShowsOneLine() {
    QStringList lines;
    QString port;
    RunSettings([&](CSettingsDlg& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
        lines = ListLines(dialog);
        port = dialog.portEdit->text();
        dialog.reject();
    });
    // The first-run file holds one alias, so the list has one line, and the port field shows the
    // first-run port.
    QCOMPARE(lines, QStringList{FirstRunRootLine(folder->SettingsPath())});
    QCOMPARE(port, QString::number(FirstRunAt(folder->SettingsPath()).port));
    QVERIFY(host->messages.empty());
}

void SettingsDialogTest::listLinesFollowEveryAddEditAndDelete() {
    // Each step: the Alias dialog's answer (if any), then the list it must leave behind.
    const QString user = Dir("user"), docs = Dir("docs"), ab = Dir("ab"), pub = Dir("pub");
    // Alias dialogs are answered in the order they open: three from Add, then one from Edit, whose
    // script first checks that the dialog was filled from row 2.
    host->Expect<CAliasDlg>(TypeAlias("/~user", user));
    host->Expect<CAliasDlg>(TypeAlias("docs", docs));
    host->Expect<CAliasDlg>(TypeAlias("/a/b", ab));
    host->Expect<CAliasDlg>([&](CAliasDlg& dialog) {
        // Row 2 was typed as "docs", but the edit field shows "/docs/", the form read back from
        // the stored entry.
        QCOMPARE(dialog.aliasEdit->text(), QStringLiteral("/docs/"));
        QCOMPARE(dialog.directoryEdit->text(), docs);
        dialog.aliasEdit->setText("/pub");
        dialog.directoryEdit->setText(pub);
        ClickOk(dialog);
    });
    RunSettings([&](CSettingsDlg& dialog) {
        const QString root = FirstRunRootLine(folder->SettingsPath());
        Click(dialog, "addButton");
        Click(dialog, "addButton");
        Click(dialog, "addButton");
        // The lines show the aliases as typed, without normalising, while the table holds the
        // stored forms; VerifyListMatchesTable checks that the two agree.
        QCOMPARE(ListLines(dialog),
                 QStringList({root, "/~user -> " + user, "docs -> " + docs, "/a/b -> " + ab}));
        VerifyListMatchesTable(dialog);

        Select(dialog, 2);
        Click(dialog, "editButton");
        QCOMPARE(ListLines(dialog),
                 QStringList({root, "/~user -> " + user, "/pub -> " + pub, "/a/b -> " + ab}));
        // After Edit no row is selected, so a further Edit or Delete needs a new selection.
        QVERIFY(dialog.aliasList->selectedItems().isEmpty());
        VerifyListMatchesTable(dialog);

        // Deleting row 0 removes the first-run root alias, and the remaining rows move up by one.
        Select(dialog, 0);
        Click(dialog, "deleteButton");
        QCOMPARE(ListLines(dialog),
                 QStringList({"/~user -> " + user, "/pub -> " + pub, "/a/b -> " + ab}));
        VerifyListMatchesTable(dialog);

        // Row 1 is now /pub, so this deletes the edited entry.
        Select(dialog, 1);
        Click(dialog, "deleteButton");
        QCOMPARE(ListLines(dialog), QStringList({"/~user -> " + user, "/a/b -> " + ab}));
        VerifyListMatchesTable(dialog);
        // The stored form of "/a/b" uses backslashes in place of slashes, with one at each end.
        QCOMPARE(QString::fromStdU16String(dialog.settings->aliases[1].alias),
                 QStringLiteral("\\a\\b\\"));
        dialog.reject();
    });
}

void SettingsDialogTest::changesReachTheRunningServerAtOnce() {
    // Port 0 in the file lets the server bind a free port; the extra folder and its file exist
    // before the start, but no alias serves them yet.
    folder->WriteSettings(0);
    QDir(folder->dir.path()).mkpath("extra");
    QFile file(folder->Path("extra/x.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("extra file");
    file.close();

    frame = &app.CreateMainFrame(folder->SettingsPath());
    frame->findChild<QAction*>(QStringLiteral("actionStartServer"))->trigger();
    const uint16_t port = frame->GetLogView().GetServer()->GetBoundPort();
    // Before the alias exists, the file is not served.
    QVERIFY(Exchange(port, "GET /extra/x.txt HTTP/1.0\r\n\r\n").find(" 404 ") != std::string::npos);

    std::string whileOpen, afterDelete;
    host->Expect<CAliasDlg>(TypeAlias("/extra", folder->Path("extra")));
    RunSettings([&](CSettingsDlg& dialog) {
        Click(dialog, "addButton");
        // This request is made while the dialog is still open: the Add reaches the running server
        // before either OK or Cancel.
        whileOpen = Exchange(port, "GET /extra/x.txt HTTP/1.0\r\n\r\n");
        // Row 1 is the alias just added, after the root alias at row 0.
        Select(dialog, 1);
        Click(dialog, "deleteButton");
        afterDelete = Exchange(port, "GET /extra/x.txt HTTP/1.0\r\n\r\n");
        // The reject comes last; changes already made to the aliases stay in effect, as
        // cancelKeepsAliasChangesButNotThePort also shows.
        dialog.reject();
    });
    QVERIFY2(SplitAnswer(whileOpen).body == "extra file", whileOpen.c_str());
    QVERIFY2(afterDelete.find(" 404 ") != std::string::npos, afterDelete.c_str());
}

void SettingsDialogTest::emptyOrCancelledAliasDialogsChangeNothing() {
    // Five Alias dialogs, answered in order: three come from Add and two from Edit of row 0, and
    // none of them may change the list or the table.
    host->Expect<CAliasDlg>(TypeAlias("/x", "/srv/x", false));  // typed, then Cancel
    host->Expect<CAliasDlg>(TypeAlias("", "/srv/x"));           // no alias
    host->Expect<CAliasDlg>(TypeAlias("/x", ""));               // no directory
    host->Expect<CAliasDlg>(TypeAlias("/y", "/srv/y", false));  // Edit, then Cancel
    host->Expect<CAliasDlg>(TypeAlias("/y", ""));               // Edit clearing the directory
    QStringList before, after;
    QString storedAlias;
    RunSettings([&](CSettingsDlg& dialog) {
        before = ListLines(dialog);
        Click(dialog, "addButton");
        Click(dialog, "addButton");
        Click(dialog, "addButton");
        Select(dialog, 0);
        Click(dialog, "editButton");
        // Row 0 is selected again before the second Edit, so that Edit also has a row to act on.
        Select(dialog, 0);
        Click(dialog, "editButton");
        after = ListLines(dialog);
        storedAlias = QString::fromStdU16String(dialog.settings->aliases[0].alias);
        dialog.reject();
    });
    QCOMPARE(after, before);
    // The root alias is still stored as a single backslash, so the cancelled and emptied edits
    // left it untouched.
    QCOMPARE(storedAlias, QStringLiteral("\\"));
    // The server's settings also still hold just one entry.
    QCOMPARE(Settings().aliases.GetSize(), 1);
}

void SettingsDialogTest::editAndDeleteNeedASelection() {
    // No Alias dialog may open: the host refuses and records any that does.
    RunSettings([&](CSettingsDlg& dialog) {
        dialog.aliasList->clearSelection();
        Click(dialog, "editButton");
        Click(dialog, "deleteButton");
        QCOMPARE(dialog.aliasList->count(), 1);
        QCOMPARE(dialog.settings->aliases.GetSize(), 1);
        dialog.reject();
    });
}

void SettingsDialogTest::deletingTheOnlyLineLeavesOnlyThePort() {
    // Deleting the only alias and pressing OK saves a file that holds nothing but the port.
    RunSettings([&](CSettingsDlg& dialog) {
        Select(dialog, 0);
        Click(dialog, "deleteButton");
        QCOMPARE(dialog.aliasList->count(), 0);
        ClickOk(dialog);
    });
    QCOMPARE(Settings().aliases.GetSize(), 0);
    // The expected file text is "port=80;" followed by a NUL, nine UTF-16 units in all; the length
    // is given explicitly because the literal contains a NUL.
    QCOMPARE(folder->ReadSettingsText(), std::u16string(u"port=80;\0", 9));
}

// The list shows an added alias as typed until the dialog is reopened, when the lines are built
// from the stored form.
void SettingsDialogTest::addedAliasShowsNormalisedWhenReopened() {
    const QString user = Dir("user");
    host->Expect<CAliasDlg>(TypeAlias("/~user", user));
    QStringList first, second;
    RunSettings([&](CSettingsDlg& dialog) {
        Click(dialog, "addButton");
        first = ListLines(dialog);
        ClickOk(dialog);
    });
    RunSettings([&](CSettingsDlg& dialog) {
        second = ListLines(dialog);
        dialog.reject();
    });
    QCOMPARE(first.last(), "/~user -> " + user);
    // When reopened, "/~user" reads back as "/~user/", built from the stored form "\~user\".
    QCOMPARE(second.last(), "/~user/ -> " + user);
    const AliasEntry& added = Settings().aliases[1];
    QCOMPARE(QString::fromStdU16String(added.alias), QStringLiteral("\\~user\\"));
    QCOMPARE(QString::fromStdU16String(added.directory), user);
}

void SettingsDialogTest::cancelKeepsAliasChangesButNotThePort() {
    // Cancel on the Settings dialog: the Add has already reached the settings and the file, but
    // the port typed into the field is dropped.
    folder->WriteSettings(8000);
    const QString kept = Dir("kept");
    host->Expect<CAliasDlg>(TypeAlias("/kept", kept));
    RunSettings([&](CSettingsDlg& dialog) {
        Click(dialog, "addButton");
        dialog.portEdit->setText("9000");
        dialog.reject();
    });
    QCOMPARE(Settings().port, uint16_t{8000});
    QCOMPARE(Settings().aliases.GetSize(), 2);
    // The file layout is "port=N;", then one "dir=[alias]directory;" for each entry in its stored
    // form, ended by a NUL.
    const std::u16string expected = u"port=8000;dir=[\\]" + folder->WwwPath() + u";dir=[\\kept\\]" +
                                    kept.toStdU16String() + u";" + u'\0';
    QCOMPARE(folder->ReadSettingsText(), expected);
    QVERIFY(host->messages.empty());
}

void SettingsDialogTest::okWithChangedPortSavesAndShowsTheNotice() {
    folder->WriteSettings(0);
    frame = &app.CreateMainFrame(folder->SettingsPath());
    frame->findChild<QAction*>(QStringLiteral("actionStartServer"))->trigger();
    // The port the server bound before the change, checked again after OK.
    const uint16_t listening = frame->GetLogView().GetServer()->GetBoundPort();

    RunSettings([&](CSettingsDlg& dialog) {
        dialog.portEdit->setText("8080");
        ClickOk(dialog);
    });
    QCOMPARE(Settings().port, uint16_t{8080});
    const std::u16string expected = u"port=8080;dir=[\\]" + folder->WwwPath() + u";" + u'\0';
    QCOMPARE(folder->ReadSettingsText(), expected);
    QCOMPARE(host->messages.size(), size_t{1});
    QCOMPARE(host->messages[0].text, kRestartNotice);
    QVERIFY(host->messages[0].kind == MessageKind::information);

    // Nothing restarts by itself: the server keeps its old port until the next start.
    QVERIFY(frame->GetLogView().IsRunning());
    QCOMPARE(frame->GetLogView().GetServer()->GetBoundPort(), listening);
    QVERIFY(Listening(listening));
}

void SettingsDialogTest::okWithoutChangeSavesQuietly() {
    // A first-run file writes the root alias as "/"; a save writes its stored form.
    RunSettings([&](CSettingsDlg& dialog) { ClickOk(dialog); });
    const FirstRunValues firstRun = FirstRunAt(folder->SettingsPath());
    // "port=" and the first-run port, then the root alias as a single backslash and the first-run
    // directory, then a NUL: the layout every save writes.
    QCOMPARE(folder->ReadSettingsText(),
             QString::number(firstRun.port).prepend("port=").toStdU16String() + u";dir=[\\]" +
                 firstRun.directory + u";" + std::u16string(1, u'\0'));
    QVERIFY(host->messages.empty());
}

void SettingsDialogTest::badPortTextIsRefusedAndTheDialogStaysOpen_data() {
    // Each text must be refused: no digits, trailing letters, a sign, or a value outside 0 to
    // 65535, including one far beyond any integer size.
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    QTest::newRow("digits then letters") << "81x";
    QTest::newRow("negative") << "-1";
    QTest::newRow("just above 16 bits") << "65536";
    QTest::newRow("huge") << "99999999999999999999";
}

void SettingsDialogTest::badPortTextIsRefusedAndTheDialogStaysOpen() {
    QFETCH(QString, text);
    // -1 until it is read, so the check fails if the script never runs.
    int resultAfterBadOk = -1;
    size_t messagesAfterBadOk = 0;
    RunSettings([&](CSettingsDlg& dialog) {
        dialog.portEdit->setText(text);
        ClickOk(dialog);
        // Read right after the refused OK: the dialog is still open and its result is still
        // Rejected.
        resultAfterBadOk = dialog.result();
        messagesAfterBadOk = host->messages.size();
        // 65535 is the largest valid port; the second OK changes the port, so the restart notice
        // arrives as the second message.
        dialog.portEdit->setText("65535");
        ClickOk(dialog);
    });
    QCOMPARE(resultAfterBadOk, int(QDialog::Rejected));  // not closed with OK
    QCOMPARE(messagesAfterBadOk, size_t{1});
    QVERIFY(host->messages[0].kind == MessageKind::warning);
    QVERIFY(host->messages[0].text.contains(QStringLiteral("0 to 65535")));
    QCOMPARE(Settings().port, uint16_t{65535});
    QCOMPARE(host->messages.size(), size_t{2});
    QCOMPARE(host->messages[1].text, kRestartNotice);
}

void SettingsDialogTest::aliasTheFileCannotHoldIsRefusedAndTheDialogStaysOpen_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("named");
    // Each case runs once through Add and once through Edit of row 0, so both paths must refuse
    // the same texts; rows are named like "addButton: bracket in the alias".
    for (const char* button : {"addButton", "editButton"}) {
        // row starts a data row named after the button and the case and fills in the button
        // column; the caller adds the other three columns.
        auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", button, name) << QString::fromLatin1(button);
        };
        // "]" and ";" are the characters that frame an entry in the file's "dir=[alias]directory;"
        // layout; ".." in an alias is refused as well.
        row("bracket in the alias") << "/a]b"
                                    << "/srv/x"
                                    << "holds \"]\"";
        row("semicolon in the alias") << "/a;b"
                                      << "/srv/x"
                                      << "holds \";\"";
        row("semicolon in the directory") << "/x"
                                          << "/srv;x"
                                          << "holds \";\"";
        row("dots in the alias") << "/a/../b"
                                 << "/srv/x"
                                 << "holds \"..\"";
        // "/" plus 1000 "d" is 1001 characters, 2002 bytes as UTF-16, just past the 2000 bytes
        // named in the refusal.
        row("past what is read back") << "/x"
                                      << "/" + QString(1000, u'd') << "2000 bytes";
    }
}

// Add and Edit alike: the refusal names the character or the limit, the dialog stays open
// with the text as typed, and the next OK with a sound text goes through.
void SettingsDialogTest::aliasTheFileCannotHoldIsRefusedAndTheDialogStaysOpen() {
    QFETCH(QString, button);
    QFETCH(QString, alias);
    QFETCH(QString, directory);
    QFETCH(QString, named);
    int resultAfterBadOk = -1;
    QString aliasAfterBadOk;
    // A folder that exists, used for the second, accepted OK.
    const QString good = Dir("good");
    host->Expect<CAliasDlg>([&](CAliasDlg& dialog) {
        dialog.aliasEdit->setText(alias);
        dialog.directoryEdit->setText(directory);
        ClickOk(dialog);
        resultAfterBadOk = dialog.result();
        aliasAfterBadOk = dialog.aliasEdit->text();
        dialog.aliasEdit->setText("/good");
        dialog.directoryEdit->setText(good);
        ClickOk(dialog);
    });
    QStringList lines;
    RunSettings([&](CSettingsDlg& dialog) {
        // Row 0 is selected so that Edit has a row to act on.
        Select(dialog, 0);
        // The button name from the data row is converted to Latin-1 bytes for Click's object-name
        // lookup.
        Click(dialog, button.toLatin1().constData());
        lines = ListLines(dialog);
        dialog.reject();
    });
    QCOMPARE(resultAfterBadOk, int(QDialog::Rejected));  // not closed with OK
    // The field keeps the refused text exactly as typed, so it can be corrected in place.
    QCOMPARE(aliasAfterBadOk, alias);
    QCOMPARE(host->messages.size(), size_t{1});
    QVERIFY(host->messages[0].kind == MessageKind::warning);
    QVERIFY2(host->messages[0].text.contains(named), qPrintable(host->messages[0].text));
    QCOMPARE(lines.last(), "/good -> " + good);
    // The last entry holds the good folder: with Add it was appended, and with Edit it replaced
    // the only row.
    QVERIFY(Settings().aliases[Settings().aliases.GetSize() - 1].directory ==
            good.toStdU16String());
}

// settings.dat in place but unreadable (here a folder has its name): the dialog's changes
// act, but the save is refused with its own message and the folder is left as it is.
void SettingsDialogTest::unreadableFileIsNeverReplaced() {
    // A folder named settings.dat makes the settings path exist while leaving it unreadable as a
    // file.
    QVERIFY(QDir(folder->dir.path()).mkpath("settings.dat"));
    RunSettings([&](CSettingsDlg& dialog) {
        dialog.portEdit->setText("8081");
        ClickOk(dialog);
    });
    // Two messages are shown, and the first is the refusal that names the unreadable file.
    QCOMPARE(host->messages.size(), size_t{2});
    QVERIFY2(host->messages[0].text.contains(QStringLiteral("could not be read")),
             qPrintable(host->messages[0].text));
    // settings.dat is still a folder: the save neither removed nor overwrote it.
    QVERIFY(QFileInfo(QString::fromStdU16String(folder->SettingsPath())).isDir());
}

void SettingsDialogTest::failedSaveIsReportedBeforeTheNotice() {
    // The frame reads its settings before the folder is removed, so the window holds its settings
    // while the save has nowhere to write.
    frame = &app.CreateMainFrame(folder->SettingsPath());
    // The folder disappears under the program: nothing can be written there any more.
    QVERIFY(QDir(folder->dir.path()).removeRecursively());
    RunSettings([&](CSettingsDlg& dialog) {
        dialog.portEdit->setText("8081");
        ClickOk(dialog);
    });
    // The warning about the failed save comes before the restart notice.
    QCOMPARE(host->messages.size(), size_t{2});
    QVERIFY(host->messages[0].kind == MessageKind::warning);
    QVERIFY2(host->messages[0].text.contains(QStringLiteral("could not be saved")),
             qPrintable(host->messages[0].text));
    QCOMPARE(host->messages[1].text, kRestartNotice);
    QCOMPARE(Settings().port, uint16_t{8081});  // the settings in memory stay
}

void SettingsDialogTest::helpButtonShowsTheNote() {
    QString title, note, slashNote;
    // Help opens from the Alias dialog's own button; the host answers the Alias dialog and then
    // the Help dialog, in the order they open.
    host->Expect<CAliasDlg>([](CAliasDlg& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Alias"));
        Click(dialog, "helpButton");
        dialog.reject();
    });
    host->Expect<CAliasHelpDlg>([&](CAliasHelpDlg& help) {
        title = help.windowTitle();
        note = help.findChild<QLabel*>(QStringLiteral("noteText"))->text();
        slashNote = help.findChild<QLabel*>(QStringLiteral("slashNoteText"))->text();
        help.accept();
    });
    RunSettings([&](CSettingsDlg& dialog) {
        Click(dialog, "addButton");
        dialog.reject();
    });
    QCOMPARE(title, QStringLiteral("Help"));
    // The note is compared whole, including the line break after "Note :".
    QCOMPARE(note,
             QStringLiteral("Note : \r\n\"Alias\" is an alias for the local directory \"Local "
                            "Directory\". E.g. setting \"Alias\" to '/~user' and \"Local "
                            "Directory\" to '\\www\\user' means that all request for "
                            "http://ip/~user/[something], will be mapped to local directory "
                            "\\www\\user\\[something]."));
    QCOMPARE(slashNote, QStringLiteral("Also note the use of \"/\" in the \"Alias\" field."));
    // The Alias dialog was rejected, so the table keeps its one first-run entry.
    QCOMPARE(Settings().aliases.GetSize(), 1);
}

void SettingsDialogTest::browseFillsInTheChosenFolder() {
    const QString photos = Dir("photos");
    QString shownAfterBrowse;
    // The host's folder chooser will return photos; the directory field is still empty when Browse
    // is clicked.
    host->ChooseFolderWith(photos);
    host->Expect<CAliasDlg>([&](CAliasDlg& dialog) {
        Click(dialog, "browseButton");
        shownAfterBrowse = dialog.directoryEdit->text();
        dialog.aliasEdit->setText("/photos");
        ClickOk(dialog);
    });
    QStringList lines;
    RunSettings([&](CSettingsDlg& dialog) {
        Click(dialog, "addButton");
        lines = ListLines(dialog);
        dialog.reject();
    });
    QCOMPARE(shownAfterBrowse, photos);
    // An empty field opens the chooser in the home folder: there is no other useful place.
    QCOMPARE(host->folderChooserStarts, QStringList{QDir::homePath()});
    QCOMPARE(lines.last(), "/photos -> " + photos);
    // No question is asked: an ordinary folder is not questioned.
    QVERIFY(host->questions.empty());
}

void SettingsDialogTest::browseCancelledKeepsWhatWasTyped() {
    const QString typed = Dir("typed");
    QString shownAfterBrowse;
    // An empty result is what a cancelled folder chooser gives; the text already typed must stay.
    host->ChooseFolderWith(QString());
    host->Expect<CAliasDlg>([&](CAliasDlg& dialog) {
        dialog.directoryEdit->setText(typed);
        Click(dialog, "browseButton");
        shownAfterBrowse = dialog.directoryEdit->text();
        dialog.reject();
    });
    RunSettings([&](CSettingsDlg& dialog) {
        Click(dialog, "addButton");
        dialog.reject();
    });
    QCOMPARE(host->folderChooserStarts, QStringList{typed});  // opened where the text points
    QCOMPARE(shownAfterBrowse, typed);
    QCOMPARE(Settings().aliases.GetSize(), 1);
}

void SettingsDialogTest::relativeDirectoryIsRefusedAndTheDialogStaysOpen_data() {
    // Every directory that is not an absolute path is refused, including backslash paths and paths
    // with a leading tilde.
    QTest::addColumn<QString>("directory");
    QTest::newRow("a bare name") << "www";
    QTest::newRow("backslashes") << "\\www\\user";
    QTest::newRow("dot") << "./site";
    QTest::newRow("tilde, which nothing expands") << "~/public_html";
}

void SettingsDialogTest::relativeDirectoryIsRefusedAndTheDialogStaysOpen() {
    QFETCH(QString, directory);
    int resultAfterBadOk = -1;
    host->Expect<CAliasDlg>([&](CAliasDlg& dialog) {
        dialog.aliasEdit->setText("/x");
        dialog.directoryEdit->setText(directory);
        ClickOk(dialog);
        resultAfterBadOk = dialog.result();
        // The dialog is rejected after the result has been read, so it closes without adding
        // anything.
        dialog.reject();
    });
    RunSettings([&](CSettingsDlg& dialog) {
        Click(dialog, "addButton");
        dialog.reject();
    });
    QCOMPARE(resultAfterBadOk, int(QDialog::Rejected));
    QCOMPARE(host->messages.size(), size_t{1});
    const QString text = host->messages[0].text;
    // The warning names the text as typed and explains why a relative folder cannot be used.
    QVERIFY2(text.contains("relative folder") && text.contains(directory) &&
                 text.contains("no meaningful current folder"),
             qPrintable(text));
    QCOMPARE(Settings().aliases.GetSize(), 1);
}

// A folder that is not there (yet) is named; Cancel keeps the dialog open, OK takes it.
void SettingsDialogTest::missingFolderIsTakenOnlyWhenTheUserInsists() {
    const QString absent = folder->Path("absent");
    int resultAfterCancel = -1;
    // absent lies inside the settings folder but is never created, so every OK asks about it.
    const QStringList lines = AddAliasAnsweringCancelThenOk("/later", absent, resultAfterCancel);
    QCOMPARE(resultAfterCancel, int(QDialog::Rejected));
    // Two questions in all: the same question, asked on each OK.
    QCOMPARE(host->questions.size(), size_t{2});
    const Question& asked = host->questions[0];
    QVERIFY(asked.kind == MessageKind::warning);
    QVERIFY2(asked.text.contains(absent) && asked.text.contains("does not exist"),
             qPrintable(asked.text));
    QCOMPARE(asked.choices[asked.defaultChoice], QStringLiteral("Cancel"));
    QCOMPARE(lines.last(), "/later -> " + absent);
}

void SettingsDialogTest::unchangedDirectoryIsNotAskedAboutAgain() {
    const QString absent = folder->Path("absent");
    {
        // The root alias is saved pointing at a missing folder before the window opens.
        CServerSettings settings(folder->SettingsPath());
        settings.aliases.SetSize(0);
        settings.aliases.Add(MakeAliasEntry(u"/", absent.toStdU16String()));
        QVERIFY(settings.Save());
    }
    // Only the alias text changes; the directory field keeps the missing folder it was filled
    // with.
    host->Expect<CAliasDlg>([](CAliasDlg& dialog) {
        dialog.aliasEdit->setText("/renamed");
        ClickOk(dialog);
    });
    QStringList lines;
    RunSettings([&](CSettingsDlg& dialog) {
        Select(dialog, 0);
        Click(dialog, "editButton");
        lines = ListLines(dialog);
        dialog.reject();
    });
    // No question is asked: the directory is the same as in the entry, so it is not checked again.
    QVERIFY(host->questions.empty());
    QCOMPARE(lines, QStringList{"/renamed -> " + absent});
}

// Cancel keeps the old text; OK takes the folder, and OK on the dialog asks nothing more.
void SettingsDialogTest::browsedPrivateFolderIsAskedAboutOnce() {
    const QString keys = Dir("keys");
    // keys holds a .gnupg folder, which makes the folder the chooser returns a private one.
    QVERIFY(QDir(keys).mkpath(".gnupg"));
    QString afterCancel, afterOk;
    // Queued in the order things happen: the first Browse returns keys and its question is
    // answered Cancel; the second Browse returns keys again and is answered OK.
    host->ChooseFolderWith(keys);
    host->Answer("Cancel");
    host->ChooseFolderWith(keys);
    host->Answer("OK");
    host->Expect<CAliasDlg>([&](CAliasDlg& dialog) {
        dialog.aliasEdit->setText("/keys");
        Click(dialog, "browseButton");
        afterCancel = dialog.directoryEdit->text();
        Click(dialog, "browseButton");
        afterOk = dialog.directoryEdit->text();
        ClickOk(dialog);
    });
    QStringList lines;
    RunSettings([&](CSettingsDlg& dialog) {
        Click(dialog, "addButton");
        lines = ListLines(dialog);
        dialog.reject();
    });
    // The field was empty before the first Browse, and Cancel leaves it empty.
    QCOMPARE(afterCancel, QString());
    QCOMPARE(afterOk, keys);
    // Only the two Browse questions were asked: the dialog's OK asks nothing about a folder that
    // was already accepted.
    QCOMPARE(host->questions.size(), size_t{2});
    QVERIFY2(host->questions[0].text.contains(keys + "/.gnupg"),
             qPrintable(host->questions[0].text));
    QCOMPARE(lines.last(), "/keys -> " + keys);
}

void SettingsDialogTest::typedPrivateFolderIsAskedAboutOnOk() {
    const QString keys = Dir("keys");
    // The .ssh folder is two levels down, so the check has to look inside subfolders to find it.
    QVERIFY(QDir(keys).mkpath("deeper/.ssh"));
    int resultAfterCancel = -1;
    const QStringList lines = AddAliasAnsweringCancelThenOk("/keys", keys, resultAfterCancel);
    QCOMPARE(resultAfterCancel, int(QDialog::Rejected));
    QCOMPARE(host->questions.size(), size_t{2});
    QVERIFY2(host->questions[0].text.contains(keys + "/deeper/.ssh"),
             qPrintable(host->questions[0].text));
    QCOMPARE(lines.last(), "/keys -> " + keys);
}

void SettingsDialogTest::portTextParsing_data() {
    QTest::addColumn<QString>("text");
    // ParsePort accepts plain ASCII decimal digits, with spaces around them, from 0 to 65535;
    // everything else is refused.
    QTest::addColumn<int>("port");  // -1: refused
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("default") << "80" << 80;
    QTest::newRow("largest") << "65535" << 65535;
    QTest::newRow("leading zeros") << "00080" << 80;
    QTest::newRow("spaces around") << "  8080 " << 8080;
    QTest::newRow("plus sign") << "+80" << -1;
    QTest::newRow("inner space") << "80 80" << -1;
    QTest::newRow("exponent") << "1e3" << -1;
    QTest::newRow("decimal point") << "80.0" << -1;
    QTest::newRow("only spaces") << "   " << -1;
    QTest::newRow("one past the top") << "65536" << -1;
    // 4295032913 minus 2^32 is 65617, and 65617 minus 65536 is 81, so a parser that wrapped would
    // turn this text into a valid port.
    QTest::newRow("wraps to a small port in 32 bits") << "4295032913" << -1;
    // Digits from other scripts must be refused too, even though they are digits in Unicode.
    QTest::newRow("arabic-indic digits") << QString::fromUtf16(u"\u0668\u0660") << -1;
    QTest::newRow("fullwidth digits") << QString::fromUtf16(u"\uFF18\uFF10") << -1;
}

void SettingsDialogTest::portTextParsing() {
    QFETCH(QString, text);
    QFETCH(int, port);
    const auto parsed = ParsePort(text);
    // A refused text compares as -1, matching the data column.
    QCOMPARE(parsed.has_value() ? int(*parsed) : -1, port);
}

ORVANE_UI_TEST_MAIN(SettingsDialogTest)

#include "SettingsDialogTest.moc"
