// The frame formats peers read: KISS captures and the network database's frame
// files. Encoders only; the caller writes the bytes to their file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvik {

// Appends FEND, the command byte, the frame with FEND and FESC escaped, FEND.
void appendKissFrame(std::string& out, std::uint8_t command, std::span<const std::uint8_t> frame);

// A KISS capture of frames and their times: a timestamp frame (command 9, the
// timestamp text) goes before each frame whose time differs from the one
// before it, so the capture reads back to the same timestamps.
class KissCaptureEncoder {
public:
    // Appends the frame's bytes (and a timestamp frame when its time is new) to `out`.
    void add(std::string& out, std::span<const std::uint8_t> frame, std::string_view timestamp);

private:
    std::string last_;  // a fresh reading starts with an empty timestamp
};

// "YYYY-MM-DD hh:mm:ss|HEX" (upper-case hex, no line end) for a frame stamped
// "YYYY-MM-DD hh:mm:ss UTC"; nothing when the timestamp has another form.
std::optional<std::string> frameFileLine(std::span<const std::uint8_t> frame,
                                         std::string_view timestamp);

}  // namespace tarvik
