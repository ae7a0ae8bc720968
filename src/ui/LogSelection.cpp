/*
 * Maps places in the log onto kept lines: a place's line number minus DroppedLines() is the index
 * into LogText, and a column counts UTF-16 units of the line without its line end.
 */
#include "ui/LogSelection.h"

#include <algorithm>

namespace orvane {
namespace {

size_t LineEndLength(const std::u16string& line) {
    if (line.empty() || line.back() != u'\n') return 0;
    // A lone \n counts 1 and \r\n counts 2. A \r with no \n after it stays part of the text.
    return line.size() >= 2 && line[line.size() - 2] == u'\r' ? 2 : 1;
}

}  // namespace

std::u16string ShownLine(const LogText& log, size_t index) {
    std::u16string line = log.Line(index);
    line.resize(line.size() - LineEndLength(line));
    return line;
}

LogPosition EndPosition(const LogText& log) {
    return {log.DroppedLines() + log.LineCount(), 0};
}

LogPosition ClampPosition(const LogText& log, LogPosition position) {
    if (position.line < log.DroppedLines()) return {log.DroppedLines(), 0};
    if (position >= EndPosition(log)) return EndPosition(log);
    const size_t index = position.line - log.DroppedLines();
    position.column = std::min(position.column, ShownLine(log, index).size());
    return position;
}

std::u16string TextBetween(const LogText& log, LogPosition a, LogPosition b) {
    LogPosition from = ClampPosition(log, std::min(a, b));
    const LogPosition to = ClampPosition(log, std::max(a, b));
    std::u16string text;
    // Each pass copies from the current column to the line's end, line end included, except on the
    // last line, which stops at to.column. The EndPosition check ends the loop when `to` is the
    // end, since that line does not exist.
    for (; from.line <= to.line && from < EndPosition(log); from = {from.line + 1, 0}) {
        const std::u16string line = log.Line(from.line - log.DroppedLines());
        const size_t end = from.line == to.line ? to.column : line.size();
        text.append(line, from.column, end - from.column);
    }
    return text;
}

}  // namespace orvane
