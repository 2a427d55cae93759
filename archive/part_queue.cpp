/*
 * Hands filled parts from a filling thread to a taking thread through full_, at most inFlight_ of
 * them at once, and reuses emptied parts through spare_. The taking side's part stays in taken_
 * until its next call to next, which returns it to spare_. put blocks while full_ is at its limit
 * and returns false once stop was called.
 */
#include "part_queue.h"

#include <chrono>

namespace tarvik {

PartQueue::PartQueue(ReceptionBatch shape, std::size_t inFlight)
    : shape_(std::move(shape)), inFlight_(inFlight) {}

std::unique_ptr<ReceptionBatch> PartQueue::emptyPart() {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
        std::unique_ptr<ReceptionBatch> part = std::move(spare_.back());
        spare_.pop_back();
        part->clear();
        return part;
    }
    return std::make_unique<ReceptionBatch>(shape_);
}

bool PartQueue::put(std::unique_ptr<ReceptionBatch> part) {
    std::unique_lock lock(mutex_);
    // Both sides wait on changed_, so every change wakes all waiters and each checks its own
    // condition.
    changed_.wait(lock, [this] { return stopped_ || full_.size() < inFlight_; });
    if (stopped_) return false;
    full_.push_back(std::move(part));
    changed_.notify_all();
    return true;
}

void PartQueue::finish(std::string error) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    error_ = std::move(error);
    changed_.notify_all();
}

const ReceptionBatch* PartQueue::next(std::string& error, const std::function<void()>& waiting) {
    std::unique_lock lock(mutex_);
    if (taken_) spare_.push_back(std::move(taken_));
    const auto ready = [this] { return finished_ || !full_.empty(); };
    if (waiting) {
        while (!changed_.wait_for(lock, std::chrono::milliseconds(1), ready)) {
            lock.unlock();
            waiting();
            lock.lock();
        }
    } else {
        changed_.wait(lock, ready);
    }
    // After finish, the parts still queued come out first; only an empty queue gives nullptr with
    // finish's error.
    if (full_.empty()) {
        error = error_;
        return nullptr;
    }
    taken_ = std::move(full_.front());
    full_.pop_front();
    changed_.notify_all();
    return taken_.get();
}

void PartQueue::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

}  // namespace tarvik
