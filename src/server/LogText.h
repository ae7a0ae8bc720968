#pragma once
// The server's log text: the most recent lines, oldest dropped first, so a server that runs
// for weeks under load keeps a bounded log. Appends cost the appended text only.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace orvane {

class LogText {
public:
    static constexpr size_t kDefaultLineLimit = 100000;
    explicit LogText(size_t lineLimit = kDefaultLineLimit) : lineLimit_(lineLimit) {}

    // `text` is one or more lines, each ending in "\r\n".
    void Append(std::u16string_view text);
    std::u16string Text() const;
    size_t LineCount() const { return lines_.size(); }

private:
    size_t lineLimit_;
    std::deque<std::u16string> lines_;
};

}  // namespace orvane
