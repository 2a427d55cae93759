/*
 * Encodes frames for writing. appendKissFrame builds one escaped KISS frame, KissCaptureEncoder
 * puts a timestamp frame before a frame whenever the time changes, and frameFileLine renders one
 * frame-file line.
 */
#include "frame_writers.h"

#include "kiss_bytes.h"
#include "time_text.h"

namespace tarvik {
void appendKissFrame(std::string& out, std::uint8_t command, std::span<const std::uint8_t> frame) {
    out.push_back(static_cast<char>(kFend));
    out.push_back(static_cast<char>(command));
    for (const std::uint8_t b : frame) {
        // 0xC0 becomes DB DC and 0xDB becomes DB DD, so no data byte can be read as a frame
        // boundary.
        if (b == kFend || b == kFesc) {
            out.push_back(static_cast<char>(kFesc));
            out.push_back(static_cast<char>(b == kFend ? kTfend : kTfesc));
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    out.push_back(static_cast<char>(kFend));
}

void KissCaptureEncoder::add(std::string& out, std::span<const std::uint8_t> frame,
                             std::string_view timestamp) {
    // Consecutive frames with the same timestamp share one timestamp frame.
    if (timestamp != last_) {
        appendKissFrame(out, kTimestampCommand,
                        {reinterpret_cast<const std::uint8_t*>(timestamp.data()), timestamp.size()});
        last_.assign(timestamp);
    }
    appendKissFrame(out, 0, frame);
}

std::optional<std::string> frameFileLine(std::span<const std::uint8_t> frame,
                                         std::string_view timestamp) {
    if (!isReadersTime(timestamp)) return std::nullopt;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The first 19 characters keep the date and time and drop the trailing " UTC".
    std::string line(timestamp.substr(0, 19));
    line.push_back('|');
    for (const std::uint8_t b : frame) {
        line.push_back(kDigits[b >> 4]);
        line.push_back(kDigits[b & 15]);
    }
    return line;
}

}  // namespace tarvik
