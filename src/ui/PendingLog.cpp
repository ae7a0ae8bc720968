#include "ui/PendingLog.h"

#include <algorithm>

namespace orvane {

bool PendingLog::Append(std::u16string_view text) {
    std::lock_guard lock(mutex);
    incoming.append(text);
    incomingLines += static_cast<size_t>(std::count(text.begin(), text.end(), u'\n'));
    // Lines beyond the limit would leave the window's view at once; dropping them (in
    // batches, so that each append stays cheap) keeps a window that cannot keep up from
    // holding an ever-growing backlog.
    if (incomingLines > 2 * lineLimit) KeepNewestLines(incoming, incomingLines, lineLimit);

    const bool wake = !readerAwake && incomingLines > 0;
    if (wake) readerAwake = true;
    return wake;
}

void PendingLog::KeepNewestLines(std::u16string& lines, size_t& count, size_t limit) {
    size_t start = 0;
    for (; count > limit; --count) start = lines.find(u'\n', start) + 1;
    lines.erase(0, start);
}

void PendingLog::Collect() {
    // Only the lines not yet handed over move; there are fewer than one update's worth.
    collected.erase(0, handedOver);
    handedOver = 0;
    std::lock_guard lock(mutex);
    if (incomingLines > 0) {
        const size_t end = incoming.rfind(u'\n') + 1;
        if (collected.empty()) {
            collected.swap(incoming);  // a burst moves without a copy
            incoming.assign(collected, end);
            collected.resize(end);
        } else {
            collected.append(incoming, 0, end);
            incoming.erase(0, end);
        }
        collectedLines += incomingLines;
        incomingLines = 0;
        KeepNewestLines(collected, collectedLines, lineLimit);
    }
    if (collectedLines == 0) {
        readerAwake = false;
        std::u16string().swap(collected);  // give a burst's memory back
    }
}

std::u16string PendingLog::Take(size_t maxLines) {
    if (collectedLines < maxLines) Collect();
    size_t end = handedOver;
    const size_t count = std::min(maxLines, collectedLines);
    for (size_t i = 0; i < count; ++i) end = collected.find(u'\n', end) + 1;
    std::u16string lines = collected.substr(handedOver, end - handedOver);
    handedOver = end;
    collectedLines -= count;
    return lines;
}

}  // namespace orvane
