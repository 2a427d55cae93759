// A stream buffer over a file descriptor that writes in large blocks and
// remembers why a write failed, so that a full disk or a closed pipe on
// standard output can be reported rather than lost.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace tarvik {

class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd, std::size_t size = 1 << 20);
    ~DescriptorBuffer() override;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // The error number of the first failed write, 0 when none failed.
    int error() const { return error_; }

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool writeOut(const char* p, std::size_t n);
    bool drain();

    int fd_;
    int error_ = 0;
    std::vector<char> buffer_;
};

// Why writing to `out` failed, in the system's words when it is known.
std::string writeFailureReason(const std::ostream& out);

}  // namespace tarvik
