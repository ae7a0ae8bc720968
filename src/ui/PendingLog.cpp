#include "ui/PendingLog.h"

#include <algorithm>

namespace orvane {

bool PendingLog::Append(std::u16string_view text) {
    std::lock_guard lock(mutex_);
    incoming_.append(text);
    incomingLines_ += static_cast<size_t>(std::count(text.begin(), text.end(), u'\n'));
    // Lines beyond the limit would leave the window's view at once; dropping them (in
    // batches, so that each append stays cheap) keeps a window that cannot keep up from
    // holding an ever-growing backlog.
    if (incomingLines_ > 2 * lineLimit_) KeepNewestLines(incoming_, incomingLines_, lineLimit_);

    const bool wake = !readerAwake_ && incomingLines_ > 0;
    if (wake) readerAwake_ = true;
    return wake;
}

void PendingLog::KeepNewestLines(std::u16string& lines, size_t& count, size_t limit) {
    size_t start = 0;
    for (; count > limit; --count) start = lines.find(u'\n', start) + 1;
    lines.erase(0, start);
}

void PendingLog::Collect() {
    // Only the lines not yet handed over move; there are fewer than one update's worth.
    collected_.erase(0, handedOver_);
    handedOver_ = 0;
    std::lock_guard lock(mutex_);
    if (incomingLines_ > 0) {
        const size_t end = incoming_.rfind(u'\n') + 1;
        if (collected_.empty()) {
            collected_.swap(incoming_);  // a burst moves without a copy
            incoming_.assign(collected_, end);
            collected_.resize(end);
        } else {
            collected_.append(incoming_, 0, end);
            incoming_.erase(0, end);
        }
        collectedLines_ += incomingLines_;
        incomingLines_ = 0;
        KeepNewestLines(collected_, collectedLines_, lineLimit_);
    }
    if (collectedLines_ == 0) {
        readerAwake_ = false;
        std::u16string().swap(collected_);  // give a burst's memory back
    }
}

std::u16string PendingLog::Take(size_t maxLines) {
    if (collectedLines_ < maxLines) Collect();
    size_t end = handedOver_;
    const size_t count = std::min(maxLines, collectedLines_);
    for (size_t i = 0; i < count; ++i) end = collected_.find(u'\n', end) + 1;
    std::u16string lines = collected_.substr(handedOver_, end - handedOver_);
    handedOver_ = end;
    collectedLines_ -= count;
    return lines;
}

}  // namespace orvane
