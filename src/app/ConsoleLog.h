#pragma once
// The console's log owner: every appended text goes to standard output as UTF-8 with bare
// "\n" line ends. A writer thread does the writing, so a full or slow pipe never holds up
// the server's threads, and the writer never waits on the output for longer than the
// program is willing to wait, so a stalled reader cannot keep the program from ending.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "server/ILogOwner.h"

namespace orvane {

class ConsoleLog : public ILogOwner {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    // `errorHandle` receives the count of lines that had to be dropped.
    explicit ConsoleLog(int outputHandle, int errorHandle = 2);
    // Finishes at once if Finish has not been called: what is unwritten then is dropped.
    ~ConsoleLog();

    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    void LogAppended(const std::u16string& text) override;
    // Writes what is queued until `deadline`, then ends the writer. Lines still unwritten
    // then are dropped and their count goes to the error handle, if that can take it
    // without waiting. True when nothing was dropped since the log began. Later appends
    // are dropped without a count; later calls only repeat the answer.
    bool Finish(Deadline deadline);

    // Texts waiting beyond this are dropped (and counted on standard error) rather than
    // letting a stalled reader of the pipe grow the queue without bound.
    static constexpr size_t kQueueLimit = 100000;

  private:
    struct State;
    std::shared_ptr<State> sharedState;
};

// "...\r\n" -> UTF-8 with "\n" line ends.
std::string ConsoleBytes(std::u16string_view text);

}  // namespace orvane
