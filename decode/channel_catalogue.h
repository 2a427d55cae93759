// The fixed table of the satellite's 105 telemetry channels: where each field
// lies in a packet, how it is scaled, shown and named. It drives decoding,
// display and export alike.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "frame_buffer.h"
#include "record_types.h"

namespace tarvik {

// Wire encoding of a field; each is read with the field reader of the same name.
enum class FieldType { U8, S8, U16, S16, U32, S32, F32 };

// How the raw number becomes the stored value.
enum class Scale { None, Times30, Half, Per60, Per1000, Per1024 };

// How a stored value becomes the text of its value box.
enum class DisplayStyle {
    Number,
    Integer,
    Fixed2,
    Duration,
    MinuteTimeOrBlank,
    DateTime,
    AdcsModeName,
    EclipseName,
    TorquerName,
};

// The tab page that carries a channel's row; None for the rows kept out of sight.
enum class TabPage { None, Beacon, AdcsSensors, AdcsSun };

struct ChannelSpec {
    int number;
    // Names keep their trailing spaces; texts are Latin-1 bytes ("\xB5T" is the micro sign).
    std::string_view name;
    std::string_view unit;
    RecordGroup group;
    int position;
    FieldType type;
    Scale scale;
    DisplayStyle style;
    TabPage tab;
};

struct ChannelRange {
    int first;
    int last;
};

class ChannelCatalogue {
public:
    // The catalogue row of channel c, 0 <= c <= 104.
    static const ChannelSpec& channel(int c);
    static RecordGroup groupOf(int c);
    static ChannelRange channelsOf(RecordGroup group);
    static const std::array<ChannelSpec, kChannelCount>& all();
};

// Fills the values of the group's channels from the frame and touches nothing else.
// A U16 field of 32768 and above is delivered in full (voltages and wheel speeds
// reach it), so no channel is left unread.
void decodeChannels(RecordGroup group, const FrameBuffer& frame, FrameSource source,
                    ChannelValues& values);

// Channel c alone, from the frame's bytes that start at position 18 (bytes
// beyond the span read 0); the same value decodeChannels gives.
double decodeChannel(int c, std::span<const std::uint8_t> fromPosition18, FrameSource source);
// Channel c from the four bytes at its position (those beyond the frame 0).
double decodeChannelField(int c, const std::uint8_t* field, FrameSource source);

// Bytes a field of this type occupies in the frame.
int fieldWidth(FieldType type);

}  // namespace tarvik
