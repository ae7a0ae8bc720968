#pragma once
// An unnamed auto-reset event: one Set releases one Wait, then the event is clear again.

#include <condition_variable>
#include <mutex>

namespace orvane {

class AutoResetEvent {
  public:
    void Set() {
        {
            std::lock_guard lock(mutex);
            signalled = true;
        }
        changed.notify_one();
    }

    void Reset() {
        std::lock_guard lock(mutex);
        signalled = false;
    }

    void Wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return signalled; });
        signalled = false;
    }

  private:
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
};

}  // namespace orvane
