// An input file opened for reading only. The readers never write, create,
// rename or change the mode of anything: they only open and read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvik {

class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False when the file could not be opened (a directory counts as not opened);
    // reason() then says why in the system's words.
    bool isOpen() const { return fd_ >= 0; }
    const std::string& reason() const { return reason_; }

    // Up to `size` bytes; 0 at the end of the file or after a read error
    // (failed() tells them apart).
    std::size_t read(char* buffer, std::size_t size);
    bool failed() const { return failed_; }
    // Back to the first byte; false when the file cannot seek (a pipe).
    bool rewind();

    // The size of a regular file; nothing for pipes, devices and the like.
    std::optional<std::uint64_t> regularSize() const;
    // Up to `size` bytes from `offset` on, leaving the position read() goes on
    // from alone; safe to call from several threads at once. 0 at the end of
    // the file or after a read error (then `error` holds its number).
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t size, int& error) const;

private:
    int fd_ = -1;
    bool failed_ = false;
    std::string reason_;
};

// The system's text for an error number ("No such file or directory").
std::string systemReason(int error);

}  // namespace tarvik
