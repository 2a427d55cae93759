// A recording on disk: created new (an existing file is never overwritten),
// written as the stream arrives and synced so that a crash or a power loss
// loses at most what was in flight.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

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
    const std::filesystem::path& path() const { return path_; }
    // The system's reason of the first failure, or empty.
    const std::string& error() const { return error_; }

private:
    RecordingFile(std::FILE* file, std::filesystem::path path) : file_(file), path_(std::move(path)) {}
    std::FILE* file_;
    std::filesystem::path path_;
    std::string error_;
};

}  // namespace tarvik
