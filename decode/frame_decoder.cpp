#include "frame_decoder.h"

#include <algorithm>

#include "channel_catalogue.h"
#include "field_reader.h"
#include "kiss_bytes.h"
#include "satellite_frames.h"

namespace tarvik {
namespace {

constexpr int kCommandPosition = 1;

// Does the AX.25 source address say the satellite's call (any SSID)? Same
// test as on its text form, without building the text for every frame.
bool fromSatellite(const FrameBuffer& frame) {
    for (int i = 0; i < 6; ++i) {
        if ((frame.at(kSourceAddressPosition + i) >> 1) !=
            kSatelliteCall[static_cast<std::size_t>(i)]) {
            return false;
        }
    }
    return true;
}

}  // namespace

PacketKind classifyFrame(const FrameBuffer& frame) {
    return packetKindOf(frame.at(kTypePositionA), frame.at(kTypePositionB));
}

FrameOutcome decodeKissFrame(const FrameBuffer& frame, std::int64_t n, RecordStore& store) {
    if (frame.at(kCommandPosition) == kTimestampCommand || !fromSatellite(frame)) {
        return FrameOutcome::Foreign;
    }
    const PacketKind kind = classifyFrame(frame);
    const std::int64_t last = std::min<std::int64_t>(n - 1, FrameBuffer::kSize);
    if (kind == PacketKind::Bulletin) {
        store.appendBulletin(charText(frame, kBulletinTextPosition, last));
        return FrameOutcome::Kept;
    }
    const std::optional<RecordGroup> group = recordGroupOf(kind);
    if (!group) return FrameOutcome::Ignored;

    store.appendRecord(*group, frame, FrameSource::Kiss, n - 1);
    return FrameOutcome::Kept;
}

}  // namespace tarvik
