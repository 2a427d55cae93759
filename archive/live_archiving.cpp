/*
 * Moves frames from the receiver's thread into the archive on a thread of its own. frameReceived
 * copies each frame into waiting_ under mutex_. run takes everything waiting at each deadline, or
 * as soon as flushFrames wait, and adds it as one batch with the lock released; a failed batch is
 * kept and tried again after a growing delay. stop sets stopping_ and wakes run for a last add,
 * and finish also joins the thread.
 */
#include "live_archiving.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "frame_archive.h"
#include "time_text.h"

namespace tarvik {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

LiveArchiving::LiveArchiving(std::filesystem::path path, std::string station,
                             std::function<void()> reportReady, LiveArchivingLimits limits)
    : path_(std::move(path)),
      station_(std::move(station)),
      reportReady_(std::move(reportReady)),
      limits_(limits),
      thread_([this] { run(); }) {}

LiveArchiving::~LiveArchiving() { finish(); }

void LiveArchiving::frameReceived(std::span<const std::uint8_t> frame, std::string_view timestamp) {
    // The frame is copied and its time parsed before the lock is taken, so the receiver holds the
    // lock only to queue the frame.
    Waiting item{{frame.begin(), frame.end()}, utcSecondsOfReadersTime(timestamp)};
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        ++counts_.received;
        if (refused_) {
            ++counts_.lost;
            return;
        }
        // At the limit, the oldest waiting frame gives way to the new one and is counted lost.
        if (waiting_.size() >= limits_.maxWaitingFrames) {
            waiting_.pop_front();
            ++counts_.lost;
        }
        waiting_.push_back(std::move(item));
        full = waiting_.size() >= limits_.flushFrames;
    }
    // Only a full batch wakes the thread early; otherwise the frame is added at the thread's next
    // deadline.
    if (full) wake_.notify_one();
}

void LiveArchiving::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
}

void LiveArchiving::finish() {
    stop();
    if (thread_.joinable()) thread_.join();
}

bool LiveArchiving::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::vector<std::string> LiveArchiving::takeReports() {
    std::lock_guard lock(mutex_);
    return std::exchange(reports_, {});
}

LiveArchivingCounts LiveArchiving::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

// Callers hold mutex_.
void LiveArchiving::report(std::string text) { reports_.push_back(std::move(text)); }

void LiveArchiving::run() {
    FrameArchive archive;
    ArchiveResult opened = archive.open(path_, ArchiveAccess::ReadWrite);
    // An archive that opens but cannot take adds is refused the same way.
    if (opened) opened = archive.canAdd();
    std::unique_lock lock(mutex_);
    // Refused: the frames already waiting are counted lost, frameReceived counts later ones lost,
    // and the thread only waits for stop.
    if (!opened) {
        refused_ = true;
        counts_.lost += waiting_.size();
        waiting_.clear();
        report(opened.error + "; frames received live are not archived");
        lock.unlock();
        if (reportReady_) reportReady_();
        lock.lock();
        wake_.wait(lock, [this] { return stopping_; });
        ended_ = true;
        lock.unlock();
        if (reportReady_) reportReady_();
        return;
    }

    std::deque<Waiting> taken;  // out of waiting_, not yet added
    std::string failure;        // the reason of the failure last told; empty while adds succeed
    std::int64_t retryMs = 0;   // the wait before the next try after a failure
    auto next = Clock::now() + std::chrono::milliseconds(limits_.flushMs);
    while (true) {
        // While a retry is pending, a full batch does not cut the delay short; only stop or the
        // deadline ends the wait.
        wake_.wait_until(lock, next, [this, &retryMs] {
            return stopping_ || (retryMs == 0 && waiting_.size() >= limits_.flushFrames);
        });
        // Read before the add, so a stop that arrives during the add is seen on the next pass,
        // which gives one more try.
        const bool last = stopping_;
        for (Waiting& item : waiting_) taken.push_back(std::move(item));
        waiting_.clear();
        bool told = false;
        if (!taken.empty()) {
            lock.unlock();
            ReceptionBatch batch;
            batch.source = ReceptionSource::Live;
            batch.reserve(taken.size(), taken.size() * 64);
            for (const Waiting& item : taken) batch.add(item.bytes, item.time, station_);
            AddCounts added;
            const ArchiveResult result = archive.add(batch, added);
            lock.lock();
            if (result) {
                counts_.added += added.added;
                counts_.known += added.known;
                taken.clear();
                retryMs = 0;
                if (!failure.empty()) {
                    report("archive " + path_.string() + ": frames received live are added again");
                    told = true;
                    failure.clear();
                }
            } else {
                if (result.error != failure) {
                    report(result.error + "; frames received live are kept to try again");
                    told = true;
                    failure = result.error;
                }
                // Doubles from 1 s up to longestRetryMs: with the defaults 1, 2, 4, 8, 16, 32,
                // then 60 s.
                retryMs = retryMs == 0 ? 1000 : std::min(retryMs * 2, limits_.longestRetryMs);
                // Trims the failed batch from its oldest end; frames that arrive meanwhile wait
                // separately in waiting_.
                while (taken.size() > limits_.maxWaitingFrames) {
                    taken.pop_front();
                    ++counts_.lost;
                }
            }
        }
        // On the last pass, whatever could not be added joins the lost count, which is reported
        // once as a total.
        if (last) {
            counts_.lost += taken.size();
            if (counts_.lost > 0) {
                report("archive " + path_.string() + ": " + std::to_string(counts_.lost) +
                       " frames received live were not added to it");
                told = true;
            }
        }
        if (last) ended_ = true;
        if ((told || last) && reportReady_) {
            lock.unlock();
            reportReady_();
            lock.lock();
        }
        if (last) return;
        next = Clock::now() + std::chrono::milliseconds(retryMs != 0 ? retryMs : limits_.flushMs);
    }
}

}  // namespace tarvik
