#include "ui/PendingLog.h"

#include <algorithm>

namespace orvane {

bool PendingLog::Append(std::u16string_view text) {
    std::lock_guard lock(mutex_);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) {
            partialLine_.append(text.substr(start));
            break;
        }
        partialLine_.append(text.substr(start, end + 1 - start));
        lines_.push_back(std::move(partialLine_));
        partialLine_.clear();
        start = end + 1;
    }
    // Lines beyond the limit would leave the window's control at once; dropping them here
    // keeps a window that cannot keep up from holding an ever-growing backlog.
    while (lines_.size() > lineLimit_) lines_.pop_front();

    const bool wake = !readerAwake_ && !lines_.empty();
    if (wake)
        readerAwake_ = true;
    return wake;
}

std::u16string PendingLog::Take(size_t maxLines) {
    std::lock_guard lock(mutex_);
    std::u16string text;
    if (lines_.empty()) {
        readerAwake_ = false;
        return text;
    }
    const size_t count = std::min(maxLines, lines_.size());
    for (size_t i = 0; i < count; ++i) {
        text += lines_.front();
        lines_.pop_front();
    }
    return text;
}

}  // namespace orvane
