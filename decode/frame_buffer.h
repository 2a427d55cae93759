// One frame laid out by byte position 1..512, as both readers fill it:
// position 1 the KISS command byte, the AX.25 frame from position 2, its
// information field from 18, the packet type bytes at 21 and 22.
#pragma once

#include <array>
#include <cstdint>

namespace tarvik {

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
        for (int i = 0; i < used_; ++i) bytes_[static_cast<std::size_t>(i)] = 0;
        used_ = 0;
    }
    // Highest position written since the last clear.
    int used() const { return used_; }

private:
    std::array<std::uint8_t, kSize> bytes_{};
    int used_ = 0;
};

}  // namespace tarvik
