// Records made from fuzzed bytes, for the round trips of the feeds' writers:
// a station name, a timestamp text and frames of any group.
//   [station length][station][timestamp length][timestamp]
//   then per record: [group][frame length][frame from position 1]
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "frame_buffer.h"
#include "latin1_text.h"
#include "record_store.h"

namespace tarvik::fuzzing {

struct FuzzedRecords {
    std::string station;    // Latin-1
    std::string timestamp;  // Latin-1
    RecordStore store;
};

inline std::string_view takeCounted(const std::uint8_t*& data, std::size_t& size) {
    if (size == 0) return {};
    const std::size_t n = data[0] < size - 1 ? data[0] : size - 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, n);
    data += 1 + n;
    size -= 1 + n;
    return text;
}

inline void fillRecords(const std::uint8_t* data, std::size_t size, FuzzedRecords& out) {
    out.station = takeCounted(data, size);
    out.timestamp = takeCounted(data, size);
    out.store.setCurrentTimestamp(out.timestamp);
    FrameBuffer frame;
    while (size >= 2) {
        const auto group = static_cast<RecordGroup>(data[0] % 3);
        data += 1;
        --size;
        const std::string_view bytes = takeCounted(data, size);
        frame.clear();
        frame.setRun(1, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        out.store.appendRecord(group, frame, FrameSource::Kiss,
                               17 + static_cast<long long>(bytes.size()));
    }
}

// The same double, -0 and each NaN's sign apart; any NaN equals any NaN.
inline bool sameValue(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace tarvik::fuzzing
