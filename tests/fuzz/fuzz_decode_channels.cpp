// Random frames for every group and both sources; the whole-record and the
// single-channel decoding must agree.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "channel_catalogue.h"

// Every group is decoded from both sources, and each in-range channel is checked against the
// single-channel decoder on the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvik::FrameBuffer frame;
    frame.setRun(18, data, size);
    // The single-channel decoder sees at most 495 bytes; a 600-byte input gives it only the first
    // 495.
    const std::size_t kept = size < 495 ? size : 495;
    for (tarvik::RecordGroup g : tarvik::kAllGroups) {
        for (tarvik::FrameSource s : {tarvik::FrameSource::Kiss, tarvik::FrameSource::ServerLog}) {
            tarvik::ChannelValues values{};
            tarvik::decodeChannels(g, frame, s, values);
            const tarvik::ChannelRange range = tarvik::ChannelCatalogue::channelsOf(g);
            for (int c = 0; c < tarvik::kChannelCount; ++c) {
                const double v = values[static_cast<std::size_t>(c)];
                // Channels outside the group keep the zero from values{}, so decodeChannels must
                // leave them alone.
                if (c < range.first || c > range.last) {
                    if (v != 0) __builtin_trap();
                    continue;
                }
                const double one = tarvik::decodeChannel(c, {data, kept}, s);
                // NaN never equals itself, so two NaNs count as agreement.
                if (!(one == v || (std::isnan(one) && std::isnan(v)))) __builtin_trap();
            }
        }
    }
    return 0;
}
