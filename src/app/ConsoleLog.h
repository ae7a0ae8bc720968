#pragma once
// The console's log owner: every appended text goes to standard output as UTF-8 with bare
// "\n" line ends. A writer thread does the writing, so a full or slow pipe never holds up
// the server's threads.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "server/ILogOwner.h"

namespace orvane {

class ConsoleLog : public ILogOwner {
public:
    explicit ConsoleLog(int outputHandle);
    // Writes what is still queued, then ends the writer.
    ~ConsoleLog();

    void LogAppended(const std::u16string& text) override;
    // Waits until everything appended so far has been written (or dropped).
    void Flush();

    // Texts waiting beyond this are dropped (and counted on standard error) rather than
    // letting a stalled reader of the pipe grow the queue without bound.
    static constexpr size_t kQueueLimit = 100000;

private:
    void WriterLoop();

    int output_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::u16string> queue_;
    size_t dropped_ = 0;
    bool writing_ = false;
    bool ending_ = false;
    std::thread writer_;
};

// "...\r\n" -> UTF-8 with "\n" line ends.
std::string ConsoleBytes(std::u16string_view text);

}  // namespace orvane
