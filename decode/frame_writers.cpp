#include "frame_writers.h"

namespace tarvik {
namespace {

constexpr std::uint8_t kFend = 0xC0;
constexpr std::uint8_t kFesc = 0xDB;
constexpr std::uint8_t kTfend = 0xDC;
constexpr std::uint8_t kTfesc = 0xDD;
constexpr std::uint8_t kTimestampCommand = 9;

bool isUtcTime(std::string_view t) {
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd UTC";
    if (t.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool digit = t[i] >= '0' && t[i] <= '9';
        if (kShape[i] == 'd' ? !digit : t[i] != kShape[i]) return false;
    }
    return true;
}

}  // namespace

void appendKissFrame(std::string& out, std::uint8_t command, std::span<const std::uint8_t> frame) {
    out.push_back(static_cast<char>(kFend));
    out.push_back(static_cast<char>(command));
    for (const std::uint8_t b : frame) {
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
    if (timestamp != last_) {
        appendKissFrame(out, kTimestampCommand,
                        {reinterpret_cast<const std::uint8_t*>(timestamp.data()), timestamp.size()});
        last_.assign(timestamp);
    }
    appendKissFrame(out, 0, frame);
}

std::optional<std::string> frameFileLine(std::span<const std::uint8_t> frame,
                                         std::string_view timestamp) {
    if (!isUtcTime(timestamp)) return std::nullopt;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line(timestamp.substr(0, 19));
    line.push_back('|');
    for (const std::uint8_t b : frame) {
        line.push_back(kDigits[b >> 4]);
        line.push_back(kDigits[b & 15]);
    }
    return line;
}

}  // namespace tarvik
