#pragma once
// Log text on its way from the appending threads to the window. Appends never wait for the
// window, and no more lines are held than the window's control would keep anyway.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace orvane {

class PendingLog {
  public:
    explicit PendingLog(size_t lineLimit) : lineLimit_(lineLimit) {}

    // Any thread. True when the reader was idle and must be woken to take the text.
    bool Append(std::u16string_view text);

    // Reader's side: removes up to `maxLines` complete lines, oldest first, each with its
    // line end. When nothing is pending it returns empty and marks the reader idle, so the
    // next Append wakes it again.
    std::u16string Take(size_t maxLines);

  private:
    const size_t lineLimit_;
    std::mutex mutex_;
    std::deque<std::u16string> lines_;
    std::u16string partialLine_;  // text after the last line end, completed by a later append
    bool readerAwake_ = false;
};

}  // namespace orvane
