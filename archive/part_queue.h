// Parts of frames handed from one thread to another: a reading thread fills
// parts while the taking thread works on the ones before, a few in flight at
// most, so memory stays small whatever the file or range.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame_archive.h"

namespace tarvik {

class PartQueue {
  public:
    // New parts are copies of `shape` (source, file); emptied parts are reused.
    explicit PartQueue(ReceptionBatch shape = {}, std::size_t inFlight = 4);

    // The filling side: a part to fill.
    std::unique_ptr<ReceptionBatch> emptyPart();
    // Waits while the taking side is behind; false once it stopped taking parts.
    bool put(std::unique_ptr<ReceptionBatch> part);
    // The end, with the reason the parts stop short (empty when they do not).
    void finish(std::string error);

    // The taking side: the next part, valid until the next call; nullptr at
    // the end, with the error, if any. `waiting`, when given, is called about
    // each millisecond while no part is ready.
    const ReceptionBatch* next(std::string& error, const std::function<void()>& waiting = {});
    // The taking side is done: the filling side stops filling parts.
    void stop();

  private:
    const ReceptionBatch shape_;
    const std::size_t inFlight_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<ReceptionBatch>> full_;
    std::vector<std::unique_ptr<ReceptionBatch>> spare_;
    std::unique_ptr<ReceptionBatch> taken_;
    bool finished_ = false;
    bool stopped_ = false;
    std::string error_;
};

}  // namespace tarvik
