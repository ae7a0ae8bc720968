#include "support/LogWatch.h"

namespace orvane::test {

void LogWatch::LogAppended(const std::u16string&) {
    {
        std::lock_guard lock(mutex);
        ++appends;
    }
    appended.notify_all();
}

bool LogWatch::WaitUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds patience) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    std::unique_lock lock(mutex);
    for (;;) {
        // Noted before the check, so that an append during the check is not waited past.
        uint64_t seen = appends;
        lock.unlock();
        if (condition()) return true;
        lock.lock();
        if (!appended.wait_until(lock, deadline, [&] { return appends != seen; })) {
            lock.unlock();
            return condition();
        }
    }
}

}  // namespace orvane::test
