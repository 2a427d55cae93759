/*
 * Runs posted jobs one at a time, in posting order, on one worker thread. post appends under the
 * mutex and wakes the thread, and drain waits on idle_ until the list is empty and no job runs.
 * The destructor sets stopping_, wakes the thread and joins it.
 */
#include "output_thread.h"

namespace tarvik {

OutputThread::OutputThread() : thread_([this] { run(); }) {}

OutputThread::~OutputThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void OutputThread::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

std::size_t OutputThread::waiting() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() + (running_ ? 1 : 0);
}

void OutputThread::drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void OutputThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Ending, what was handed over is still written: it counts as received.
        if (jobs_.empty()) break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        // The job runs unlocked so that post and waiting do not block behind it.
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
    idle_.notify_all();
}

}  // namespace tarvik
