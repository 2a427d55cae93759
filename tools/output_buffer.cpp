/*
 * Writes stream output to a file descriptor through one fixed buffer. Characters gather in the put
 * area, and drain hands them to writeOut, which loops over write until every byte has gone. The
 * first failed write's error number is kept, and from then on writeOut refuses all output, so
 * writeFailureReason can report that first cause.
 */
#include "output_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarvik {

DescriptorBuffer::DescriptorBuffer(int fd, std::size_t size) : fd_(fd), buffer_(size) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() { drain(); }

bool DescriptorBuffer::writeOut(const char* p, std::size_t n) {
    if (error_ != 0) return false;
    while (n > 0) {
        const ssize_t done = ::write(fd_, p, n);
        if (done < 0) {
            // An interrupted call is retried. A short write advances p and loops for the rest.
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

bool DescriptorBuffer::drain() {
    const auto n = static_cast<std::size_t>(pptr() - pbase());
    // The put area is reset before writing, so a failed write still discards those bytes rather
    // than leaving the buffer full.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return n == 0 || writeOut(buffer_.data(), n);
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type ch) {
    if (!drain()) return traits_type::eof();
    // An eof argument only asks for a flush; not_eof reports success without storing anything.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n) {
    const auto size = static_cast<std::size_t>(n);
    const auto room = static_cast<std::size_t>(epptr() - pptr());
    if (size <= room) {
        traits_type::copy(pptr(), s, size);
        pbump(static_cast<int>(size));
        return n;
    }
    // Larger than the room left: what is buffered goes first, then this
    // whole unless it is small enough to gather with what follows.
    if (!drain()) return 0;
    // With the default 1 MiB buffer, pieces under 512 KiB are gathered after the drain; larger
    // ones go straight to the descriptor.
    if (size < buffer_.size() / 2) {
        traits_type::copy(pptr(), s, size);
        pbump(static_cast<int>(size));
        return n;
    }
    return writeOut(s, size) ? n : 0;
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

std::string writeFailureReason(const std::ostream& out) {
    if (const auto* buffer = dynamic_cast<const DescriptorBuffer*>(out.rdbuf());
        buffer != nullptr && buffer->error() != 0) {
        return std::generic_category().message(buffer->error());
    }
    return "write error";
}

}  // namespace tarvik
