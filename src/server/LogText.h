#pragma once
// The server's log text: the most recent lines, oldest dropped first, so a server that runs
// for weeks under load keeps a bounded log. Appends cost the appended text only.
//
// Lines are held compactly: each UTF-16 unit as one to three bytes (one for ASCII, which is
// nearly all of an access line), packed into blocks of a fixed number of lines, so a line
// costs its bytes plus four bytes of index instead of a string object of its own.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class LogText {
  public:
    static constexpr size_t kDefaultLineLimit = 100000;
    explicit LogText(size_t limit = kDefaultLineLimit) : lineLimit(limit) {}

    // `text` is one or more lines, each ending in "\r\n".
    void Append(std::u16string_view text);
    std::u16string Text() const;
    size_t LineCount() const { return lineCount; }

    // Line `index` (0 is the oldest kept) with its line end, if it has one yet.
    std::u16string Line(size_t index) const;
    // Lines dropped at the front since the log began: the oldest kept line's number.
    uint64_t DroppedLines() const { return droppedLines; }

  private:
    static constexpr size_t kLinesPerBlock = 1024;
    struct Block {
        std::string bytes;
        std::vector<uint32_t> starts;  // where each line begins in `bytes`
    };

    Block& BlockForNewLine();
    // One pass for nearly every append: a single line of ASCII with its line end. False,
    // having kept nothing of it, for any other text.
    bool AppendAsciiLine(std::u16string_view text);
    void AppendPiece(std::u16string_view piece);
    void DropOldestLine();
    void AppendLineText(size_t index, std::u16string& text) const;

    size_t lineLimit;
    std::deque<Block> blocks;
    size_t frontDropped = 0;  // lines of the first block that are gone already
    size_t lineCount = 0;
    uint64_t droppedLines = 0;
    bool lastLineOpen = false;  // the newest line still waits for its line end
};

}  // namespace orvane
