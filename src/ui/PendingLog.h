#pragma once
// Log text on its way from the appending threads to the window. Appends never wait for the
// window, and no more lines are held than the window's view would keep anyway.
//
// The text is held as one string, not a string a line: a burst of lines costs its bytes and
// leaves no scattered small blocks behind once the window has taken it.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace orvane {

class PendingLog {
  public:
    explicit PendingLog(size_t limit) : lineLimit(limit) {}

    // Any thread. True when the reader was idle and must be woken to take the text.
    bool Append(std::u16string_view text);

    // Reader's side, one thread: removes up to `maxLines` complete lines, oldest first, each
    // with its line end. When nothing is pending it returns empty and marks the reader idle,
    // so the next Append wakes it again.
    std::u16string Take(size_t maxLines);

  private:
    // Moves the complete lines that arrived to the reader's side; marks the reader idle
    // when there are none at all.
    void Collect();
    static void KeepNewestLines(std::u16string& lines, size_t& count, size_t limit);

    const size_t lineLimit;

    std::mutex mutex;
    std::u16string incoming;  // complete lines, then a piece still waiting for its line end
    size_t incomingLines = 0;
    bool readerAwake = false;

    // The reader's alone: taken from `incoming`, handed over in parts.
    std::u16string collected;
    size_t collectedLines = 0;
    size_t handedOver = 0;  // characters of `collected` already returned
};

}  // namespace orvane
