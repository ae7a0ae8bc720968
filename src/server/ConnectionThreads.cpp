#include "server/ConnectionThreads.h"

#include <algorithm>
#include <chrono>

#include "platform/Signals.h"

namespace orvane {

namespace {

// Sanitized code needs the system's default stack: its frames are several times larger. Only
// this file asks, so the libraries and whatever links them agree on EngineLimits.
#ifdef ORVANE_SANITIZED
constexpr bool kSmallStacks = false;
#else
constexpr bool kSmallStacks = true;
#endif

}  // namespace

struct ConnectionThreads::Worker {
    ConnectionThreads* owner = nullptr;
    std::condition_variable wake;
    Job job = nullptr;
    void* argument = nullptr;
};

ConnectionThreads::ConnectionThreads(const EngineLimits& limits)
    : idleLimit(limits.idleThreads),
      idleTimeoutMs(limits.idleThreadMs),
      stackBytes(limits.threadStackBytes) {
}

void ConnectionThreads::Configure(const EngineLimits& limits) {
    std::lock_guard lock(mutex);
    idleLimit = limits.idleThreads;
    idleTimeoutMs = limits.idleThreadMs;
    stackBytes = limits.threadStackBytes;
}

ConnectionThreads::~ConnectionThreads() {
    std::unique_lock lock(mutex);
    stopping = true;
    for (Worker* worker : idleWorkers) worker->wake.notify_one();
    allEnded.wait(lock, [this] { return live == 0; });
    JoinFinished(lock);
}

bool ConnectionThreads::Run(Job job, void* argument) {
    std::unique_lock lock(mutex);
    JoinFinished(lock);
    if (stopping) return false;
    if (!idleWorkers.empty()) {
        Worker* worker = idleWorkers.back();
        idleWorkers.pop_back();
        worker->job = job;
        worker->argument = argument;
        worker->wake.notify_one();
        return true;
    }
    auto* worker = new Worker;
    worker->owner = this;
    worker->job = job;
    worker->argument = argument;
    ++live;
    const size_t stackSize = stackBytes;
    lock.unlock();
    if (StartThread(worker, stackSize)) return true;
    lock.lock();
    --live;
    delete worker;
    return false;
}

bool ConnectionThreads::StartThread(Worker* worker, size_t stackSize) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (kSmallStacks && stackSize != 0) pthread_attr_setstacksize(&attributes, stackSize);
    // The new thread learns its id from pthread_self(): pthread_create writes this one only
    // after the thread may have run and ended.
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, &ThreadMain, worker);
    pthread_attr_destroy(&attributes);
    return error == 0;
}

void* ConnectionThreads::ThreadMain(void* self) {
    auto* worker = static_cast<Worker*>(self);
    BlockFrontEndSignals();
    worker->owner->WorkLoop(worker);
    return nullptr;
}

void ConnectionThreads::WorkLoop(Worker* worker) {
    for (;;) {
        worker->job(worker->argument);

        std::unique_lock lock(mutex);
        worker->job = nullptr;
        if (stopping || idleWorkers.size() >= idleLimit) break;
        idleWorkers.push_back(worker);
        bool gotJob = worker->wake.wait_for(lock, std::chrono::milliseconds(idleTimeoutMs),
                                            [&] { return worker->job != nullptr || stopping; });
        if (!gotJob || worker->job == nullptr) {
            // Timed out or stopping: leave the idle list unless Run just took us from it.
            auto place = std::find(idleWorkers.begin(), idleWorkers.end(), worker);
            if (place != idleWorkers.end()) idleWorkers.erase(place);
            if (worker->job == nullptr) break;
        }
    }
    // Join the threads that ended before this one, so that ended threads (and their
    // stacks) do not pile up on a quiet server; this one is joined by the next.
    std::unique_lock lock(mutex);
    JoinFinished(lock);
    finished.push_back(pthread_self());
    delete worker;
    if (--live == 0) allEnded.notify_all();
}

void ConnectionThreads::JoinFinished(std::unique_lock<std::mutex>& lock) {
    if (finished.empty()) return;
    std::vector<pthread_t> ended;
    ended.swap(finished);
    lock.unlock();
    for (pthread_t thread : ended) pthread_join(thread, nullptr);
    lock.lock();
}

size_t ConnectionThreads::LiveThreads() const {
    std::lock_guard lock(mutex);
    return live;
}

size_t ConnectionThreads::IdleThreads() const {
    std::lock_guard lock(mutex);
    return idleWorkers.size();
}

}  // namespace orvane
