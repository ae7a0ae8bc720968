#pragma once
// The log as the window shows it: the most recent lines in a compact store, drawn a screen
// at a time. All lines have the same height, so finding what is in view is arithmetic and
// an append costs the appended lines, however long the log.
//
// While scrolled to the end the view follows new lines; once the user scrolls up it stays
// on what they read until they come back to the end or press End.

#include <QAbstractScrollArea>
#include <array>
#include <string>
#include <string_view>

#include "server/LogText.h"
#include "ui/LogSelection.h"

class QPainter;

namespace orvane {

class LogTextView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit LogTextView(size_t lineLimit, QWidget* parent = nullptr);

    // Whole lines, each with its line end.
    void AppendLines(std::u16string_view lines);

    const LogText& Lines() const { return log; }
    // Everything kept, as logged.
    std::u16string Text() const { return log.Text(); }
    std::u16string SelectedText() const { return TextBetween(log, anchor, caret); }
    void SelectAll();
    void CopySelection() const;

    // Shown in place of the log while it is still empty, and never part of it.
    void SetPlaceholder(const QString& text);
    const QString& Placeholder() const { return placeholder; }
    bool IsShowingPlaceholder() const { return log.LineCount() == 0 && !placeholder.isEmpty(); }

    bool IsFollowing() const { return following; }
    // Index of the top line in view.
    size_t FirstVisibleLine() const;
    // Lines that fit whole in the view.
    int RowsInView() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    struct Slice;

    int LineHeight() const;
    double Advance(char16_t unit) const;
    int LineWidth(std::u16string_view line) const;
    void MeasureFont();
    void UpdateScrollBars();
    void ScrollToEnd();
    void OnVerticalValueChanged(int value);

    Slice VisibleSlice(const QString& line) const;
    double ColumnX(const Slice& slice, size_t column) const;
    LogPosition PositionAt(QPoint point) const;
    // `from` and `to`: the selection, clamped to what is kept.
    void PaintLine(QPainter& painter, size_t index, int top, LogPosition from,
                   LogPosition to) const;
    void PaintCaret(QPainter& painter) const;
    void PaintPlaceholder(QPainter& painter) const;

    void MoveCaret(LogPosition position, bool extend);
    void MoveCaretByLines(int64_t lines, bool extend);
    void MoveCaretByColumn(int step, bool extend);
    void EnsureCaretVisible();

    LogText log;
    QString placeholder;
    LogPosition anchor;  // where the selection began; equal to `caret` when none
    LogPosition caret;
    bool following = true;
    bool adjustingScrollBars = false;  // range changes are not the user scrolling
    bool selectingWithMouse = false;
    int widestLine = 0;  // pixels, for the horizontal scroll bar
    std::array<double, 256> latinAdvances{};
};

}  // namespace orvane
