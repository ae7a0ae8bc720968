// The log on its way from the server's threads to the window's view, and the view itself:
// following the end, selecting, copying, the line cap.

#include <QClipboard>
#include <QScrollBar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "server/CHttpServer.h"
#include "ui/CLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CServerApp.h"
#include "ui/LogTextView.h"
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

QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

// Where column `column` of line `index` (counted from the top line in view) begins.
QPoint PlaceOf(const LogTextView& view, int row, const QString& lineStart) {
    // The text is taken to start 4 pixels in from the viewport's edges. The point lies just after
    // `lineStart` and halfway down its row, so it falls between two characters.
    constexpr int kPadding = 4;
    const QFontMetrics metrics(view.font());
    return {kPadding + metrics.horizontalAdvance(lineStart),
            kPadding + row * metrics.lineSpacing() + metrics.lineSpacing() / 2};
}

void DragTo(QWidget* viewport, QPoint point) {
    // No button changes, but the left button is held, which is how a drag reaches the viewport.
    QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
}

}  // namespace

class LogViewTest : public QObject {
    Q_OBJECT

  public:
    // The application is shared by every test function, and each test gets a fresh main frame from
    // init.
    explicit LogViewTest(CServerApp& app) : app(app) {}

  private slots:
    // QtTest runs init before every test function and cleanup after it.
    void init();
    void cleanup();

    void pendingLogHandsOverWholeLinesInOrder_data();
    void pendingLogHandsOverWholeLinesInOrder();
    void pendingLogWakesTheReaderOncePerIdleSpell();
    void pendingLogKeepsTheNewestLinesOnly();
    void viewShowsTheServersWholeLog();
    void appendsFromSeveralThreadsAllArriveInOrder();
    void viewKeepsTheMostRecentLinesOnly();
    void appendingThreadsNeverWaitForTheWindow();
    void scrolledUpTheViewStaysOnItsLines();
    void endAndScrollingBackResumeFollowing();
    void resizingWhileFollowingKeepsTheLastLineInView();
    void mouseSelectsAcrossLinesAndCopiesAsLogged();
    void keyboardSelectsAcrossLines();
    void keysStartAtTheEndAndPageByAScreen();
    void selectAllCopiesTheWholeLog();
    void selectionKeepsItsTextWhileOldLinesAreDropped();
    void viewHasTheFocusAtStartUp();

  private:
    // The view is looked up by object name on every call, so it is always the current frame's view
    // after init replaces the frame.
    LogTextView& View() const { return *frame->findChild<LogTextView*>(QStringLiteral("logEdit")); }
    CHttpServer& Server() { return *frame->GetLogView().GetServer(); }
    size_t LinesShown() const { return View().Lines().LineCount(); }
    bool ScrolledToEnd() const {
        const QScrollBar* bar = View().verticalScrollBar();
        return bar->value() == bar->maximum();
    }
    bool LastLineInView() const {
        // For example, with 300 lines, a top line of 280 and 20 rows in view, 280 + 20 reaches
        // 300, so this is true.
        return View().FirstVisibleLine() + static_cast<size_t>(View().RowsInView()) >= LinesShown();
    }
    QString TopLine() const {
        return QString::fromStdU16String(ShownLine(View().Lines(), View().FirstVisibleLine()));
    }
    // Appends lines "<prefix><first>" ... and waits until the view shows them.
    void AppendAndShow(const std::u16string& prefix, int first, int count);

    CServerApp& app;
    // The folder is reset only after the frame is destroyed in cleanup, so the frame never
    // outlives its settings folder.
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
    // The trailing "b" has no line end, so it stays pending and Take hands over nothing more.
    QTest::newRow("a piece is held back") << QStringList{"a\r\nb"} << "a\r\n";
    QTest::newRow("line end split from its line") << QStringList{"a\r", "\n"} << "a\r\n";
    QTest::newRow("empty appends") << QStringList{"", "a\r\n", ""} << "a\r\n";
    QTest::newRow("nothing") << QStringList{} << "";
}

void LogViewTest::pendingLogHandsOverWholeLinesInOrder() {
    QFETCH(QStringList, appends);
    QFETCH(QString, taken);
    // A cap of 100 lines, well above any row's appends, so no line is dropped here.
    PendingLog pending(100);
    for (const QString& text : appends) pending.Append(text.toStdU16String());
    std::u16string all;
    // Take(1) is called until it returns empty, so each row checks everything handed over, however
    // many parts that takes.
    for (std::u16string part; !(part = pending.Take(1)).empty();) all += part;
    QCOMPARE(QString::fromStdU16String(all), taken);
}

void LogViewTest::pendingLogWakesTheReaderOncePerIdleSpell() {
    PendingLog pending(100);
    QVERIFY(!pending.Append(u"no line end yet"));  // nothing to show: no wake
    QVERIFY(pending.Append(u"\r\n"));
    QVERIFY(!pending.Append(u"b\r\n"));  // already woken
    // Take(1) hands over only the oldest whole line, and "b" stays pending.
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

void LogViewTest::AppendAndShow(const std::u16string& prefix, int first, int count) {
    Server().AppendLog(Lines(prefix, first, count));
    // Only the newest line is checked; since lines arrive in order, its presence at the end means
    // the whole batch is shown.
    const std::u16string last = Lines(prefix, first + count - 1, 1);
    // QTRY_VERIFY runs the event loop between checks, and that is what moves pending lines into
    // the view.
    QTRY_VERIFY(LinesShown() > 0 && View().Lines().Line(LinesShown() - 1) == last);
}

void LogViewTest::viewShowsTheServersWholeLog() {
    // Each Stop logs an "Orvane stopped" line, so the log has four lines: the two appended,
    // between the two stops.
    Server().Stop();
    Server().AppendLog(u"first\r\nsecond\r\n");
    Server().Stop();
    QTRY_COMPARE(LinesShown(), size_t(4));
    // The view's text must equal the server's log exactly, line ends included.
    QCOMPARE(View().Text(), Server().GetLogText());
    QCOMPARE(QString::fromStdU16String(View().Text()),
             QStringLiteral("Orvane stopped\r\nfirst\r\nsecond\r\nOrvane stopped\r\n"));
    QVERIFY(ScrolledToEnd());
    QVERIFY(View().IsFollowing());
}

void LogViewTest::appendsFromSeveralThreadsAllArriveInOrder() {
    // More than the cap, so the view and the server both drop the oldest lines.
    constexpr int kThreads = 4;
    // Four threads of 25500 lines each make 102000 lines in all.
    constexpr int kLinesEach = 25500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            const std::u16string prefix = u"thread " + std::u16string(1, u'0' + t) + u" line ";
            for (int i = 0; i < kLinesEach; ++i) Server().AppendLog(Lines(prefix, i, 1));
        });
    }
    // The window keeps working while they append.
    for (auto& thread : threads) thread.join();
    const std::u16string serverText = Server().GetLogText();
    // Equal text also shows that the view dropped exactly the oldest lines the server dropped.
    QTRY_VERIFY_WITH_TIMEOUT(View().Text() == serverText, 60000);
    QCOMPARE(LinesShown(), size_t(CLogView::kLogLineLimit));

    // Each thread's lines in its own order, the newest of each present.
    std::vector<int> next(kThreads, -1);
    for (const QString& line : ControlLines(ShownLogText(*frame))) {
        const QStringList words = line.split(u' ');
        // Each line splits into "thread", its digit, "line" and its number.
        QCOMPARE(words.size(), 4);
        const int thread = words[1].toInt();
        const int number = words[3].toInt();
        // A thread's first surviving line may have any number, since older ones were dropped;
        // after that, each line must be the previous one plus one.
        QVERIFY2(next[thread] == -1 || number == next[thread], qPrintable(line));
        next[thread] = number + 1;
    }
    // Every thread's last line is number 25499, so next ends at 25500 for all four.
    QCOMPARE(next, std::vector<int>(kThreads, kLinesEach));
    QVERIFY(ScrolledToEnd());
}

void LogViewTest::viewKeepsTheMostRecentLinesOnly() {
    constexpr int kLimit = CLogView::kLogLineLimit;
    constexpr int kExtra = 2500;
    // The lines are appended in blocks of 10000, with a shorter last block, for kLimit + 2500
    // lines in all.
    for (int first = 0; first < kLimit + kExtra; first += 10000) {
        Server().AppendLog(Lines(u"line ", first, std::min(10000, kLimit + kExtra - first)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdU16String(View().Lines().Line(LinesShown() - 1)),
                              QStringLiteral("line %1\r\n").arg(kLimit + kExtra - 1), 60000);
    QCOMPARE(LinesShown(), size_t(kLimit));
    // The oldest 2500 lines, 0 to 2499, are dropped, so the first line kept is number 2500.
    QCOMPARE(QString::fromStdU16String(View().Lines().Line(0)),
             QStringLiteral("line %1\r\n").arg(kExtra));
    QVERIFY(ScrolledToEnd());
    QVERIFY(LastLineInView());
}

void LogViewTest::appendingThreadsNeverWaitForTheWindow() {
    // The UI thread is busy (not running its event loop) while another thread appends:
    // the appends must all return.
    std::thread appender([this] {
        for (int i = 0; i < 1000; ++i) Server().AppendLog(Lines(u"busy ", i, 1));
    });
    appender.join();
    // If AppendLog waited on the window, the join above would never return, because this thread
    // runs no events until the QTRY below.
    QCOMPARE(LinesShown(), size_t(0));  // nothing shown yet: the window has not run
    QTRY_COMPARE(LinesShown(), size_t(1000));
    QCOMPARE(View().Text(), Lines(u"busy ", 0, 1000));
}

void LogViewTest::scrolledUpTheViewStaysOnItsLines() {
    AppendAndShow(u"line ", 0, 300);
    QVERIFY(View().IsFollowing());
    // Scrolling up a page leaves the end, which turns following off.
    View().verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    QVERIFY(!View().IsFollowing());
    const QString top = TopLine();
    QVERIFY(!LastLineInView());

    AppendAndShow(u"line ", 300, 500);
    // 500 more lines arrive, yet the same text stays on the top row.
    QCOMPARE(TopLine(), top);
    QVERIFY(!View().IsFollowing());
    QVERIFY(!LastLineInView());
}

void LogViewTest::endAndScrollingBackResumeFollowing() {
    AppendAndShow(u"line ", 0, 300);
    QScrollBar* bar = View().verticalScrollBar();
    // Scrolling to the top is one way to stop following; End then resumes it.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QVERIFY(!View().IsFollowing());

    QTest::keyClick(&View(), Qt::Key_End);
    QVERIFY(View().IsFollowing());
    AppendAndShow(u"line ", 300, 100);
    QVERIFY(LastLineInView());

    // Scrolling back down to the end by hand follows again too.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QVERIFY(!View().IsFollowing());
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QVERIFY(View().IsFollowing());
    AppendAndShow(u"line ", 400, 100);
    QVERIFY(LastLineInView());
    QCOMPARE(TopLine(), QStringLiteral("line %1").arg(500 - View().RowsInView()));
}

void LogViewTest::resizingWhileFollowingKeepsTheLastLineInView() {
    // These sizes are for the whole frame; the view's rows come from layout, which is why the
    // QTRY_VERIFY calls wait on RowsInView.
    frame->resize(640, 440);
    AppendAndShow(u"line ", 0, 300);
    const int tallRows = View().RowsInView();
    frame->resize(640, 220);
    QTRY_VERIFY(View().RowsInView() < tallRows);
    QVERIFY(LastLineInView());
    QVERIFY(ScrolledToEnd());

    frame->resize(640, 600);
    QTRY_VERIFY(View().RowsInView() > tallRows);
    QVERIFY(LastLineInView());
    // Once taller, the view still ends exactly at the last line, with no blank rows below it,
    // since 300 lines fill it.
    QCOMPARE(View().FirstVisibleLine() + size_t(View().RowsInView()), LinesShown());
    QVERIFY(View().IsFollowing());
}

void LogViewTest::mouseSelectsAcrossLinesAndCopiesAsLogged() {
    AppendAndShow(u"line ", 0, 5);
    QWidget* viewport = View().viewport();
    // From after "li" on the second line to after "line 3" on the fourth, by dragging.
    QTest::mousePress(viewport, Qt::LeftButton, {}, PlaceOf(View(), 1, QStringLiteral("li")));
    // The drag passes through row 2 before ending on row 3.
    DragTo(viewport, PlaceOf(View(), 2, QStringLiteral("li")));
    DragTo(viewport, PlaceOf(View(), 3, QStringLiteral("line 3")));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, PlaceOf(View(), 3, QStringLiteral("line 3")));
    // The selection ends before row 3's line end, so the text has no trailing CRLF.
    QCOMPARE(View().SelectedText(), std::u16string(u"ne 1\r\nline 2\r\nline 3"));

    QTest::keySequence(&View(), QKeySequence::Copy);
    // The copied text keeps the logged CRLF line ends.
    QCOMPARE(ClipboardText(), QStringLiteral("ne 1\r\nline 2\r\nline 3"));

    // Shift-click extends the same selection; below the last line takes its line end too.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(10, viewport->height() - 2));
    QCOMPARE(View().SelectedText(), std::u16string(u"ne 1\r\nline 2\r\nline 3\r\nline 4\r\n"));

    // A plain click drops the selection: nothing more is copied.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, PlaceOf(View(), 0, QString()));
    QVERIFY(View().SelectedText().empty());
}

void LogViewTest::keyboardSelectsAcrossLines() {
    AppendAndShow(u"line ", 0, 5);
    // The caret goes to row 1, just after "line " and before the 1.
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {},
                      PlaceOf(View(), 1, QStringLiteral("line ")));
    QTest::keyClick(&View(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&View(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&View(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(View().SelectedText(), std::u16string(u"1\r\nline 2\r\nline 3"));
    QTest::keyClick(&View(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&View(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&View(), Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(View().SelectedText(), std::u16string(u"1\r\nline"));
    QTest::keyClick(&View(), Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(View().SelectedText(), std::u16string(u"1\r\nline 2\r\nline 3\r\nline 4\r\n"));
    QTest::keyClick(&View(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(View().SelectedText(), std::u16string(u"line 0\r\nline "));
}

void LogViewTest::keysStartAtTheEndAndPageByAScreen() {
    AppendAndShow(u"line ", 0, 300);
    // Following with nothing selected: the keys start from the end, and the view stays there.
    QTest::keyClick(&View(), Qt::Key_Up, Qt::ShiftModifier);
    // Shift+Up from the end selects the whole last line, with its line end.
    QCOMPARE(View().SelectedText(), std::u16string(u"line 299\r\n"));
    QVERIFY(LastLineInView());

    const size_t top = View().FirstVisibleLine();
    const size_t rows = size_t(View().RowsInView());
    QTest::keyClick(&View(), Qt::Key_PageUp);
    // Page Up moves exactly one screen: a top line of 280 with 20 rows becomes 260.
    QCOMPARE(View().FirstVisibleLine(), top - rows);
    QVERIFY(!View().IsFollowing());
    QTest::keyClick(&View(), Qt::Key_PageUp, Qt::ShiftModifier);
    QCOMPARE(View().FirstVisibleLine(), top - 2 * rows);
    QCOMPARE(View().SelectedText(), Lines(u"line ", int(299 - 2 * rows), int(rows)));
    QTest::keyClick(&View(), Qt::Key_PageDown);
    QCOMPARE(View().FirstVisibleLine(), top - rows);
    QTest::keyClick(&View(), Qt::Key_PageDown);
    // The second Page Down gets back to the end, which resumes following.
    QVERIFY(View().IsFollowing());
}

void LogViewTest::selectAllCopiesTheWholeLog() {
    // A non-ASCII character checks that copying keeps the UTF-16 text intact.
    Server().AppendLog(u"GET /caf\u00e9 HTTP/1.0\r\n");
    // 3000 lines, far more than fit in view, so Select All must reach lines that are out of sight.
    AppendAndShow(u"line ", 0, 3000);
    QTest::keySequence(&View(), QKeySequence::SelectAll);
    QTest::keySequence(&View(), QKeySequence::Copy);
    QCOMPARE(ClipboardText(), QString::fromStdU16String(Server().GetLogText()));
}

void LogViewTest::selectionKeepsItsTextWhileOldLinesAreDropped() {
    // A view of its own with a small cap, so that every append drops lines.
    LogTextView view(10);
    view.resize(300, 100);
    view.show();
    view.AppendLines(Lines(u"line ", 0, 10));
    // Scrolling to the top stops following, so the view keeps its place as lines are dropped.
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    // Lines 4 to 6, keyboard from the top: the caret starts at the log's end.
    QTest::keyClick(&view, Qt::Key_Home);
    for (int i = 0; i < 4; ++i) QTest::keyClick(&view, Qt::Key_Down);
    for (int i = 0; i < 3; ++i) QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    const std::u16string selected = Lines(u"line ", 4, 3);
    QCOMPARE(view.SelectedText(), selected);
    const size_t top = view.FirstVisibleLine();
    const std::u16string topLine = view.Lines().Line(top);

    view.AppendLines(Lines(u"line ", 10, 3));  // drops lines 0 to 2
    QCOMPARE(view.Lines().Line(0), std::u16string(u"line 3\r\n"));
    QCOMPARE(view.SelectedText(), selected);
    QTest::keySequence(&view, QKeySequence::Copy);
    QCOMPARE(ClipboardText(), QString::fromStdU16String(selected));
    QVERIFY(!view.IsFollowing());
    // If the line that was on top has been dropped, the view shows the new first line instead.
    QCOMPARE(view.Lines().Line(view.FirstVisibleLine()), top >= 3 ? topLine : u"line 3\r\n");

    view.AppendLines(Lines(u"line ", 13, 2));  // drops lines 3 and 4: the selection loses one
    QCOMPARE(view.SelectedText(), Lines(u"line ", 5, 2));
    view.AppendLines(Lines(u"line ", 15, 5));  // the whole selection is gone
    QVERIFY(view.SelectedText().empty());
}

void LogViewTest::viewHasTheFocusAtStartUp() {
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
    // QTRY_COMPARE is used because focus arrives through events after the window becomes active.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&View()));
}

ORVANE_UI_TEST_MAIN(LogViewTest)

#include "LogViewTest.moc"
