// One frame laid out by byte position 1..512, as both readers fill it:
// position 1 the KISS command byte, the AX.25 frame from position 2, its
// information field from 18, the packet type bytes at 21 and 22.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvik {

// The C library's copy and fill, called rather than inlined: knowing that a
// run is at most 512 bytes, the compiler would inline them as string
// instructions, which are several times slower for runs of this size.
void copyBytes(void* to, const void* from, std::size_t n);
void zeroBytes(void* to, std::size_t n);

class FrameBuffer {
public:
    static constexpr int kSize = 512;

    // Byte at position p; positions outside 1..512 read 0.
    std::uint8_t at(int p) const {
        return (p >= 1 && p <= kSize) ? bytes_[static_cast<std::size_t>(p - 1)] : std::uint8_t{0};
    }
    // Writing outside 1..512 stores nothing: the readers drop the tail of an over-long frame so.
    void set(int p, std::uint8_t b) {
        if (p >= 1 && p <= kSize) {
            bytes_[static_cast<std::size_t>(p - 1)] = b;
            if (p > used_) used_ = p;
        }
    }
    // Back to all zeros; only the positions written since the last clear are touched.
    void clear() {
        zeroBytes(bytes_.data(), static_cast<std::size_t>(used_));
        used_ = 0;
    }
    // Copies a run of bytes to positions p, p+1, ...; what lies beyond 512 is dropped.
    void setRun(long long p, const std::uint8_t* bytes, std::size_t count) {
        if (p < 1 || p > kSize) return;
        const auto room = static_cast<std::size_t>(kSize + 1 - p);
        const std::size_t n = count < room ? count : room;
        copyBytes(bytes_.data() + (p - 1), bytes, n);
        const int last = static_cast<int>(p - 1 + static_cast<long long>(n));
        if (last > used_) used_ = last;
    }
    // Highest position written since the last clear.
    int used() const { return used_; }
    // Position p's byte in memory; positions p..512 follow it.
    const std::uint8_t* data(int p) const { return bytes_.data() + (p - 1); }

private:
    std::array<std::uint8_t, kSize> bytes_{};
    int used_ = 0;
};

}  // namespace tarvik
