/*
 * Polls a condition every 10 ms until it holds or a steady-clock deadline passes.
 */
#include "support/Eventually.h"

#include <thread>

namespace orvane::test {

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        // Past the deadline the condition gets one last check, so one met during the final sleep
        // still counts.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace orvane::test
