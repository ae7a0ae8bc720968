#include "support/LogWatch.h"

namespace orvane::test {

void LogWatch::LogAppended(const std::u16string&) {
    {
        std::lock_guard lock(mutex_);
        ++appends_;
    }
    appended_.notify_all();
}

bool LogWatch::WaitUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds patience) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Noted before the check, so that an append during the check is not waited past.
        uint64_t seen = appends_;
        lock.unlock();
        if (condition()) return true;
        lock.lock();
        if (!appended_.wait_until(lock, deadline, [&] { return appends_ != seen; })) {
            lock.unlock();
            return condition();
        }
    }
}

}  // namespace orvane::test
