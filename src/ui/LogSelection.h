#pragma once
// Places in the log and the text between two of them. A place names its line by the line's
// number since the log began, not by its index among the kept lines, so a selection keeps
// its text while new lines arrive and old ones are dropped.

#include <compare>
#include <cstdint>
#include <string>

#include "server/LogText.h"

namespace orvane {

struct LogPosition {
    uint64_t line = 0;  // DroppedLines() + index; the line after the last is the log's end
    size_t column = 0;  // in UTF-16 units of the line without its line end

    auto operator<=>(const LogPosition&) const = default;
};

// The line as shown: without its line end.
std::u16string ShownLine(const LogText& log, size_t index);

// The nearest place that still exists: before the oldest kept line becomes its start, past
// the last line becomes the end, a column past the line's text its last column.
LogPosition ClampPosition(const LogText& log, LogPosition position);

// The log's end, just after the last line's line end.
LogPosition EndPosition(const LogText& log);

// The text between two places (in either order) as logged, line ends included.
std::u16string TextBetween(const LogText& log, LogPosition a, LogPosition b);

}  // namespace orvane
