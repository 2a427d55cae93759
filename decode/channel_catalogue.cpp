/*
 * Holds the constexpr row table for the 105 channels and turns frame bytes into scaled channel
 * values with it. groupOf and channelsOf hard-code the same contiguous number ranges the table has
 * (0 to 20, 21 to 30, 31 to 104), so they must change together with the table. decodeChannels
 * expands each group into one compile-time call per row through the two decodeGroup templates.
 * decodeChannel and decodeChannelField decode a single channel at run time, from a byte span or
 * from a four-byte field. For server-log frames, entries of kLogChannelCases can replace a
 * channel's field type and can zero a scaled value below a threshold.
 */
#include "channel_catalogue.h"

#include <cstring>

#include "field_reader.h"
#include "satellite_frames.h"

namespace tarvik {
namespace {

using G = RecordGroup;
using F = FieldType;
using S = Scale;
using D = DisplayStyle;
using T = TabPage;

// number, name (trailing spaces are part of it), unit, group, position, type, scale, style, tab
constexpr std::array<ChannelSpec, kChannelCount> kChannels{{
    {0, "beacon rate      ", "sec", G::Beacon, 26, F::U8, S::Times30, D::Number, T::None},
    {1, "event indicator  ", "", G::Beacon, 27, F::U16, S::None, D::Number, T::Beacon},
    {2, "uptime           ", "sec", G::Beacon, 29, F::U32, S::None, D::Number, T::Beacon},
    {3, "RTC              ", "sec", G::Beacon, 33, F::U32, S::None, D::MinuteTimeOrBlank, T::Beacon},
    {4, "state            ", "", G::Beacon, 37, F::U8, S::None, D::Integer, T::Beacon},
    {5, "charge batt A    ", "%", G::Beacon, 38, F::U8, S::None, D::Integer, T::Beacon},
    {6, "charge batt B    ", "%", G::Beacon, 39, F::U8, S::None, D::Integer, T::Beacon},
    {7, "batt A voltage   ", "mV", G::Beacon, 40, F::U16, S::None, D::Integer, T::Beacon},
    {8, "batt A current   ", "mA", G::Beacon, 42, F::S16, S::None, D::Integer, T::Beacon},
    {9, "batt A temp      ", "C", G::Beacon, 44, F::S8, S::Half, D::Integer, T::Beacon},
    {10, "batt B voltage    ", "mV", G::Beacon, 45, F::U16, S::None, D::Integer, T::None},
    {11, "batt B current    ", "mA", G::Beacon, 47, F::S16, S::None, D::Integer, T::Beacon},
    {12, "batt B temp       ", "C", G::Beacon, 49, F::S8, S::Half, D::Integer, T::Beacon},
    {13, "power system      ", "mW", G::Beacon, 50, F::U16, S::None, D::Integer, T::Beacon},
    {14, "OBC temp          ", "C", G::Beacon, 52, F::S8, S::Half, D::Integer, T::Beacon},
    {15, "-X panel temp     ", "C", G::Beacon, 53, F::S8, S::Half, D::Integer, T::Beacon},
    {16, "+X panel temp     ", "C", G::Beacon, 54, F::S8, S::Half, D::Integer, T::Beacon},
    {17, "-Y panel temp     ", "C", G::Beacon, 55, F::S8, S::Half, D::Integer, T::Beacon},
    {18, "+Y panel temp     ", "C", G::Beacon, 56, F::S8, S::Half, D::Integer, T::Beacon},
    {19, "-Z panel temp     ", "C", G::Beacon, 57, F::S8, S::Half, D::Integer, T::Beacon},
    {20, "+Z panel temp     ", "C", G::Beacon, 58, F::S8, S::Half, D::Integer, T::Beacon},
    {21, "MEM beacon rate", "sec", G::Mem, 26, F::U32, S::Per1000, D::Number, T::Beacon},
    {22, "loc scan interval ", "sec", G::Mem, 30, F::U32, S::Per1000, D::Number, T::Beacon},
    {23, "loc last scan    ", "", G::Mem, 34, F::U32, S::Per60, D::MinuteTimeOrBlank, T::None},
    {24, "loc last event   ", "", G::Mem, 38, F::U32, S::Per60, D::MinuteTimeOrBlank, T::Beacon},
    {25, "loc PSA interval  ", "sec", G::Mem, 42, F::U32, S::Per1000, D::Number, T::Beacon},
    {26, "loc PSA last scan ", "", G::Mem, 46, F::U32, S::Per60, D::MinuteTimeOrBlank, T::Beacon},
    {27, "loc PSA last event", "", G::Mem, 50, F::U32, S::Per60, D::MinuteTimeOrBlank, T::Beacon},
    {28, "rem PSA interval  ", "sec", G::Mem, 54, F::U32, S::Per1000, D::Number, T::Beacon},
    {29, "rem PSA last scan ", "", G::Mem, 58, F::U32, S::Per60, D::MinuteTimeOrBlank, T::Beacon},
    {30, "rem PSA last event", "", G::Mem, 62, F::U32, S::Per60, D::MinuteTimeOrBlank, T::Beacon},
    {31, "ADCS beacon rate", "sec", G::Adcs, 26, F::U32, S::Per1024, D::Integer, T::AdcsSensors},
    {32, "3V3 Current ", "mA", G::Adcs, 30, F::U16, S::None, D::Integer, T::AdcsSensors},
    {33, "5V Current", "mA", G::Adcs, 32, F::U16, S::None, D::Integer, T::AdcsSensors},
    {34, "3V3 Voltage", "mV", G::Adcs, 34, F::U16, S::None, D::Integer, T::AdcsSensors},
    {35, "5V Voltage", "mV", G::Adcs, 36, F::U16, S::None, D::Integer, T::AdcsSensors},
    {36, "Uptime", "sec", G::Adcs, 38, F::U32, S::None, D::Integer, T::AdcsSensors},
    {37, "ADCS Timestamp", "sec", G::Adcs, 42, F::U32, S::None, D::DateTime, T::AdcsSensors},
    {38, "ADCS Mode  ", "", G::Adcs, 46, F::U8, S::None, D::AdcsModeName, T::Beacon},
    {39, "TLE Timestamp", "", G::Adcs, 47, F::U32, S::None, D::DateTime, T::AdcsSensors},
    {40, "Quarternion #1", "", G::Adcs, 51, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {41, "Quarternion #2", "", G::Adcs, 55, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {42, "Quarternion #3", "", G::Adcs, 59, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {43, "Quarternion #4", "", G::Adcs, 63, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {44, "Innovation #1", "", G::Adcs, 67, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {45, "Innovation #2", "", G::Adcs, 71, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {46, "Innovation #3", "", G::Adcs, 75, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {47, "Gyroscopic Rate X", "rad/s", G::Adcs, 79, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {48, "Gyroscopic Rate Y", "rad/s", G::Adcs, 83, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {49, "Gyroscopic Rate Z", "rad/s", G::Adcs, 87, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {50, "Gyroscope Temp X", "C", G::Adcs, 91, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {51, "Gyroscope Temp Y", "C", G::Adcs, 95, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {52, "Gyroscope Temp Z", "C", G::Adcs, 99, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {53, "Magfield X", "\xB5" "T", G::Adcs, 103, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {54, "Magfield Y", "\xB5" "T", G::Adcs, 107, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {55, "Magfield Z", "\xB5" "T", G::Adcs, 111, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {56, "Mag on Panel -X", "\xB5" "T", G::Adcs, 115, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {57, "Mag on Panel +X", "\xB5" "T", G::Adcs, 119, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {58, "Mag on Panel -Y", "\xB5" "T", G::Adcs, 123, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {59, "Mag on Panel +Y", "\xB5" "T", G::Adcs, 127, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {60, "Mag on Panel -Z", "\xB5" "T", G::Adcs, 131, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {61, "Mag on Panel +Z", "\xB5" "T", G::Adcs, 135, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {62, "Intensity -X", "", G::Adcs, 139, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {63, "Angle X-Axis to -X", "deg", G::Adcs, 143, F::U8, S::None, D::Integer, T::AdcsSun},
    {64, "Angle Y-Axis to -X", "deg", G::Adcs, 144, F::U8, S::None, D::Integer, T::AdcsSun},
    {65, "Intensity +X", "", G::Adcs, 145, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {66, "Angle X-Axis to +X", "deg", G::Adcs, 149, F::U8, S::None, D::Integer, T::AdcsSun},
    {67, "Angle Y-Axi to +X", "deg", G::Adcs, 150, F::U8, S::None, D::Integer, T::AdcsSun},
    {68, "Intensity -Y", "", G::Adcs, 151, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {69, "Angle X-Axis to -Y", "deg", G::Adcs, 155, F::U8, S::None, D::Integer, T::AdcsSun},
    {70, "Angle Y-Axis to -Y", "deg", G::Adcs, 156, F::U8, S::None, D::Integer, T::AdcsSun},
    {71, "Intensity +Y", "", G::Adcs, 157, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {72, "Angle X-Axis to +Y", "deg", G::Adcs, 161, F::U8, S::None, D::Integer, T::AdcsSun},
    {73, "Angle Y-Axi to +Y", "deg", G::Adcs, 162, F::U8, S::None, D::Integer, T::AdcsSun},
    {74, "Intensity -Z", "", G::Adcs, 163, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {75, "Angle X-Axis to -Z", "deg", G::Adcs, 167, F::U8, S::None, D::Integer, T::AdcsSun},
    {76, "Angle Y-Axis to -Z", "deg", G::Adcs, 168, F::U8, S::None, D::Integer, T::AdcsSun},
    {77, "Intensity +Z", "", G::Adcs, 169, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {78, "Angle X-Axis to +Z", "deg", G::Adcs, 173, F::U8, S::None, D::Integer, T::AdcsSun},
    {79, "Angle Y-Axis to +Z", "deg", G::Adcs, 174, F::U8, S::None, D::Integer, T::AdcsSun},
    {80, "Sunsensor thresold", "", G::Adcs, 175, F::F32, S::None, D::Fixed2, T::AdcsSensors},
    {81, "Eclipse flag", "", G::Adcs, 179, F::U8, S::None, D::EclipseName, T::AdcsSensors},
    {82, "Ecl entry by sensor", "", G::Adcs, 180, F::U32, S::None, D::DateTime, T::AdcsSensors},
    {83, "Ecl exit by sensor", "", G::Adcs, 184, F::U32, S::None, D::DateTime, T::AdcsSensors},
    {84, "Ecl entry by model", "", G::Adcs, 188, F::U32, S::None, D::DateTime, T::AdcsSensors},
    {85, "Ecl exit by model", "", G::Adcs, 192, F::U32, S::None, D::DateTime, T::AdcsSensors},
    {86, "wheel speed", "rpm", G::Adcs, 196, F::U16, S::None, D::Integer, T::Beacon},
    {87, "Sunsensor Temp -X", "C", G::Adcs, 198, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {88, "Panel Uptime -X", "sec", G::Adcs, 202, F::U32, S::None, D::Duration, T::AdcsSun},
    {89, "Sunsensor Temp +X", "C", G::Adcs, 206, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {90, "Panel Uptime +X", "sec", G::Adcs, 210, F::U32, S::None, D::Duration, T::AdcsSun},
    {91, "Sunsensor Temp -Y", "C", G::Adcs, 214, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {92, "Panel Uptime -Y", "sec", G::Adcs, 218, F::U32, S::None, D::Duration, T::AdcsSun},
    {93, "Sunsensor Temp +Y", "C", G::Adcs, 222, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {94, "Panel Uptime +Y", "sec", G::Adcs, 226, F::U32, S::None, D::Duration, T::AdcsSun},
    {95, "Sunsensor Temp -Z", "C", G::Adcs, 230, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {96, "Panel Uptime -Z", "sec", G::Adcs, 234, F::U32, S::None, D::Duration, T::AdcsSun},
    {97, "Sunsensor Temp +Z", "C", G::Adcs, 238, F::F32, S::None, D::Fixed2, T::AdcsSun},
    {98, "Panel Uptime +Z", "sec", G::Adcs, 242, F::U32, S::None, D::Duration, T::AdcsSun},
    {99, "Torquer Status -X", "", G::Adcs, 246, F::U8, S::None, D::TorquerName, T::AdcsSun},
    {100, "Torquer Status +X", "", G::Adcs, 247, F::U8, S::None, D::TorquerName, T::AdcsSun},
    {101, "Torquer Status -Y", "", G::Adcs, 248, F::U8, S::None, D::TorquerName, T::AdcsSun},
    {102, "Torquer Status +Y", "", G::Adcs, 249, F::U8, S::None, D::TorquerName, T::AdcsSun},
    {103, "Torquer Status -Z", "", G::Adcs, 250, F::U8, S::None, D::TorquerName, T::AdcsSun},
    {104, "Torquer Status +Z", "", G::Adcs, 251, F::U8, S::None, D::TorquerName, T::AdcsSun},
}};

}  // namespace

// c must be 0..104; std::array's operator[] does no bounds check, so any other value reads outside
// the table.
const ChannelSpec& ChannelCatalogue::channel(int c) { return kChannels[static_cast<std::size_t>(c)]; }

const std::array<ChannelSpec, kChannelCount>& ChannelCatalogue::all() { return kChannels; }

// Follows the table's row order rather than reading the row's group field, so c = 25 gives Mem.
// Any c above 30 gives Adcs, and any negative c gives Beacon.
RecordGroup ChannelCatalogue::groupOf(int c) {
    if (c <= 20) return RecordGroup::Beacon;
    if (c <= 30) return RecordGroup::Mem;
    return RecordGroup::Adcs;
}

// Inclusive bounds. Adcs, and any value outside the enum, leave the switch and get {31, 104}.
ChannelRange ChannelCatalogue::channelsOf(RecordGroup group) {
    switch (group) {
        case RecordGroup::Beacon:
            return {0, 20};
        case RecordGroup::Mem:
            return {21, 30};
        case RecordGroup::Adcs:
            break;
    }
    return {31, 104};
}

// The S32, U32 and F32 types and any value outside the enum all take four bytes.
int fieldWidth(FieldType type) {
    switch (type) {
        case FieldType::U8:
        case FieldType::S8:
            return 1;
        case FieldType::U16:
        case FieldType::S16:
            return 2;
        case FieldType::U32:
        case FieldType::S32:
        case FieldType::F32:
            break;
    }
    return 4;
}

namespace {

// Same values as the field readers, read straight from the bytes: this runs
// for every channel of every frame.
inline double readField(FieldType type, const std::uint8_t* b) {
    // Built before the switch, so b[1] is read even for an 8-bit field. Every caller must
    // therefore supply at least two readable bytes, and four for the wide types. Example: bytes
    // 0x34 0x12 give 0x1234 = 4660 as U16; 0xFF 0xFF give 65535 as U16 and -1 as S16.
    const auto u16 = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    switch (type) {
        case FieldType::U8:
            return b[0];
        case FieldType::S8:
            return static_cast<std::int8_t>(b[0]);
        case FieldType::U16:
            return u16;
        case FieldType::S16:
            return static_cast<std::int16_t>(u16);
        default:
            break;
    }
    // Little-endian like the 16-bit value: byte 0 is the lowest.
    const std::uint32_t u32 = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                              (static_cast<std::uint32_t>(b[2]) << 16) |
                              (static_cast<std::uint32_t>(b[3]) << 24);
    switch (type) {
        case FieldType::U32:
            return u32;
        case FieldType::S32:
            return static_cast<std::int32_t>(u32);
        default:
            break;
    }
    float f;
    // Reinterprets the 32 bits as a float through memcpy rather than a pointer cast. NaN and
    // infinities pass through unchanged, as in readF32.
    std::memcpy(&f, &u32, sizeof f);
    return static_cast<double>(f);
}

// Worked values: Times30 turns a beacon-rate byte of 4 into 120; Half turns an S8 of -10 into -5;
// Per60 turns 3600 into 60; Per1000 turns 15000 into 15; Per1024 turns 2048 into 2. Per1024 and
// any value outside the enum divide by 1024.
inline double applyScale(Scale scale, double raw) {
    switch (scale) {
        case Scale::None:
            return raw;
        case Scale::Times30:
            return raw * 30;
        case Scale::Half:
            return raw / 2;
        case Scale::Per60:
            return raw / 60;
        case Scale::Per1000:
            return raw / 1000;
        case Scale::Per1024:
            break;
    }
    return raw / 1024;
}

}  // namespace

namespace {

// One channel with its row known at compile time: no branch on type or scale
// is left at run time, which matters as this runs for every channel of every frame.
template <std::size_t C>
void decodeChannel(const FrameBuffer& frame, ChannelValues& values) {
    // Copying the row as constexpr lets the compiler see type, scale and position as constants, so
    // both switches fold away.
    constexpr ChannelSpec row = kChannels[C];
    // Requires the four bytes from the position to lie within 1..kSize, because readField may
    // touch up to four. A table row that breaks this fails to compile instead of reading past the
    // frame.
    static_assert(row.position >= 1 && row.position + 3 <= FrameBuffer::kSize);
    values[C] = applyScale(row.scale, readField(row.type, frame.data(row.position)));
}

// The fold expression expands to decodeChannel<First>, decodeChannel<First + 1> and so on, one
// call per index, in table order.
template <std::size_t First, std::size_t... I>
void decodeGroup(const FrameBuffer& frame, ChannelValues& values, std::index_sequence<I...>) {
    (decodeChannel<First + I>(frame, values), ...);
}

template <RecordGroup G>
void decodeGroup(const FrameBuffer& frame, ChannelValues& values) {
    // Finds the first row of group G and extends it while the following rows share the group.
    // Example: Mem starts at 21 and runs to 30, giving {21, 30} and ten calls. Only that first run
    // is found, so a group's rows must stay contiguous in the table.
    constexpr ChannelRange range = [] {
        for (std::size_t c = 0; c < kChannels.size(); ++c) {
            if (kChannels[c].group == G) {
                std::size_t last = c;
                while (last + 1 < kChannels.size() && kChannels[last + 1].group == G) ++last;
                return ChannelRange{static_cast<int>(c), static_cast<int>(last)};
            }
        }
        // A group with no rows gives {0, -1}, a range of length zero, so the expansion decodes
        // nothing.
        return ChannelRange{0, -1};
    }();
    decodeGroup<static_cast<std::size_t>(range.first)>(
        frame, values, std::make_index_sequence<static_cast<std::size_t>(range.last - range.first + 1)>{});
}

// The way a server log carries channel c differently, if it does.
const LogChannelCase* logCaseOf(int c) {
    // Linear search that returns the first entry naming channel c, or nullptr when none does.
    for (const LogChannelCase& logCase : kLogChannelCases) {
        if (logCase.channel == c) return &logCase;
    }
    return nullptr;
}

}  // namespace

// Precondition: c is 0..104. The span starts at frame position 18, so the offset is position - 18.
// Example: channel 2 at position 29 reads span bytes 11..14. Bytes past the span's end stay 0, so
// a short span yields a truncated value rather than a failure.
double decodeChannel(int c, std::span<const std::uint8_t> fromPosition18, FrameSource source) {
    const ChannelSpec& row = kChannels[static_cast<std::size_t>(c)];
    std::uint8_t field[4] = {};
    const std::size_t offset = static_cast<std::size_t>(row.position - 18);
    for (std::size_t i = 0; i < 4 && offset + i < fromPosition18.size(); ++i) {
        field[i] = fromPosition18[offset + i];
    }
    return decodeChannelField(c, field, source);
}

double decodeChannelField(int c, const std::uint8_t* field, FrameSource source) {
    const ChannelSpec& row = kChannels[static_cast<std::size_t>(c)];
    // Only server-log frames consult the log cases; for other sources the catalogue row alone
    // decides.
    const LogChannelCase* logCase = source == FrameSource::ServerLog ? logCaseOf(c) : nullptr;
    // A log case may replace only the field type; the scale still comes from the catalogue row.
    const FieldType type = logCase && logCase->logType ? *logCase->logType : row.type;
    double value = applyScale(row.scale, readField(type, field));
    // The threshold is compared with the scaled value, not the raw field.
    if (logCase && logCase->zeroBelow && value < *logCase->zeroBelow) value = 0;
    return value;
}

// Writes only the indices of the group's channels, so values from other groups already in the
// array survive.
void decodeChannels(RecordGroup group, const FrameBuffer& frame, FrameSource source,
                    ChannelValues& values) {
    switch (group) {
        case RecordGroup::Beacon:
            decodeGroup<RecordGroup::Beacon>(frame, values);
            // The log cases are applied only here, after the compile-time decode of the Beacon
            // group, and only for server-log frames. Mem and Adcs ignore source.
            if (source == FrameSource::ServerLog) {
                for (const LogChannelCase& logCase : kLogChannelCases) {
                    const auto c = static_cast<std::size_t>(logCase.channel);
                    const ChannelSpec& row = kChannels[c];
                    // A log type re-reads the field at the catalogue position with that type and
                    // the catalogue scale, overwriting the value just decoded.
                    if (logCase.logType) {
                        values[c] = applyScale(
                            row.scale, readField(*logCase.logType, frame.data(row.position)));
                    }
                    // Runs after any re-read, so the threshold applies to the final value whether
                    // or not the type was replaced.
                    if (logCase.zeroBelow && values[c] < *logCase.zeroBelow) values[c] = 0;
                }
            }
            break;
        case RecordGroup::Mem:
            decodeGroup<RecordGroup::Mem>(frame, values);
            break;
        case RecordGroup::Adcs:
            decodeGroup<RecordGroup::Adcs>(frame, values);
            break;
    }
}

}  // namespace tarvik
