/*
 * Checks the channel table against the frame layout, then checks the decoders against hand-made
 * bytes. The layout test walks each record group's channel range. It requires the fields to be
 * packed from position 26 with no gap, ending at a fixed last byte per group. Spot checks cover
 * names, units, tabs and display styles. Decoding is tested on single fields for both frame
 * sources, on a whole ADCS frame, against the one-channel decoder with pseudo-random bytes,
 * through the test frame builder, and on a frame cut short.
 */
#include "channel_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "field_reader.h"
#include "frame_builder.h"

namespace tarvik {
namespace {

// A slip in one row of the table is the most likely fault of the whole program.
TEST(ChannelCatalogue, EveryRowFitsTheLayout) {
    // Last frame byte that each group's fields reach.
    const std::map<RecordGroup, int> lastPosition{
        {RecordGroup::Beacon, 58}, {RecordGroup::Mem, 65}, {RecordGroup::Adcs, 251}};
    for (RecordGroup group : kAllGroups) {
        const ChannelRange range = ChannelCatalogue::channelsOf(group);
        int next = 26;  // fields follow one another from position 26, no gap, no overlap
        for (int c = range.first; c <= range.last; ++c) {
            const ChannelSpec& row = ChannelCatalogue::channel(c);
            EXPECT_EQ(row.number, c);
            EXPECT_EQ(row.group, group) << c;
            EXPECT_EQ(ChannelCatalogue::groupOf(c), group) << c;
            // Channel 2 is taken as four bytes wide, whatever its type's width. In the beacon
            // group, channel 0 is one byte at 26, channel 1 two bytes at 27, channel 2 starts at
            // 29 and the next channel at 33.
            const int width = c == 2 ? 4 : fieldWidth(row.type);
            EXPECT_EQ(row.position, next) << c;
            next = row.position + width;
        }
        // next - 1 is the last byte the group uses.
        EXPECT_EQ(next - 1, lastPosition.at(group));
    }
    // Groups follow one another with no gap in channel numbers: Beacon from 0, then Mem, then Adcs
    // up to 104.
    EXPECT_EQ(ChannelCatalogue::channelsOf(RecordGroup::Beacon).first, 0);
    EXPECT_EQ(ChannelCatalogue::channelsOf(RecordGroup::Adcs).last, 104);
    EXPECT_EQ(ChannelCatalogue::channelsOf(RecordGroup::Mem).first,
              ChannelCatalogue::channelsOf(RecordGroup::Beacon).last + 1);
    EXPECT_EQ(ChannelCatalogue::channelsOf(RecordGroup::Adcs).first,
              ChannelCatalogue::channelsOf(RecordGroup::Mem).last + 1);
}

TEST(ChannelCatalogue, NamesUnitsAndColumnsAsShown) {
    const auto& ch = ChannelCatalogue::channel;
    // Names are compared exactly, trailing blanks and spelling included.
    EXPECT_EQ(ch(0).name, "beacon rate      ");
    EXPECT_EQ(ch(10).name, "batt B voltage    ");
    EXPECT_EQ(ch(21).name, "MEM beacon rate");
    EXPECT_EQ(ch(27).name, "loc PSA last event");
    EXPECT_EQ(ch(32).name, "3V3 Current ");
    EXPECT_EQ(ch(67).name, "Angle Y-Axi to +X");
    EXPECT_EQ(ch(80).name, "Sunsensor thresold");
    EXPECT_EQ(ch(104).name, "Torquer Status +Z");
    // Units are compared byte for byte, and a channel may have none.
    EXPECT_EQ(ch(53).unit, "\xB5T");
    EXPECT_EQ(ch(1).unit, "");
    EXPECT_EQ(ch(9).unit, "C");
    // Rows kept out of sight, and the "Beacon" tab's guests from other groups.
    for (int c : {0, 10, 23}) EXPECT_EQ(ch(c).tab, TabPage::None) << c;
    for (int c : {21, 22, 24, 30, 38, 86}) EXPECT_EQ(ch(c).tab, TabPage::Beacon) << c;
    EXPECT_EQ(ch(62).tab, TabPage::AdcsSun);
    EXPECT_EQ(ch(80).tab, TabPage::AdcsSensors);

    // The display style column, cross-checked against the list of channels per style.
    const std::map<DisplayStyle, std::vector<int>> byStyle{
        {DisplayStyle::Number, {0, 1, 2, 21, 22, 25, 28}},
        {DisplayStyle::Duration, {88, 90, 92, 94, 96, 98}},
        {DisplayStyle::MinuteTimeOrBlank, {3, 23, 24, 26, 27, 29, 30}},
        {DisplayStyle::DateTime, {37, 39, 82, 83, 84, 85}},
        {DisplayStyle::AdcsModeName, {38}},
        {DisplayStyle::EclipseName, {81}},
        {DisplayStyle::TorquerName, {99, 100, 101, 102, 103, 104}},
    };
    // The listed channels plus the Integer or Fixed2 ones must add up to kChannelCount, so every
    // channel has one of these styles.
    int listed = 0;
    for (const auto& [style, channels] : byStyle) {
        for (int c : channels) EXPECT_EQ(ch(c).style, style) << c;
        listed += static_cast<int>(channels.size());
    }
    int integerOrFixed = 0;
    for (const ChannelSpec& row : ChannelCatalogue::all()) {
        if (row.style == DisplayStyle::Integer || row.style == DisplayStyle::Fixed2) {
            ++integerOrFixed;
            // Integer for the integer fields, Fixed2 exactly for the floats.
            EXPECT_EQ(row.style == DisplayStyle::Fixed2, row.type == FieldType::F32) << row.number;
        }
    }
    EXPECT_EQ(listed + integerOrFixed, kChannelCount);
}

// One field's bytes placed at position, with the value expected in channel for each frame source.
struct DecodeCase {
    const char* name;
    RecordGroup group;
    int position;
    std::vector<std::uint8_t> bytes;
    int channel;
    double kiss;
    double serverLog;
};

TEST(ChannelCatalogue, DecodesFieldsWithScaleAndSource) {
    // Worked values: the beacon rate byte 10 reads 300. In batt temp, 0xFF reads -0.5 and 0x81
    // reads -63.5. Four 0xFF bytes read 4294967295 from KISS but -1 from the server log. A current
    // of -301 reads 0 from the server log, while -300 is kept. The bytes 0x00 0x80 read 32768, low
    // byte first.
    const DecodeCase cases[] = {
        {"beacon rate x30", RecordGroup::Beacon, 26, {10}, 0, 300, 300},
        {"beacon rate max", RecordGroup::Beacon, 26, {255}, 0, 7650, 7650},
        {"event indicator", RecordGroup::Beacon, 27, {0xFF, 0x7F}, 1, 32767, 32767},
        {"event indicator high", RecordGroup::Beacon, 27, {0x00, 0x80}, 1, 32768, 32768},
        {"batt temp -0.5", RecordGroup::Beacon, 44, {0xFF}, 9, -0.5, -0.5},
        {"batt temp -63.5", RecordGroup::Beacon, 44, {0x81}, 9, -63.5, -63.5},
        {"uptime signed in logs", RecordGroup::Beacon, 29, {0xFF, 0xFF, 0xFF, 0xFF}, 2, 4294967295.0, -1},
        {"current -301", RecordGroup::Beacon, 42, {0xD3, 0xFE}, 8, -301, 0},
        {"current -300", RecordGroup::Beacon, 42, {0xD4, 0xFE}, 8, -300, -300},
        {"current B -301", RecordGroup::Beacon, 47, {0xD3, 0xFE}, 11, -301, 0},
        {"MEM rate /1000", RecordGroup::Mem, 26, {0xE8, 0x03, 0, 0}, 21, 1, 1},
        {"MEM scan /60", RecordGroup::Mem, 34, {0x3C, 0, 0, 0}, 23, 1, 1},
        {"ADCS rate /1024", RecordGroup::Adcs, 26, {0x00, 0x04, 0, 0}, 31, 1, 1},
        {"quaternion", RecordGroup::Adcs, 51, {0, 0, 0x80, 0x3F}, 40, 1.0, 1.0},
        {"wheel speed", RecordGroup::Adcs, 196, {0x10, 0x27}, 86, 10000, 10000},
        {"wheel speed high", RecordGroup::Adcs, 196, {0x50, 0xC3}, 86, 50000, 50000},
        {"torquer -Z", RecordGroup::Adcs, 250, {0}, 103, 0, 0},
    };
    for (const DecodeCase& c : cases) {
        FrameBuffer frame;
        for (std::size_t i = 0; i < c.bytes.size(); ++i) frame.set(c.position + static_cast<int>(i), c.bytes[i]);
        ChannelValues kiss{}, log{};
        decodeChannels(c.group, frame, FrameSource::Kiss, kiss);
        decodeChannels(c.group, frame, FrameSource::ServerLog, log);
        EXPECT_EQ(kiss[static_cast<std::size_t>(c.channel)], c.kiss) << c.name;
        EXPECT_EQ(log[static_cast<std::size_t>(c.channel)], c.serverLog) << c.name;
    }
}

TEST(ChannelCatalogue, TorquersAndOtherGroupsUntouched) {
    FrameBuffer frame;
    // Torquer bytes at 246..251 feed channels 99..104. Every ADCS byte before them is 0x11, so
    // channels 31..98 decode non-zero, while the other groups' channels 0..30 stay at the zero the
    // array started with.
    const std::uint8_t torquers[] = {0, 1, 2, 3, 0, 1};
    for (int i = 0; i < 6; ++i) frame.set(246 + i, torquers[i]);
    for (int p = 26; p <= 245; ++p) frame.set(p, 0x11);  // everything else non-zero
    ChannelValues values{};
    decodeChannels(RecordGroup::Adcs, frame, FrameSource::Kiss, values);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values[static_cast<std::size_t>(99 + i)], torquers[i]);
    for (int c = 0; c <= 30; ++c) EXPECT_EQ(values[static_cast<std::size_t>(c)], 0) << c;
    for (int c = 31; c <= 98; ++c) EXPECT_NE(values[static_cast<std::size_t>(c)], 0) << c;
}

// The store decodes one channel at a time; both paths must agree on any bytes.
TEST(ChannelCatalogue, SingleChannelDecodingAgreesWithWholeRecords) {
    // A linear congruential generator with a fixed seed gives the same 300 frames on every run.
    std::uint32_t state = 12345;
    for (int round = 0; round < 300; ++round) {
        FrameBuffer frame;
        // Frames end anywhere from position 18 to 277, so many stop short of a group's last field.
        const int length = 18 + static_cast<int>(state % 260);
        for (int p = 18; p <= length; ++p) {
            state = state * 1664525u + 1013904223u;
            frame.set(p, static_cast<std::uint8_t>(state >> 24));
        }
        // The single-channel decoder gets the bytes from position 18 onward, length - 17 of them.
        std::vector<std::uint8_t> bytes(frame.data(18), frame.data(18) + (length - 17));
        for (RecordGroup group : kAllGroups) {
            for (FrameSource source : {FrameSource::Kiss, FrameSource::ServerLog}) {
                ChannelValues whole{};
                decodeChannels(group, frame, source, whole);
                const ChannelRange range = ChannelCatalogue::channelsOf(group);
                for (int c = range.first; c <= range.last; ++c) {
                    const double one = decodeChannel(c, bytes, source);
                    const double all = whole[static_cast<std::size_t>(c)];
                    // NaN never equals NaN, so both sides being NaN counts as agreement.
                    ASSERT_TRUE(one == all || (std::isnan(one) && std::isnan(all))) << c;
                }
            }
        }
    }
}

TEST(ChannelCatalogue, RoundTripsThroughTheFrameBuilder) {
    ChannelValues values{};
    values[0] = 60; values[2] = 90061; values[3] = 3697619640; values[5] = 87; values[7] = 40000;
    values[8] = -120; values[9] = 22.5; values[20] = -3.5;
    // The builder's bytes go in from frame position 2, and every set channel must come back
    // exactly, negative and fractional values included.
    const testing::Bytes bytes = testing::packetFrame(RecordGroup::Beacon, values);
    FrameBuffer frame;
    for (std::size_t i = 0; i < bytes.size(); ++i) frame.set(static_cast<int>(i) + 2, bytes[i]);
    ChannelValues decoded{};
    decodeChannels(RecordGroup::Beacon, frame, FrameSource::Kiss, decoded);
    EXPECT_EQ(decoded, values);
}

TEST(ChannelCatalogue, ShortFrameReadsZeroBeyondItsEnd) {
    ChannelValues values{};
    for (int c = 1; c <= 20; ++c) values[static_cast<std::size_t>(c)] = 4;
    // 120 in the beacon rate is a whole multiple of 30, so it survives the byte's ×30 scale
    // (stored as 4).
    values[0] = 120;
    testing::Bytes bytes = testing::packetFrame(RecordGroup::Beacon, values);
    bytes.resize(38);  // positions 2..39: channels 0 to 6
    FrameBuffer frame;
    for (std::size_t i = 0; i < bytes.size(); ++i) frame.set(static_cast<int>(i) + 2, bytes[i]);
    ChannelValues decoded{};
    decodeChannels(RecordGroup::Beacon, frame, FrameSource::ServerLog, decoded);
    for (int c = 0; c <= 6; ++c) EXPECT_EQ(decoded[static_cast<std::size_t>(c)], values[static_cast<std::size_t>(c)]) << c;
    // Channels whose bytes lie past the cut read 0 rather than making the decode fail.
    for (int c = 7; c <= 20; ++c) EXPECT_EQ(decoded[static_cast<std::size_t>(c)], 0) << c;
}

}  // namespace
}  // namespace tarvik
