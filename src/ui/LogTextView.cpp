/*
 * Draws the kept log lines into a scroll area, one fixed-height row per line, and keeps a
 * selection between an anchor and a caret as LogPositions, so it survives old lines being dropped.
 * The vertical scroll bar's value is the index of the top kept line. AppendLines feeds the store,
 * widens the horizontal range, and then either follows the end or keeps the same top line.
 * Painting, hit-testing and the caret all work on a Slice of each line around the horizontal
 * scroll value, measured with cached advances for code units below 256. The adjustingScrollBars
 * flag marks changes the view makes itself, so only the user's scrolling changes `following`.
 */
#include "ui/LogTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// Space between the frame and the text, as a text control leaves.
constexpr int kPadding = 4;

// Rounds toward minus infinity, unlike C++ division, for a positive divisor: FloorDiv(-1, 16) is
// -1, so a point just above the first row maps to the row before it, not to row 0.
int FloorDiv(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

}  // namespace

// The part of a line that can be in view: drawing and measuring a few screens' worth keeps a
// very long request line as cheap as a short one.
struct LogTextView::Slice {
    QString text;
    size_t first = 0;  // column of text[0] in the line
    double x = 0;      // where that column starts, from the line's start
};

LogTextView::LogTextView(size_t lineLimit, QWidget* parent)
    : QAbstractScrollArea(parent), log(lineLimit) {
    // MeasureFont runs before any line is appended, because LineWidth reads latinAdvances.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    MeasureFont();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &LogTextView::OnVerticalValueChanged);
}

void LogTextView::AppendLines(std::u16string_view lines) {
    if (lines.empty()) return;
    // The top line is kept as a line number since the log began, taken before Append, because
    // Append may drop old lines and shift every index.
    const uint64_t top = log.DroppedLines() + static_cast<uint64_t>(verticalScrollBar()->value());
    log.Append(lines);
    // Only the appended lines are measured, so here widestLine can only grow; changeEvent is where
    // it is rebuilt from all kept lines.
    for (size_t start = 0; start < lines.size();) {
        size_t end = lines.find(u'\n', start);
        // A last piece without \n runs to the end of `lines`.
        end = end == std::u16string_view::npos ? lines.size() : end + 1;
        const std::u16string_view line = lines.substr(start, end - start);
        widestLine = std::max(widestLine, LineWidth(line));
        start = end;
    }
    UpdateScrollBars();
    if (following) {
        // With nothing selected the caret rides at the end, where the keys then start from.
        if (anchor == caret) anchor = caret = EndPosition(log);
        ScrollToEnd();
    } else {
        // The same line stays on top; if it was dropped, the oldest kept one takes its place.
        const uint64_t dropped = log.DroppedLines();
        adjustingScrollBars = true;
        verticalScrollBar()->setValue(top > dropped ? static_cast<int>(top - dropped) : 0);
        adjustingScrollBars = false;
    }
    viewport()->update();
}

void LogTextView::SetPlaceholder(const QString& text) {
    if (text == placeholder) return;
    placeholder = text;
    // Only an empty log shows the placeholder, so only then does a change need a repaint.
    if (log.LineCount() == 0) viewport()->update();
}

void LogTextView::SelectAll() {
    // From the oldest kept line's start to EndPosition, past the last line end, so the whole kept
    // text is selected.
    anchor = {log.DroppedLines(), 0};
    caret = EndPosition(log);
    viewport()->update();
}

void LogTextView::CopySelection() const {
    const std::u16string text = SelectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.empty()) QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
}

size_t LogTextView::FirstVisibleLine() const {
    // Counts kept lines, not line numbers: add DroppedLines() to get a LogPosition's line.
    return static_cast<size_t>(verticalScrollBar()->value());
}

// ---------------------------------------------------------------- geometry and scrolling

int LogTextView::LineHeight() const {
    // At least 1, so RowsInView and PositionAt never divide by zero.
    return std::max(1, fontMetrics().lineSpacing());
}

int LogTextView::RowsInView() const {
    // Whole rows only, and at least 1: a 100-pixel viewport with 16-pixel lines gives (100 - 8) /
    // 16 = 5.
    return std::max(1, (viewport()->height() - 2 * kPadding) / LineHeight());
}

double LogTextView::Advance(char16_t unit) const {
    // Units below 256 use the table MeasureFont fills; each other unit is measured on its own with
    // the current font.
    return unit < latinAdvances.size() ? latinAdvances[unit]
                                       : QFontMetricsF(font()).horizontalAdvance(QChar(unit));
}

int LogTextView::LineWidth(std::u16string_view line) const {
    double width = 0;
    for (const char16_t unit : line) {
        // Line ends are skipped, matching ShownLine, which draws each line without them.
        if (unit != u'\r' && unit != u'\n') width += Advance(unit);
    }
    // Rounded up, so a fractional width still fits inside the horizontal scroll range.
    return static_cast<int>(std::ceil(width));
}

void LogTextView::MeasureFont() {
    const QFontMetricsF metrics(font());
    // changeEvent calls this again on every font change, because the cached advances belong to one
    // font.
    for (size_t i = 0; i < latinAdvances.size(); ++i) {
        latinAdvances[i] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(i)));
    }
}

void LogTextView::UpdateScrollBars() {
    // Setting a range can move the value and fire valueChanged, and the flag keeps that from
    // changing following.
    adjustingScrollBars = true;
    const int rows = RowsInView();
    const int lines = static_cast<int>(log.LineCount());
    QScrollBar* vertical = verticalScrollBar();
    // The maximum is the top index at which the last line sits in the bottom row: 30 lines and 10
    // rows give 0..20.
    vertical->setRange(0, std::max(0, lines - rows));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    // The padding on both sides counts toward the content width.
    horizontal->setRange(0, std::max(0, widestLine + 2 * kPadding - width));
    horizontal->setPageStep(width);
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
    adjustingScrollBars = false;
}

void LogTextView::ScrollToEnd() {
    adjustingScrollBars = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    adjustingScrollBars = false;
    // Set after the guarded setValue, since OnVerticalValueChanged ignored that change.
    following = true;
}

void LogTextView::OnVerticalValueChanged(int value) {
    // A user scroll that lands on the maximum resumes following, and one that lands anywhere else
    // stops it.
    if (!adjustingScrollBars) following = value == verticalScrollBar()->maximum();
}

void LogTextView::scrollContentsBy(int, int) {
    // Nothing is shifted: paintEvent reads both scroll values and redraws the whole viewport.
    viewport()->update();
}

void LogTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    // A resize changes RowsInView and so the maximum, and a following view is moved to the new
    // end.
    if (following) ScrollToEnd();
}

void LogTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    MeasureFont();
    // Rebuilt from every kept line, because each earlier width was measured with the old font.
    widestLine = 0;
    for (size_t i = 0; i < log.LineCount(); ++i) {
        widestLine = std::max(widestLine, LineWidth(log.Line(i)));
    }
    UpdateScrollBars();
    if (following) ScrollToEnd();
    viewport()->update();
}

// ---------------------------------------------------------------- painting

LogTextView::Slice LogTextView::VisibleSlice(const QString& line) const {
    // Sums advances from the line's start. The slice begins at the first column whose right edge
    // reaches the scroll value and takes one column past where the second loop stops. Example:
    // with 8-pixel columns, scroll 20 and width 40, columns 0 and 1 end at 8 and 16, so the slice
    // starts at column 2 with x = 16. The second loop stops at column 8 once x reaches 64, so the
    // text holds columns 2 through 8.
    const double left = horizontalScrollBar()->value();
    const double right = left + viewport()->width();
    Slice slice;
    size_t column = 0;
    const auto length = static_cast<size_t>(line.size());
    while (column < length && slice.x + Advance(line[column].unicode()) < left) {
        slice.x += Advance(line[column].unicode());
        ++column;
    }
    slice.first = column;
    for (double x = slice.x; column < length && x <= right; ++column) {
        x += Advance(line[column].unicode());
    }
    slice.text = line.mid(static_cast<qsizetype>(slice.first),
                          static_cast<qsizetype>(std::min(length, column + 1) - slice.first));
    return slice;
}

double LogTextView::ColumnX(const Slice& slice, size_t column) const {
    // Columns outside the slice have no measured text, so they are placed one pixel per column
    // before slice.x, or after the slice's end.
    if (column <= slice.first) return slice.x - static_cast<double>(slice.first - column);
    const auto inSlice = static_cast<qsizetype>(column - slice.first);
    // Inside the slice, columns are measured with QFontMetricsF on the slice's own text rather
    // than with the cached advances.
    const double end = QFontMetricsF(font()).horizontalAdvance(slice.text);
    if (inSlice > slice.text.size())
        return slice.x + end + static_cast<double>(inSlice - slice.text.size());
    return slice.x + QFontMetricsF(font()).horizontalAdvance(slice.text.left(inSlice));
}

void LogTextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (IsShowingPlaceholder()) {
        // Returns before the caret is drawn, so the placeholder never shows one.
        PaintPlaceholder(painter);
        return;
    }
    const size_t first = FirstVisibleLine();
    // One row more than fits, for the part of a line that shows at the bottom.
    const size_t last = std::min(log.LineCount(), first + static_cast<size_t>(RowsInView()) + 1);
    // Clamped once per paint, so a selection that began on a dropped line starts at the oldest
    // kept line.
    const LogPosition from = ClampPosition(log, std::min(anchor, caret));
    const LogPosition to = ClampPosition(log, std::max(anchor, caret));
    for (size_t index = first; index < last; ++index) {
        // Each row's top is the padding plus rows times LineHeight: with 16-pixel lines, the third
        // visible row starts at 4 + 2 * 16 = 36.
        PaintLine(painter, index, kPadding + static_cast<int>(index - first) * LineHeight(), from,
                  to);
    }
    PaintCaret(painter);
}

void LogTextView::PaintPlaceholder(QPainter& painter) const {
    const QRect area =
        viewport()->rect().adjusted(3 * kPadding, 3 * kPadding, -3 * kPadding, -3 * kPadding);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder);
}

void LogTextView::PaintLine(QPainter& painter, size_t index, int top, LogPosition from,
                            LogPosition to) const {
    const QString line = QString::fromStdU16String(ShownLine(log, index));
    const Slice slice = VisibleSlice(line);
    // Where column 0's left edge sits in the viewport after horizontal scrolling; slice.x is added
    // to reach the slice's first column.
    const double origin = kPadding - horizontalScrollBar()->value();
    const int baseline = top + fontMetrics().ascent();
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QPointF(origin + slice.x, baseline), slice.text);

    const uint64_t number = log.DroppedLines() + index;
    // An empty selection, or a line outside it, gets only the plain text.
    if (from == to || number < from.line || number > to.line) return;
    const size_t selectedFrom = number == from.line ? from.column : 0;
    const size_t selectedTo = number == to.line ? to.column : static_cast<size_t>(line.size());
    // A selected line end shows as a space's width after the text.
    const double lineEnd = number < to.line ? fontMetrics().horizontalAdvance(u' ') : 0;
    const QRectF selected(
        QPointF(origin + ColumnX(slice, selectedFrom), top),
        QPointF(origin + ColumnX(slice, selectedTo) + lineEnd, top + LineHeight()));
    painter.fillRect(selected, palette().color(QPalette::Highlight));
    painter.save();
    // The text is drawn a second time in HighlightedText, clipped to the highlight, so the colour
    // changes exactly at the selection's edges.
    painter.setClipRect(selected);
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(QPointF(origin + slice.x, baseline), slice.text);
    painter.restore();
}

void LogTextView::PaintCaret(QPainter& painter) const {
    // Without focus no caret is drawn.
    if (!hasFocus()) return;
    const LogPosition place = ClampPosition(log, caret);
    const int64_t row = static_cast<int64_t>(place.line - log.DroppedLines()) -
                        static_cast<int64_t>(FirstVisibleLine());
    // row may equal RowsInView, the partly shown row that paintEvent also draws.
    if (row < 0 || row > RowsInView()) return;
    double x = 0;
    // At the end position there is no line to measure, so the caret sits at x = 0 on the row after
    // the last line.
    if (place.line < EndPosition(log).line) {
        const QString line =
            QString::fromStdU16String(ShownLine(log, place.line - log.DroppedLines()));
        x = ColumnX(VisibleSlice(line), place.column);
    }
    const double left = kPadding - horizontalScrollBar()->value() + x;
    const int top = kPadding + static_cast<int>(row) * LineHeight();
    painter.fillRect(QRectF(left, top, 1, LineHeight()), palette().color(QPalette::Text));
}

// ---------------------------------------------------------------- mouse

LogPosition LogTextView::PositionAt(QPoint point) const {
    // Floor division makes a point above the top padding give a negative index, which maps to the
    // log's start. A point below the last line maps to its end.
    const int64_t index =
        static_cast<int64_t>(FirstVisibleLine()) + FloorDiv(point.y() - kPadding, LineHeight());
    if (index < 0) return {log.DroppedLines(), 0};
    if (static_cast<size_t>(index) >= log.LineCount()) return EndPosition(log);
    const QString line = QString::fromStdU16String(ShownLine(log, static_cast<size_t>(index)));
    const Slice slice = VisibleSlice(line);
    const double x = point.x() - kPadding + horizontalScrollBar()->value();
    // The column boundary nearest to x: the first whose right neighbour's middle is past x.
    size_t low = slice.first;
    // The search covers only the slice's columns: a point left of the slice gives slice.first, and
    // a point right of it gives the slice's end. Example: with 8-pixel columns from 0, x = 13 is
    // past the midpoint 12 between columns 1 and 2 but not past 20, so the result is column 2.
    size_t high = std::min(static_cast<size_t>(line.size()),
                           slice.first + static_cast<size_t>(slice.text.size()));
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const double boundary = (ColumnX(slice, middle) + ColumnX(slice, middle + 1)) / 2;
        if (boundary < x)
            low = middle + 1;
        else
            high = middle;
    }
    return {log.DroppedLines() + static_cast<uint64_t>(index), low};
}

void LogTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    selectingWithMouse = true;
    // Shift keeps the existing anchor and extends the selection; a plain press puts anchor and
    // caret together.
    MoveCaret(PositionAt(event->position().toPoint()),
              event->modifiers().testFlag(Qt::ShiftModifier));
}

void LogTextView::mouseMoveEvent(QMouseEvent* event) {
    // Only a drag that began with a left press in the view moves the caret.
    if (!selectingWithMouse || !event->buttons().testFlag(Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    // Dragging past the top or bottom edge scrolls a line at a time.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Set directly rather than through MoveCaret, so EnsureCaretVisible is not called; while
    // dragging, the view scrolls only by the edge steps above. The caret is clamped where it is
    // read.
    caret = PositionAt(point);
    viewport()->update();
}

void LogTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selectingWithMouse) return;
    selectingWithMouse = false;
    // The desktop's primary selection: select with the mouse, paste with the middle button.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const std::u16string text = SelectedText();
    // Where the clipboard has no primary selection, nothing is set.
    if (clipboard->supportsSelection() && !text.empty())
        clipboard->setText(QString::fromStdU16String(text), QClipboard::Selection);
}

void LogTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy =
        menu.addAction(tr("&Copy"), QKeySequence::Copy, this, &LogTextView::CopySelection);
    // Compared after clamping, so a selection lying wholly on dropped lines counts as empty.
    copy->setEnabled(ClampPosition(log, anchor) != ClampPosition(log, caret));
    menu.addSeparator();
    menu.addAction(tr("Select All"), QKeySequence::SelectAll, this, &LogTextView::SelectAll);
    menu.exec(event->globalPos());
}

// ---------------------------------------------------------------- keyboard

void LogTextView::keyPressEvent(QKeyEvent* event) {
    // Matched against the platform's standard key sequences rather than fixed keys.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
        case Qt::Key_Up:
            MoveCaretByLines(-1, extend);
            break;
        case Qt::Key_Down:
            MoveCaretByLines(1, extend);
            break;
        case Qt::Key_Left:
            MoveCaretByColumn(-1, extend);
            break;
        case Qt::Key_Right:
            MoveCaretByColumn(1, extend);
            break;
        case Qt::Key_PageUp:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            // The scroll bar moves a page and the caret moves as many rows, and EnsureCaretVisible
            // then corrects any difference.
            MoveCaretByLines(-RowsInView(), extend);
            break;
        case Qt::Key_PageDown:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            MoveCaretByLines(RowsInView(), extend);
            break;
        case Qt::Key_Home:
            MoveCaret({log.DroppedLines(), 0}, extend);
            break;
        case Qt::Key_End:
            MoveCaret(EndPosition(log), extend);
            // End also resumes following. Home moves the view through EnsureCaretVisible's
            // setValue, which is unguarded, so leaving the maximum stops following.
            ScrollToEnd();
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
}

void LogTextView::MoveCaret(LogPosition position, bool extend) {
    // Every caret move clamps, so the caret never rests on a dropped line or past a line's text.
    caret = ClampPosition(log, position);
    if (!extend) anchor = caret;
    EnsureCaretVisible();
    viewport()->update();
}

void LogTextView::MoveCaretByLines(int64_t lines, bool extend) {
    const LogPosition place = ClampPosition(log, caret);
    const auto line = static_cast<int64_t>(place.line) + lines;
    const auto oldest = static_cast<int64_t>(log.DroppedLines());
    // A line number below the oldest is raised to it, and one past the end becomes the end in
    // ClampPosition. The column is clamped to the new line's length, and the clamped value is what
    // the caret keeps, so passing through a short line keeps the shorter column.
    MoveCaret({static_cast<uint64_t>(std::max(line, oldest)), place.column}, extend);
}

void LogTextView::MoveCaretByColumn(int step, bool extend) {
    LogPosition place = ClampPosition(log, caret);
    if (step < 0) {
        // At column 0, Left goes to the end of the line before, found by clamping SIZE_MAX. At a
        // line's end, Right goes to the start of the next line, and at the log's end ClampPosition
        // keeps the caret there.
        if (place.column > 0)
            --place.column;
        else if (place.line > log.DroppedLines())
            place = ClampPosition(log, {place.line - 1, SIZE_MAX});
    } else {
        const LogPosition lineEnd = ClampPosition(log, {place.line, SIZE_MAX});
        place = place.column < lineEnd.column ? LogPosition{place.line, place.column + 1}
                                              : LogPosition{place.line + 1, 0};
    }
    MoveCaret(place, extend);
}

void LogTextView::EnsureCaretVisible() {
    // Works in kept-line indices, the scroll bar's units: a caret on row 25 with rows 10..19 in
    // view scrolls to 16, which puts it in the bottom row.
    const uint64_t row = ClampPosition(log, caret).line - log.DroppedLines();
    const auto first = static_cast<uint64_t>(FirstVisibleLine());
    const auto rows = static_cast<uint64_t>(RowsInView());
    if (row < first)
        verticalScrollBar()->setValue(static_cast<int>(row));
    else if (row >= first + rows)
        verticalScrollBar()->setValue(static_cast<int>(row - rows + 1));
}

}  // namespace orvane
