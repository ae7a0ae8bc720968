// The real program under the offscreen platform: the command line, the signals another
// program sends, and what happens when no display can be opened.

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "UiTestSupport.h"
#include "support/RawClient.h"
#include "ui/WindowFrontEnd.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Runs a private copy of the real program as a child process, mostly under the offscreen platform,
// and checks it from outside: that it serves the web folder over a real socket, that SIGUSR1
// starts it and SIGTERM or SIGINT end it with code 0, and that without a display it either serves
// anyway or exits with 2 and says why. init prepares a fresh folder, free port and executable
// copy; Launch starts the copy with a chosen environment; cleanup kills any child still running
// before removing the folder. displayProbe instead calls CanOpenDisplay in this process with
// temporarily changed variables.
constexpr int kStartTimeoutMs = 30000;

// The kernel's view of the signals a process catches: bit n-1 of SigCgt for signal n.
bool CatchesSignal(qint64 pid, int number) {
    // An unreadable status file, for instance of a process already gone, counts as not catching.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            // mid(7) drops the "SigCgt:" prefix and the rest is hex; with SIGUSR1 as 10 on Linux,
            // a mask of 0x200 has bit 9 set and gives true.
            const qulonglong mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return (mask >> (number - 1)) & 1;
        }
    }
    return false;
}

uint16_t FreePort() {
    // The holder is destroyed on return and releases the port so the child can bind it later; init
    // rejects a result of 0.
    PortHolder holder;
    return holder.Port();
}

}  // namespace

class ProcessTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void startServesAndSigtermExitsWithZero();
    void sigusr1StartsTheServerAndSigintExitsWithZero();
    void sigtermWhileStoppedExitsWithZero();
    void withoutADisplayStartServesInTheTerminal();
    void withoutADisplayPlainOrvaneSaysHowToServeAndExitsWithTwo();
    void aChosenPlatformThatCannotOpenIsNamedAndExitsWithTwo();
    void stopAndExitEndsTheProcessFromAnOpenDialog();
    void displayProbe_data();
    void displayProbe();

  private:
    // Starts the program's copy with `arguments` and the given environment changes.
    void Launch(const QStringList& arguments, QProcessEnvironment environment);
    void VerifyServes();
    void VerifyExitsWithZeroOn(int number);
    QProcessEnvironment OffscreenEnvironment() const;
    QProcessEnvironment NoDisplayEnvironment() const;

    std::unique_ptr<SettingsFolder> folder;
    // Path of the executable to run; stopAndExitEndsTheProcessFromAnOpenDialog points it at a
    // separate helper instead.
    QString program;
    // Written into the settings so the child listens here; cases check it is closed after the
    // child exits.
    uint16_t port = 0;
    // Launch replaces it, so a case that launches several times keeps only the latest child.
    std::unique_ptr<QProcess> process;
};

void ProcessTest::init() {
    // The settings file lives beside the executable, so each case runs a copy of its own.
    folder = std::make_unique<SettingsFolder>();
    program = folder->Path(QStringLiteral("orvane"));
    // QVERIFY returns from init on failure, so a failed copy ends the case before anything is
    // launched.
    QVERIFY(QFile::copy(QStringLiteral(ORVANE_BINARY), program));
    // Adds owner execute permission to whatever permissions the copy already has, so it can be
    // started.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    port = FreePort();
    QVERIFY(port != 0);
    folder->WriteSettings(port);
    folder->WriteWebFile(QStringLiteral("index.html"), "<p>served</p>");
}

void ProcessTest::cleanup() {
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        // Waits up to five seconds so the folder is not removed while the killed child may still
        // be running.
        process->waitForFinished(5000);
    }
    process.reset();
    folder.reset();
}

QProcessEnvironment ProcessTest::OffscreenEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform needs no display, so the child starts a window anywhere.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

QProcessEnvironment ProcessTest::NoDisplayEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no platform or Wayland socket named and DISPLAY pointing nowhere, the child's own probe
    // finds no display.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4097"));  // nobody there
    return environment;
}

void ProcessTest::Launch(const QStringList& arguments, QProcessEnvironment environment) {
    // Only read by sanitizer builds; see the file for why.
    const QString suppressions = QStringLiteral("suppressions=" ORVANE_LSAN_SUPPRESSIONS);
    const QString lsanOptions = environment.value(QStringLiteral("LSAN_OPTIONS"));
    // Appends to any options already in the environment, joined by ':', e.g. "verbosity=1" becomes
    // "verbosity=1:suppressions=...".
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       lsanOptions.isEmpty() ? suppressions : lsanOptions + u':' + suppressions);
    process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    // The child runs inside the case's folder rather than the test's working directory.
    process->setWorkingDirectory(folder->dir.path());
    process->start(program, arguments);
    QVERIFY2(process->waitForStarted(), qPrintable(process->errorString()));
}

void ProcessTest::VerifyServes() {
    // Polls the port until the child listens or the start timeout passes.
    QTRY_VERIFY2_WITH_TIMEOUT(Listening(port), "the program never listened", kStartTimeoutMs);
    const std::string answer = Exchange(port, "GET /index.html HTTP/1.0\r\n\r\n");
    // Only the body is compared, exactly; the headers are split off and ignored.
    QCOMPARE(QByteArray::fromStdString(SplitAnswer(answer).body), QByteArray("<p>served</p>"));
}

void ProcessTest::VerifyExitsWithZeroOn(int number) {
    // ::kill returns 0 once the signal has been sent to the child's pid.
    QCOMPARE(::kill(static_cast<pid_t>(process->processId()), number), 0);
    QVERIFY(process->waitForFinished(kStartTimeoutMs));
    // NormalExit rules out death by the signal's default action; the code must then be 0 as well.
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    QVERIFY(!Listening(port));
}

void ProcessTest::startServesAndSigtermExitsWithZero() {
    Launch({QStringLiteral("start")}, OffscreenEnvironment());
    VerifyServes();
    VerifyExitsWithZeroOn(SIGTERM);
}

void ProcessTest::sigusr1StartsTheServerAndSigintExitsWithZero() {
    Launch({}, OffscreenEnvironment());
    // Waits until the handler is installed, because a SIGUSR1 sent earlier would meet its default
    // action instead.
    QTRY_VERIFY_WITH_TIMEOUT(CatchesSignal(process->processId(), SIGUSR1), kStartTimeoutMs);
    QVERIFY(!Listening(port));  // no "start" on the command line

    QCOMPARE(::kill(static_cast<pid_t>(process->processId()), SIGUSR1), 0);
    VerifyServes();
    VerifyExitsWithZeroOn(SIGINT);
}

void ProcessTest::sigtermWhileStoppedExitsWithZero() {
    Launch({}, OffscreenEnvironment());
    // Same wait for SIGTERM, so the exit below comes from the program's handler.
    QTRY_VERIFY_WITH_TIMEOUT(CatchesSignal(process->processId(), SIGTERM), kStartTimeoutMs);
    VerifyExitsWithZeroOn(SIGTERM);
}

void ProcessTest::withoutADisplayStartServesInTheTerminal() {
    Launch({QStringLiteral("start")}, NoDisplayEnvironment());
    VerifyServes();
    VerifyExitsWithZeroOn(SIGTERM);
    // Read after exit, so all of the child's error output is available.
    QVERIFY(process->readAllStandardError().contains("no display"));
}

void ProcessTest::withoutADisplayPlainOrvaneSaysHowToServeAndExitsWithTwo() {
    Launch({}, NoDisplayEnvironment());
    QVERIFY(process->waitForFinished(kStartTimeoutMs));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 2);
    const QByteArray errors = process->readAllStandardError();
    QVERIFY2(errors.contains("no display"), errors.constData());
    QVERIFY2(errors.contains("orvane --headless"), errors.constData());
    QVERIFY2(errors.contains("orvane start"), errors.constData());
    QVERIFY(!Listening(port));
}

void ProcessTest::aChosenPlatformThatCannotOpenIsNamedAndExitsWithTwo() {
    // Runs once with no arguments and once with start; both must fail the same way.
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("start")}}) {
        QProcessEnvironment environment = NoDisplayEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        Launch(arguments, environment);
        QVERIFY(process->waitForFinished(kStartTimeoutMs));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);  // not Qt's abort
        QCOMPARE(process->exitCode(), 2);
        const QByteArray errors = process->readAllStandardError();
        // The message must name the platform the user chose in the environment.
        QVERIFY2(errors.contains("QT_QPA_PLATFORM=xcb"), errors.constData());
        QVERIFY(!Listening(port));
    }
}

void ProcessTest::stopAndExitEndsTheProcessFromAnOpenDialog() {
    // The root alias written as "/": any save would write it as a backslash.
    const std::u16string before = u"port=0;dir=[/]" + folder->WwwPath() + u";" + u'\0';
    QFile file(folder->Path(QStringLiteral("settings.dat")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (char16_t c : before) {
        const char bytes[2] = {char(c & 0xff), char(c >> 8)};
        file.write(bytes, 2);
    }
    file.close();
    // This case runs a separate helper executable, so the copy made in init is removed.
    QFile::remove(program);
    program = QStringLiteral(ORVANE_STOP_WHILE_DIALOG_OPEN);
    Launch({folder->Path(QStringLiteral("settings.dat"))}, OffscreenEnvironment());
    QVERIFY(process->waitForFinished(kStartTimeoutMs));
    const QByteArray output = process->readAllStandardOutput();
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);

    // The helper prints the port it listened on; toUShort gives 0 for text that is not a number,
    // which fails the next check.
    const uint16_t listened = output.trimmed().toUShort();
    QVERIFY2(listened != 0, output.constData());
    QVERIFY(!Listening(listened));
    // Nothing saved: the port typed into the dialog never reached the file.
    QCOMPARE(folder->ReadSettingsText(), before);
}

void ProcessTest::displayProbe_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<bool>("canOpen");
    QTest::newRow("platform given") << "offscreen"
                                    << ""
                                    << "" << true;
    QTest::newRow("xcb given, dead display") << "xcb"
                                             << ":4097"
                                             << "" << false;
    // Options after the colon must not hide that the chosen platform is xcb.
    QTest::newRow("xcb with options, dead display") << "xcb:foo=1"
                                                    << ":4097"
                                                    << "" << false;
    // A semicolon list is expected to open when a later entry such as offscreen can.
    QTest::newRow("a list that ends in offscreen") << "xcb;offscreen"
                                                   << ":4097"
                                                   << "" << true;
    QTest::newRow("wayland given, no socket") << "wayland"
                                              << ""
                                              << "/nonexistent/wayland-0" << false;
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "" << false;
    QTest::newRow("display with no server") << ""
                                            << ":4097"
                                            << "" << false;
    QTest::newRow("wayland socket missing") << ""
                                            << ""
                                            << "/nonexistent/wayland-0" << false;
}

void ProcessTest::displayProbe() {
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(bool, canOpen);
    // Saves the three variables so one row's changes do not leak into later rows or cases.
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                                qgetenv("WAYLAND_DISPLAY")};
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    const QString values[] = {platform, display, wayland};
    for (int i = 0; i < 3; ++i) {
        // An empty row value unsets the variable rather than setting it to an empty string.
        values[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], values[i].toUtf8());
    }
    // Called in this process, not in a child, with the row's variables in place.
    const bool result = CanOpenDisplay();
    for (int i = 0; i < 3; ++i) {
        saved[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
    }
    QCOMPARE(result, canOpen);
}

QTEST_GUILESS_MAIN(ProcessTest)

#include "ProcessTest.moc"
