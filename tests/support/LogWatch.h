#pragma once
// The log owner of a server under test: it wakes whoever waits for the log to change, so
// that a test waits for a line instead of polling for it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "server/ILogOwner.h"
#include "support/Eventually.h"

namespace orvane::test {

class LogWatch final : public ILogOwner {
  public:
    void LogAppended(const std::u16string& text) override;

    // True once `condition` holds, checked now and after every append; false when
    // `patience` passes first. The condition runs without this object's lock, so it may
    // read the server's log.
    bool WaitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds patience = kPatience);

  private:
    std::mutex mutex;
    std::condition_variable appended;
    uint64_t appends = 0;
};

}  // namespace orvane::test
