#include "recording_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "input_file.h"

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
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char name[64];
    std::snprintf(name, sizeof name, "tarvik2_%04d%02u%02u_%02d%02d%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()));
    std::string text = name;
    if (attempt > 1) text += "_" + std::to_string(attempt);
    return text + ".kss";
}

}  // namespace

RecordingFile::~RecordingFile() {
    if (file_) std::fclose(file_);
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
#if defined(_WIN32)
    const int synced = _commit(_fileno(file_));
#else
    const int synced = ::fsync(fileno(file_));
#endif
    if (synced != 0) {
        error_ = systemReason(errno);
        return false;
    }
    return true;
}

}  // namespace tarvik
