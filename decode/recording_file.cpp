#include "recording_file.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "input_file.h"
#include "time_text.h"

namespace tarvik {
namespace {

std::FILE* openNew(const std::filesystem::path& path) {
#if defined(_WIN32)
    return _wfopen(path.c_str(), L"wbx");
#else
    // "x": created here or not at all, so an existing file is never touched.
    return std::fopen(path.c_str(), "wbx");
#endif
}

std::string startName(std::int64_t seconds, int attempt) {
    std::string text = "tarvik2_" + utcFileTimeText(seconds);
    if (attempt > 1) text += "_" + std::to_string(attempt);
    return text + ".kss";
}

}  // namespace

RecordingFile::RecordingFile(std::FILE* file, std::filesystem::path path)
    : file_(file), path_(std::move(path)), syncer_([this] { syncLoop(); }) {}

RecordingFile::~RecordingFile() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    syncer_.join();  // the last sync runs before the file is closed
    if (file_) std::fclose(file_);
}

void RecordingFile::syncLoop() {
    const int fd =
#if defined(_WIN32)
        _fileno(file_);
#else
        fileno(file_);
#endif
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return dirty_ || closing_; });
        if (!dirty_ && closing_) return;
        dirty_ = false;
        lock.unlock();
#if defined(_WIN32)
        const int synced = _commit(fd);
#else
        const int synced = ::fdatasync(fd);
#endif
        const int error = errno;
        lock.lock();
        if (synced != 0 && syncError_.empty()) syncError_ = systemReason(error);
    }
}

std::unique_ptr<RecordingFile> RecordingFile::create(const std::filesystem::path& path,
                                                     std::string& error) {
    std::FILE* file = openNew(path);
    if (!file) {
        error = systemReason(errno);
        return nullptr;
    }
    return std::unique_ptr<RecordingFile>(new RecordingFile(file, path));
}

std::unique_ptr<RecordingFile> RecordingFile::createIn(const std::filesystem::path& folder,
                                                       std::int64_t startSeconds,
                                                       std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::filesystem::path path = folder / startName(startSeconds, attempt);
        std::FILE* file = openNew(path);
        if (file) return std::unique_ptr<RecordingFile>(new RecordingFile(file, path));
        if (errno != EEXIST) {
            error = systemReason(errno);
            return nullptr;
        }
    }
    error = systemReason(EEXIST);
    return nullptr;
}

bool RecordingFile::write(std::string_view bytes) {
    if (!error_.empty()) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        error_ = systemReason(errno);
        return false;
    }
    return true;
}

bool RecordingFile::sync() {
    if (!error_.empty()) return false;
    if (std::fflush(file_) != 0) {
        error_ = systemReason(errno);
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        if (!syncError_.empty()) {
            error_ = syncError_;
            return false;
        }
        dirty_ = true;
    }
    wake_.notify_one();
    return true;
}

}  // namespace tarvik
