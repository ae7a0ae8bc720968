#include "server/ConnectionThreads.h"

#include <algorithm>
#include <chrono>

#include "platform/Signals.h"

namespace orvane {

struct ConnectionThreads::Worker {
    ConnectionThreads* owner = nullptr;
    std::condition_variable wake;
    Job job = nullptr;
    void* argument = nullptr;
};

ConnectionThreads::ConnectionThreads(size_t idleLimit, int idleTimeoutMs, size_t stackBytes)
    : idleLimit_(idleLimit), idleTimeoutMs_(idleTimeoutMs), stackBytes_(stackBytes) {
}

void ConnectionThreads::Configure(size_t idleLimit, int idleTimeoutMs, size_t stackBytes) {
    std::lock_guard lock(mutex_);
    idleLimit_ = idleLimit;
    idleTimeoutMs_ = idleTimeoutMs;
    stackBytes_ = stackBytes;
}

ConnectionThreads::~ConnectionThreads() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (Worker* worker : idle_) worker->wake.notify_one();
    allEnded_.wait(lock, [this] { return live_ == 0; });
    JoinFinished(lock);
}

bool ConnectionThreads::Run(Job job, void* argument) {
    std::unique_lock lock(mutex_);
    JoinFinished(lock);
    if (stopping_) return false;
    if (!idle_.empty()) {
        Worker* worker = idle_.back();
        idle_.pop_back();
        worker->job = job;
        worker->argument = argument;
        worker->wake.notify_one();
        return true;
    }
    auto* worker = new Worker;
    worker->owner = this;
    worker->job = job;
    worker->argument = argument;
    ++live_;
    const size_t stackBytes = stackBytes_;
    lock.unlock();
    if (StartThread(worker, stackBytes)) return true;
    lock.lock();
    --live_;
    delete worker;
    return false;
}

bool ConnectionThreads::StartThread(Worker* worker, size_t stackBytes) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackBytes != 0) pthread_attr_setstacksize(&attributes, stackBytes);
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

        std::unique_lock lock(mutex_);
        worker->job = nullptr;
        if (stopping_ || idle_.size() >= idleLimit_) break;
        idle_.push_back(worker);
        bool gotJob = worker->wake.wait_for(lock, std::chrono::milliseconds(idleTimeoutMs_),
                                            [&] { return worker->job != nullptr || stopping_; });
        if (!gotJob || worker->job == nullptr) {
            // Timed out or stopping: leave the idle list unless Run just took us from it.
            auto place = std::find(idle_.begin(), idle_.end(), worker);
            if (place != idle_.end()) idle_.erase(place);
            if (worker->job == nullptr) break;
        }
    }
    // Join the threads that ended before this one, so that ended threads (and their
    // stacks) do not pile up on a quiet server; this one is joined by the next.
    std::unique_lock lock(mutex_);
    JoinFinished(lock);
    finished_.push_back(pthread_self());
    delete worker;
    if (--live_ == 0) allEnded_.notify_all();
}

void ConnectionThreads::JoinFinished(std::unique_lock<std::mutex>& lock) {
    if (finished_.empty()) return;
    std::vector<pthread_t> ended;
    ended.swap(finished_);
    lock.unlock();
    for (pthread_t thread : ended) pthread_join(thread, nullptr);
    lock.lock();
}

size_t ConnectionThreads::LiveThreads() const {
    std::lock_guard lock(mutex_);
    return live_;
}

size_t ConnectionThreads::IdleThreads() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

}  // namespace orvane
