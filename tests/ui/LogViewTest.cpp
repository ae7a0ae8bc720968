// The log on its way from the server's threads to the window's control.

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "server/CHttpServer.h"
#include "ui/CLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CServerApp.h"
#include "ui/PendingLog.h"

using namespace orvane;
using namespace orvane::test;

namespace {

std::u16string Lines(const std::u16string& prefix, int first, int count) {
    std::u16string text;
    for (int i = first; i < first + count; ++i) {
        text += prefix + QString::number(i).toStdU16String() + u"\r\n";
    }
    return text;
}

}  // namespace

class LogViewTest : public QObject {
    Q_OBJECT

  public:
    explicit LogViewTest(CServerApp& app) : app(app) {}

  private slots:
    void init();
    void cleanup();

    void pendingLogHandsOverWholeLinesInOrder_data();
    void pendingLogHandsOverWholeLinesInOrder();
    void pendingLogWakesTheReaderOncePerIdleSpell();
    void pendingLogKeepsTheNewestLinesOnly();
    void controlShowsTheServersWholeLog();
    void appendsFromSeveralThreadsAllArriveInOrder();
    void controlKeepsTheMostRecentLinesOnly();
    void appendingThreadsNeverWaitForTheWindow();

  private:
    QPlainTextEdit& Control() const {
        return *frame->findChild<QPlainTextEdit*>(QStringLiteral("logEdit"));
    }
    CHttpServer& Server() { return *frame->GetLogView().GetServer(); }
    bool ScrolledToEnd() const {
        const QScrollBar* bar = Control().verticalScrollBar();
        return bar->value() == bar->maximum();
    }

    CServerApp& app;
    std::unique_ptr<SettingsFolder> folder;
    CMainFrame* frame = nullptr;
};

void LogViewTest::init() {
    folder = std::make_unique<SettingsFolder>();
    folder->WriteSettings(0);
    frame = &app.CreateMainFrame(folder->SettingsPath());
    frame->show();
}

void LogViewTest::cleanup() {
    app.DestroyMainFrame();
    frame = nullptr;
    folder.reset();
}

void LogViewTest::pendingLogHandsOverWholeLinesInOrder_data() {
    QTest::addColumn<QStringList>("appends");
    QTest::addColumn<QString>("taken");  // everything Take hands over, in one string
    QTest::newRow("one line") << QStringList{"a\r\n"} << "a\r\n";
    QTest::newRow("several lines in one append")
        << QStringList{"a\r\nb\r\nc\r\n"} << "a\r\nb\r\nc\r\n";
    QTest::newRow("a line in pieces")
        << QStringList{"GET ", "/ HTTP", "/1.0\r\n"} << "GET / HTTP/1.0\r\n";
    QTest::newRow("a piece is held back") << QStringList{"a\r\nb"} << "a\r\n";
    QTest::newRow("line end split from its line") << QStringList{"a\r", "\n"} << "a\r\n";
    QTest::newRow("empty appends") << QStringList{"", "a\r\n", ""} << "a\r\n";
    QTest::newRow("nothing") << QStringList{} << "";
}

void LogViewTest::pendingLogHandsOverWholeLinesInOrder() {
    QFETCH(QStringList, appends);
    QFETCH(QString, taken);
    PendingLog pending(100);
    for (const QString& text : appends) pending.Append(text.toStdU16String());
    std::u16string all;
    for (std::u16string part; !(part = pending.Take(1)).empty();) all += part;
    QCOMPARE(QString::fromStdU16String(all), taken);
}

void LogViewTest::pendingLogWakesTheReaderOncePerIdleSpell() {
    PendingLog pending(100);
    QVERIFY(!pending.Append(u"no line end yet"));  // nothing to show: no wake
    QVERIFY(pending.Append(u"\r\n"));
    QVERIFY(!pending.Append(u"b\r\n"));  // already woken
    QCOMPARE(pending.Take(1), std::u16string(u"no line end yet\r\n"));
    QVERIFY(!pending.Append(u"c\r\n"));  // still awake: it has not found the queue empty
    QCOMPARE(pending.Take(10), std::u16string(u"b\r\nc\r\n"));
    QVERIFY(pending.Take(10).empty());  // now idle
    QVERIFY(pending.Append(u"d\r\n"));
}

void LogViewTest::pendingLogKeepsTheNewestLinesOnly() {
    PendingLog pending(3);
    pending.Append(Lines(u"line ", 0, 5));
    pending.Append(u"line 5\r\n");
    QCOMPARE(pending.Take(100), Lines(u"line ", 3, 3));
}

void LogViewTest::controlShowsTheServersWholeLog() {
    Server().Stop();
    Server().AppendLog(u"first\r\nsecond\r\n");
    Server().Stop();
    const QString expected = QString::fromStdU16String(Server().GetLogText())
                                 .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                 .chopped(1);
    QTRY_COMPARE(Control().toPlainText(), expected);
    QCOMPARE(expected, QStringLiteral("Orvane stopped\nfirst\nsecond\nOrvane stopped"));
    QVERIFY(ScrolledToEnd());
}

void LogViewTest::appendsFromSeveralThreadsAllArriveInOrder() {
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            const std::u16string prefix = u"thread " + std::u16string(1, u'0' + t) + u" line ";
            for (int i = 0; i < kLinesEach; ++i) Server().AppendLog(Lines(prefix, i, 1));
        });
    }
    // The window keeps working while they append.
    QTRY_COMPARE_WITH_TIMEOUT(Control().blockCount(), kThreads * kLinesEach, 60000);
    for (auto& thread : threads) thread.join();

    std::vector<int> next(kThreads, 0);
    const QStringList lines = ControlLines(Control().toPlainText());
    QCOMPARE(lines.size(), kThreads * kLinesEach);
    for (const QString& line : lines) {
        const QStringList words = line.split(u' ');
        QCOMPARE(words.size(), 4);
        const int thread = words[1].toInt();
        QCOMPARE(words[3].toInt(), next[thread]);
        ++next[thread];
    }
    QCOMPARE(next, std::vector<int>(kThreads, kLinesEach));
    QVERIFY(ScrolledToEnd());
}

void LogViewTest::controlKeepsTheMostRecentLinesOnly() {
    constexpr int kLimit = CLogView::kLogLineLimit;
    constexpr int kExtra = 2500;
    for (int first = 0; first < kLimit + kExtra; first += 10000) {
        Server().AppendLog(Lines(u"line ", first, std::min(10000, kLimit + kExtra - first)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(Control().document()->lastBlock().text(),
                              QStringLiteral("line %1").arg(kLimit + kExtra - 1), 60000);
    QCOMPARE(Control().blockCount(), kLimit);
    QCOMPARE(Control().document()->firstBlock().text(), QStringLiteral("line %1").arg(kExtra));
    QVERIFY(ScrolledToEnd());
}

void LogViewTest::appendingThreadsNeverWaitForTheWindow() {
    // The UI thread is busy (not running its event loop) while another thread appends:
    // the appends must all return.
    std::thread appender([this] {
        for (int i = 0; i < 1000; ++i) Server().AppendLog(Lines(u"busy ", i, 1));
    });
    appender.join();
    QCOMPARE(Control().blockCount(), 1);  // nothing shown yet: the window has not run
    QTRY_COMPARE(Control().document()->lastBlock().text(), QStringLiteral("busy 999"));
    QCOMPARE(Control().blockCount(), 1000);
}

ORVANE_UI_TEST_MAIN(LogViewTest)

#include "LogViewTest.moc"
