// Small value types shared by the decoding core: record groups, packet kinds,
// frame sources and the 105 channel values of one record.
#pragma once

#include <array>
#include <cstddef>

namespace tarvik {

inline constexpr int kChannelCount = 105;

// The list a record belongs to; also the group of a channel.
enum class RecordGroup { Beacon = 0, Mem = 1, Adcs = 2 };
inline constexpr std::array<RecordGroup, 3> kAllGroups{RecordGroup::Beacon, RecordGroup::Mem,
                                                       RecordGroup::Adcs};

// Kind of a frame by its two type bytes at positions 21 and 22.
enum class PacketKind { Beacon, Mem, Adcs, Bulletin, Other };

// The reader a frame came from; three beacon channels decode differently from logs.
enum class FrameSource { Kiss, ServerLog };

// Channel values of one record, indexed by channel number 0..104.
using ChannelValues = std::array<double, kChannelCount>;

}  // namespace tarvik
