// A recording on disk: created new (an existing file is never overwritten),
// written as the stream arrives. sync() hands every byte written so far to the
// system at once (a crash of the program loses nothing written) and has a
// thread of its own force it to the disk (a power loss loses at most what
// arrived in the last moments), so the caller never waits for the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "live_stream.h"

namespace tarvik {

class RecordingFile : public RecordingSink {
public:
    ~RecordingFile() override;
    // A new file at exactly `path`; nothing (and `error` says why) when it
    // exists or cannot be created.
    static std::unique_ptr<RecordingFile> create(const std::filesystem::path& path,
                                                 std::string& error);
    // A new file in `folder` named by the UTC time the reception started
    // ("tarvik2_20170304_101500.kss", then "..._2.kss" and on if taken).
    static std::unique_ptr<RecordingFile> createIn(const std::filesystem::path& folder,
                                                   std::int64_t startSeconds, std::string& error);

    bool write(std::string_view bytes) override;
    bool sync() override;
    std::uint64_t size() const override { return size_; }
    bool cutTo(std::uint64_t size) override;
    const std::filesystem::path& path() const { return path_; }
    // The system's reason of the first failure, or empty.
    const std::string& error() const { return error_; }

private:
    RecordingFile(int fd, std::filesystem::path path);
    bool handOver();
    void syncLoop();

    int fd_;
    std::filesystem::path path_;
    std::string pending_;     // written, not yet handed to the system
    std::uint64_t size_ = 0;  // bytes in the file
    std::string error_;
    // The disk syncer: wakes when there is something new to force to disk.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool dirty_ = false;
    bool closing_ = false;
    std::string syncError_;
    std::thread syncer_;
};

}  // namespace tarvik
