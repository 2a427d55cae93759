// Frames received live, into the archive as they come: the receiver hands
// over each satellite frame with its reception time, and a thread of this
// component adds them in batches (one transaction each, source Live, the
// receiving station), about once a second, sooner when many arrive, and
// what is left at the end.
//
// The adds run on a thread of their own, not the receiver's: an add waits
// for another program's add to end (a large file can hold the archive for
// minutes), and reception, its recording and its display must not wait with
// it. Handing a frame over only copies it.
//
// A failed add (a full disk, a read-only archive, a lock held past the
// archive's patience) is reported once, when it first happens; its frames
// are kept and tried again after 1 s, 2 s, 4 s ... up to a minute, since the
// cause is often put right while reception goes on (space freed, the other
// program done). Frames are small, so holding a long pass costs little; past
// maxWaitingFrames (of LiveArchivingLimits) the oldest are given up and counted, so that a
// reception that runs for days against a broken archive does not grow without end. An archive that
// cannot be opened, or not for adding, takes no frames at all: said once, and reception goes on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvik {

struct LiveArchivingLimits {
    std::int64_t flushMs = 1000;            // an add at least this often while frames arrive
    std::size_t flushFrames = 300;          // or as soon as this many wait
    std::size_t maxWaitingFrames = 50'000;  // kept through failed adds; beyond, the oldest go
    std::int64_t longestRetryMs = 60'000;
};

// What became of the frames handed over.
struct LiveArchivingCounts {
    std::uint64_t received = 0;
    std::uint64_t added = 0;  // new frames
    std::uint64_t known = 0;  // receptions of frames already kept
    std::uint64_t lost = 0;   // never added: given up, or left when reception ended
};

class LiveArchiving {
  public:
    // Opens the archive at `path` on its thread and adds the frames handed
    // over with `station` as their receiving station. `reportReady`, when
    // given, is called on that thread whenever a report waits, and once as
    // the thread ends: the caller fetches reports with takeReports() on its
    // own thread.
    LiveArchiving(std::filesystem::path path, std::string station,
                  std::function<void()> reportReady = {}, LiveArchivingLimits limits = {});
    // As finish().
    ~LiveArchiving();
    LiveArchiving(const LiveArchiving&) = delete;
    LiveArchiving& operator=(const LiveArchiving&) = delete;

    // A satellite frame received live, with the reader's time text
    // ("YYYY-MM-DD hh:mm:ss UTC"; another text keeps the frame without a time).
    void frameReceived(std::span<const std::uint8_t> frame, std::string_view timestamp);

    // Adds what waits (one more try after a failure) and ends the thread.
    // What could not be added is counted as lost and reported.
    void finish();
    // The same without waiting for it (a window must not wait for another
    // program's add); ended() tells when it is done, and finish() then
    // returns at once.
    void stop();
    bool ended() const;

    // What to tell the user, once each: why adding fails, when it works
    // again, and at the end how many frames were lost to the archive.
    std::vector<std::string> takeReports();
    LiveArchivingCounts counts() const;
    const std::filesystem::path& path() const { return path_; }

  private:
    struct Waiting {
        std::vector<std::uint8_t> bytes;
        std::optional<std::int64_t> time;
    };
    void run();
    void report(std::string text);

    const std::filesystem::path path_;
    const std::string station_;
    const std::function<void()> reportReady_;
    const LiveArchivingLimits limits_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Waiting> waiting_;  // handed over, not yet taken by the thread
    bool stopping_ = false;
    bool ended_ = false;
    bool refused_ = false;  // the archive takes no frames: they are counted, not kept
    LiveArchivingCounts counts_;
    std::vector<std::string> reports_;
    std::thread thread_;
};

}  // namespace tarvik
