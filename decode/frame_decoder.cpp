#include "frame_decoder.h"

#include <algorithm>
#include <array>

#include "channel_catalogue.h"
#include "field_reader.h"

namespace tarvik {
namespace {

constexpr int kCommandPosition = 1;
constexpr int kSourceAddress = 9;
constexpr int kTypeA = 21;
constexpr int kTypeB = 22;
constexpr int kBulletinText = 32;
constexpr std::uint8_t kTimestampCommand = 9;

// Does the AX.25 source address say QS0TRV (any SSID)? Same test as on its
// text form, without building the text for every frame.
bool fromSatellite(const FrameBuffer& frame) {
    static constexpr char kCall[] = "QS0TRV";
    for (int i = 0; i < 6; ++i) {
        if ((frame.at(kSourceAddress + i) >> 1) != kCall[i]) return false;
    }
    return true;
}

std::optional<RecordGroup> groupOf(PacketKind kind) {
    switch (kind) {
        case PacketKind::Beacon:
            return RecordGroup::Beacon;
        case PacketKind::Mem:
            return RecordGroup::Mem;
        case PacketKind::Adcs:
            return RecordGroup::Adcs;
        default:
            return std::nullopt;
    }
}

}  // namespace

PacketKind classifyFrame(const FrameBuffer& frame) {
    const int a = frame.at(kTypeA);
    const int b = frame.at(kTypeB);
    if (a == 100 && b == 100) return PacketKind::Beacon;
    if (a == 104 && b == 104) return PacketKind::Mem;
    if (a == 102 && b == 102) return PacketKind::Adcs;
    if (a == 4 && b == 103) return PacketKind::Bulletin;
    return PacketKind::Other;
}

FrameOutcome decodeKissFrame(const FrameBuffer& frame, std::int64_t n, RecordStore& store) {
    if (frame.at(kCommandPosition) == kTimestampCommand || !fromSatellite(frame)) {
        return FrameOutcome::Foreign;
    }
    const PacketKind kind = classifyFrame(frame);
    const std::int64_t last = std::min<std::int64_t>(n - 1, FrameBuffer::kSize);
    if (kind == PacketKind::Bulletin) {
        store.appendBulletin(charText(frame, kBulletinText, last));
        return FrameOutcome::Kept;
    }
    const std::optional<RecordGroup> group = groupOf(kind);
    if (!group) return FrameOutcome::Ignored;

    store.appendRecord(*group, frame, FrameSource::Kiss, n - 1);
    return FrameOutcome::Kept;
}

}  // namespace tarvik
