/*
 * Writes a recording to a new file while the stream arrives. write() gathers bytes in memory and
 * hands them to the system once 1 MiB has piled up, or at sync(). sync() also wakes a thread of
 * the object's own that runs fdatasync, so the caller never waits for the disk. The first write
 * failure is kept and stops every later write; a failed fdatasync is noted by that thread and only
 * shows at the next sync(). The destructor hands over what is pending, asks for one last sync,
 * waits for the thread and closes the file.
 */
#include "recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "input_file.h"
#include "time_text.h"

namespace tarvik {
namespace {

// Written pieces are gathered up to this size before they go to the system
// unasked; sync() hands them over at once whatever their size.
constexpr std::size_t kLargestPending = 1 << 20;

int openNew(const std::filesystem::path& path) {
    int fd;
    do {
        // O_EXCL: created here or not at all, so an existing file is never touched.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Attempt 1 gives "tarvik2_<time>.kss" and attempt 3 gives "tarvik2_<time>_3.kss".
std::string startName(std::int64_t seconds, int attempt) {
    std::string text = "tarvik2_" + utcFileTimeText(seconds);
    if (attempt > 1) text += "_" + std::to_string(attempt);
    return text + ".kss";
}

}  // namespace

RecordingFile::RecordingFile(int fd, std::filesystem::path path)
    : fd_(fd), path_(std::move(path)), syncer_([this] { syncLoop(); }) {}

RecordingFile::~RecordingFile() {
    handOver();
    {
        const std::lock_guard lock(mutex_);
        // Set even when nothing is new, so the syncer runs one final fdatasync before it sees
        // closing_ and returns.
        dirty_ = true;
        closing_ = true;
    }
    wake_.notify_one();
    syncer_.join();  // the last sync runs before the file is closed
    ::close(fd_);
}

void RecordingFile::syncLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return dirty_ || closing_; });
        // Returns only once no sync is pending, so a sync asked for together with closing still
        // runs.
        if (!dirty_ && closing_) return;
        dirty_ = false;
        // Unlocked around fdatasync so sync() and cutTo can set dirty_ meanwhile, which makes the
        // loop run another pass.
        lock.unlock();
        const int synced = ::fdatasync(fd_);
        const int error = errno;
        lock.lock();
        // Only the first failure is kept.
        if (synced != 0 && syncError_.empty()) syncError_ = systemReason(error);
    }
}

std::unique_ptr<RecordingFile> RecordingFile::create(const std::filesystem::path& path,
                                                     std::string& error) {
    const int fd = openNew(path);
    if (fd < 0) {
        error = systemReason(errno);
        return nullptr;
    }
    return std::unique_ptr<RecordingFile>(new RecordingFile(fd, path));
}

std::unique_ptr<RecordingFile> RecordingFile::createIn(const std::filesystem::path& folder,
                                                       std::int64_t startSeconds,
                                                       std::string& error) {
    std::error_code ec;
    // Failure here is ignored: openNew then fails with its own errno, and that reason is reported.
    std::filesystem::create_directories(folder, ec);
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::filesystem::path path = folder / startName(startSeconds, attempt);
        const int fd = openNew(path);
        if (fd >= 0) return std::unique_ptr<RecordingFile>(new RecordingFile(fd, path));
        // Only a taken name moves on to the next attempt; after 1000 taken names the reason is
        // EEXIST.
        if (errno != EEXIST) {
            error = systemReason(errno);
            return nullptr;
        }
    }
    error = systemReason(EEXIST);
    return nullptr;
}

bool RecordingFile::handOver() {
    // What a failed write left unwritten is not retried: the caller cuts the
    // file back to a place it chooses.
    const char* p = pending_.data();
    std::size_t left = pending_.size();
    // A partial write moves p and size_ on, and the rest is written in the next pass.
    while (error_.empty() && left > 0) {
        const ssize_t done = ::write(fd_, p, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            error_ = systemReason(errno);
            break;
        }
        p += done;
        left -= static_cast<std::size_t>(done);
        size_ += static_cast<std::uint64_t>(done);
    }
    // Cleared even after a failure, so failed bytes are dropped.
    pending_.clear();
    return error_.empty();
}

bool RecordingFile::write(std::string_view bytes) {
    if (!error_.empty()) return false;
    pending_.append(bytes);
    // Below 1 MiB nothing reaches the system and the call returns true.
    return pending_.size() < kLargestPending || handOver();
}

bool RecordingFile::sync() {
    if (!handOver()) return false;
    {
        const std::lock_guard lock(mutex_);
        if (!syncError_.empty()) {
            // The background failure becomes the file's error, so every later write() returns
            // false.
            error_ = syncError_;
            return false;
        }
        dirty_ = true;
    }
    wake_.notify_one();
    return true;
}

bool RecordingFile::cutTo(std::uint64_t size) {
    pending_.clear();
    // size_ counts only handed-over bytes, so a size at or past it truncates nothing, though
    // pending bytes are still dropped.
    if (size >= size_) return true;
    int cut;
    do {
        cut = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (cut != 0 && errno == EINTR);
    if (cut != 0) return false;
    // The next write then starts at the new end instead of the old offset.
    size_ = size;
    ::lseek(fd_, static_cast<off_t>(size), SEEK_SET);
    {
        const std::lock_guard lock(mutex_);
        dirty_ = true;
    }
    wake_.notify_one();
    return true;
}

}  // namespace tarvik
