/*
 * A process-wide flag gates the channel; release builds compile the check and the write away, so
 * only debug builds ever write.
 */
#include "platform/DebugOutput.h"

#include <unistd.h>

#include <atomic>

namespace orvane {

namespace {
std::atomic<bool> enabled{false};
}

void EnableDebugOutput(bool on) {
    enabled.store(on, std::memory_order_relaxed);
}

bool DebugOutputEnabled() {
#ifdef NDEBUG
    return false;
#else
    return enabled.load(std::memory_order_relaxed);
#endif
}

void DebugOutput([[maybe_unused]] std::string_view text) {
#ifndef NDEBUG
    if (!enabled.load(std::memory_order_relaxed)) return;
    // A failed or short write to standard error loses only diagnostic text.
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text.data(), text.size());
#endif
}

}  // namespace orvane
