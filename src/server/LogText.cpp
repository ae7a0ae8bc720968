#include "server/LogText.h"

namespace orvane {

void LogText::Append(std::u16string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        end = end == std::u16string_view::npos ? text.size() : end + 1;
        // A fragment without its line end continues on the next append's first line.
        if (!lines_.empty() && !lines_.back().empty() && lines_.back().back() != u'\n') {
            lines_.back().append(text.substr(start, end - start));
        } else {
            lines_.emplace_back(text.substr(start, end - start));
        }
        start = end;
    }
    while (lines_.size() > lineLimit_) lines_.pop_front();
}

std::u16string LogText::Text() const {
    size_t total = 0;
    for (const auto& line : lines_) total += line.size();
    std::u16string text;
    text.reserve(total);
    for (const auto& line : lines_) text += line;
    return text;
}

}  // namespace orvane
