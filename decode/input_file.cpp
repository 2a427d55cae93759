/*
 * Wraps a POSIX descriptor opened read-only. The constructor opens the file and turns away
 * directories. read() goes through the file in order and keeps the first error, while readAt()
 * reads at an offset without moving that position. The destructor closes the descriptor.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarvik {

std::string systemReason(int error) { return std::generic_category().message(error); }

InputFile::InputFile(const std::filesystem::path& path) {
    // The path's bytes go to open() unchanged: a name need not be valid text.
    do {
        // An interrupted open is retried. O_CLOEXEC keeps the descriptor out of child processes,
        // and O_NOCTTY stops a terminal from becoming the controlling one.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        reason_ = systemReason(errno);
        return;
    }
    struct stat st {};
    // A directory can be opened read-only, so it is rejected here with EISDIR's text.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        reason_ = systemReason(EISDIR);
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
    if (fd_ < 0 || failed_) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        failed_ = true;
        // Only the first error's text is kept.
        if (reason_.empty()) reason_ = systemReason(errno);
        return 0;
    }
}

bool InputFile::rewind() {
    if (fd_ < 0) return false;
    // The failed flag is cleared before seeking, whether or not the seek succeeds.
    failed_ = false;
    return ::lseek(fd_, 0, SEEK_SET) == 0;
}

std::optional<std::uint64_t> InputFile::regularSize() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t size,
                              int& error) const {
    if (fd_ < 0) return 0;
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        error = errno;
        return 0;
    }
}

}  // namespace tarvik
