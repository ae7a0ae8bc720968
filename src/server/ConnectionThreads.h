#pragma once
// Threads for connections. Every job gets a thread of its own at once: an idle thread if
// one is waiting, a new one otherwise, so no connection ever waits for another. Threads
// that finish a job wait a short while for the next one instead of ending, which spares a
// busy server the cost of creating and ending a thread per connection; the number of idle
// threads is bounded and idle threads end on their own, so a quiet server returns to its
// baseline.

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "server/EngineLimits.h"

namespace orvane {

// What the accepting machinery needs of a pool: a thread for a job, or false.
class JobRunner {
  public:
    using Job = void (*)(void* argument);
    // Runs `job(argument)` on a thread of its own. False when no thread could be had.
    virtual bool Run(Job job, void* argument) = 0;

  protected:
    ~JobRunner() = default;
};

class ConnectionThreads : public JobRunner {
  public:
    // At most `limits.idleThreads` idle threads wait, each for `limits.idleThreadMs`; new
    // threads get `limits.threadStackBytes` of stack (0: the system's default).
    explicit ConnectionThreads(const EngineLimits& limits = {});
    // Waits for every running job and ends every thread.
    ~ConnectionThreads();

    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    bool Run(Job job, void* argument) override;
    // Changes the rules for what happens from now on.
    void Configure(const EngineLimits& limits);

    size_t LiveThreads() const;
    size_t IdleThreads() const;

  private:
    struct Worker;
    static void* ThreadMain(void* self);
    void WorkLoop(Worker* worker);
    bool StartThread(Worker* worker, size_t stackSize);
    void JoinFinished(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex;  // guards everything below
    size_t idleLimit;
    int32_t idleTimeoutMs;
    size_t stackBytes;
    std::condition_variable allEnded;
    std::vector<Worker*> idleWorkers;
    std::vector<pthread_t> finished;  // ended threads still to be joined
    size_t live = 0;
    bool stopping = false;
};

}  // namespace orvane
