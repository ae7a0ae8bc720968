#pragma once

#include <string>

namespace orvane {

// Whoever shows the server's log: the window or the console. The server tells it of each
// appended text, in order, on the appending thread and under the log's lock.
class ILogOwner {
  public:
    // Must return at once and never wait for another thread: the listener appends while the
    // user-interface thread may be blocked waiting for it.
    virtual void LogAppended(const std::u16string& text) = 0;

  protected:
    ~ILogOwner() = default;
};

}  // namespace orvane
