#include "line_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "channel_catalogue.h"
#include "frame_builder.h"
#include "json_lines.h"
#include "kiss_reader.h"
#include "sample_capture.h"

namespace tarvik {
namespace {

using testing::packetFrame;

void addRecord(RecordStore& store, RecordGroup group, const ChannelValues& values = {}) {
    const testing::Bytes bytes = packetFrame(group, values);
    FrameBuffer frame;
    frame.setRun(2, bytes.data(), bytes.size());
    store.appendRecord(group, frame, FrameSource::Kiss, 0);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The time at the end of a point's line.
std::string timeOf(const std::string& line) { return line.substr(line.rfind(' ') + 1); }

TEST(LineProtocolNames, FieldNamesOfTheChannelTable) {
    const struct {
        int channel;
        const char* name;
    } cases[] = {
        {0, "beacon_rate"},  // trailing blanks dropped
        {7, "batt_a_voltage"},
        {15, "minus_x_panel_temp"},  // a sign before a word
        {16, "plus_x_panel_temp"},
        {21, "mem_beacon_rate"},
        {32, "3v3_current"},
        {40, "quarternion_1"},  // '#' dropped
        {53, "magfield_x"},
        {57, "mag_on_panel_plus_x"},
        {63, "angle_x_axis_to_minus_x"},  // a hyphen inside a word is a separator
        {67, "angle_y_axi_to_plus_x"},
        {104, "torquer_status_plus_z"},
    };
    for (const auto& c : cases) EXPECT_EQ(fieldName(c.channel), c.name) << c.channel;

    // Within one measurement no two channels may share a field.
    const std::regex ascii("[a-z0-9]+(_[a-z0-9]+)*");
    for (RecordGroup group : kAllGroups) {
        std::set<std::string> seen;
        const ChannelRange range = ChannelCatalogue::channelsOf(group);
        for (int c = range.first; c <= range.last; ++c) {
            const std::string name = fieldName(c);
            EXPECT_TRUE(std::regex_match(name, ascii)) << c << ' ' << name;
            EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
        }
    }
}

TEST(LineProtocolNames, TagsAreEscaped) {
    const struct {
        const char* raw;
        const char* escaped;
    } cases[] = {
        {"DL0ABC", "DL0ABC"},          {"my station", "my\\ station"},
        {"a,b=c", "a\\,b\\=c"},        {"back\\slash", "back\\\\slash"},
        {"two\nlines", "two\\ lines"}, {"Jos\xE9", "Jos\xC3\xA9"},  // Latin-1 in, UTF-8 out
    };
    for (const auto& c : cases) EXPECT_EQ(escapeTag(c.raw), c.escaped) << c.raw;

    RecordStore store;
    store.setCurrentTimestamp("2017-03-04 10:15:00 UTC");
    addRecord(store, RecordGroup::Mem);
    std::string out;
    LineProtocolEncoder(" a,b ", PointSource::Live).appendPoint(out, store, RecordGroup::Mem, 1);
    EXPECT_EQ(out.rfind("tarvik2_mem,source=live,station=\\ a\\,b\\  mem_beacon_rate=0,", 0), 0u)
        << out;

    // No station: no empty tag, which the database would refuse.
    out.clear();
    LineProtocolEncoder("", PointSource::File).appendPoint(out, store, RecordGroup::Mem, 1);
    EXPECT_EQ(out.rfind("tarvik2_mem,source=file mem_beacon_rate=0,", 0), 0u) << out;
}

// Records of one kind in one second follow each other by nanoseconds; other
// kinds count on their own; records without a time are left out and counted.
TEST(LineProtocolTime, OrderWithinTheSecondPerKind) {
    RecordStore store;
    addRecord(store, RecordGroup::Beacon);  // before any timestamp: no time
    store.setCurrentTimestamp("2017-03-04 10:15:00 UTC");
    for (int i = 0; i < 3; ++i) addRecord(store, RecordGroup::Beacon);
    addRecord(store, RecordGroup::Mem);
    addRecord(store, RecordGroup::Adcs);
    store.setCurrentTimestamp("2017-03-04 10:15:01 UTC");
    addRecord(store, RecordGroup::Beacon);
    addRecord(store, RecordGroup::Mem);
    store.setCurrentTimestamp("not a time");
    addRecord(store, RecordGroup::Adcs);
    store.setCurrentTimestamp(
        "2017-03-04 10:15:00 UTC");  // the first second again, later in the file
    addRecord(store, RecordGroup::Beacon);

    LineProtocolEncoder encoder("DL0ABC", PointSource::File);
    std::string text;
    EXPECT_TRUE(encoder.appendStore(store, [&](std::string_view piece) {
        text += piece;
        return true;
    }));
    const std::vector<std::string> expected = {
        "1488622500000000000", "1488622500000000001", "1488622500000000002",
        "1488622501000000000", "1488622500000000003",  // beacons
        "1488622500000000000", "1488622501000000000",  // MEM
        "1488622500000000000",                         // ADCS
    };
    const std::vector<std::string> got = lines(text);
    ASSERT_EQ(got.size(), expected.size()) << text;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(timeOf(got[i]), expected[i]) << got[i];
    EXPECT_EQ(encoder.untimed(), 2u);
    EXPECT_EQ(encoder.points(), expected.size());

    // Encoding the same records again gives the same points: re-sent, they
    // replace themselves.
    LineProtocolEncoder again("DL0ABC", PointSource::File);
    std::string second;
    again.appendStore(store, [&](std::string_view piece) {
        second += piece;
        return true;
    });
    EXPECT_EQ(second, text);
}

TEST(LineProtocolTime, TimesTheDatabaseCannotHoldAreUntimed) {
    RecordStore store;
    for (const char* time : {"1677-09-21 00:12:44 UTC", "2262-04-11 23:47:16 UTC",
                             "1677-09-21 00:12:43 UTC", "2262-04-11 23:47:17 UTC"}) {
        store.setCurrentTimestamp(time);
        addRecord(store, RecordGroup::Mem);
    }
    LineProtocolEncoder encoder("", PointSource::File);
    std::string text;
    for (std::size_t n = 1; n <= 4; ++n) encoder.appendPoint(text, store, RecordGroup::Mem, n);
    const std::vector<std::string> got = lines(text);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(timeOf(got[0]), "-9223372036000000000");
    EXPECT_EQ(timeOf(got[1]), "9223372036000000000");
    EXPECT_EQ(encoder.untimed(), 2u);
}

// Every field holds its channel's value as the JSON Lines write it, and only
// the channels of the record's kind; values with no line-protocol form are left out.
TEST(LineProtocolValues, FieldsAreTheJsonNumbers) {
    RecordStore store;
    testing::PassOptions pass;
    pass.frames = 3000;
    const testing::Bytes capture = testing::syntheticCapture(pass);
    ReadListener quiet;
    readKissBytes(capture, store, quiet);
    ChannelValues special{};
    special[40] = std::numeric_limits<double>::quiet_NaN();
    special[41] = std::numeric_limits<double>::infinity();
    special[42] = 0.1f;
    special[43] = -2.5e-7f;
    addRecord(store, RecordGroup::Adcs, special);

    LineProtocolEncoder encoder("DL0ABC", PointSource::File);
    std::size_t checked = 0;
    for (RecordGroup group : kAllGroups) {
        const ChannelRange range = ChannelCatalogue::channelsOf(group);
        for (std::size_t n = 1; n <= store.count(group); ++n) {
            std::string line;
            if (!encoder.appendPoint(line, store, group, n)) continue;
            ASSERT_EQ(line.back(), '\n');
            line.pop_back();
            const std::string head =
                std::string(measurementName(group)) + ",source=file,station=DL0ABC ";
            ASSERT_EQ(line.rfind(head, 0), 0u) << line;
            std::map<std::string, std::string> fields;
            std::istringstream in(line.substr(head.size(), line.rfind(' ') - head.size()));
            for (std::string field; std::getline(in, field, ',');) {
                const std::size_t eq = field.find('=');
                fields[field.substr(0, eq)] = field.substr(eq + 1);
            }
            ChannelValues values;
            store.valuesAt(group, n, values);
            std::size_t expected = 0;
            for (int c = range.first; c <= range.last; ++c) {
                const double v = values[static_cast<std::size_t>(c)];
                if (!std::isfinite(v)) {
                    EXPECT_EQ(fields.count(fieldName(c)), 0u) << fieldName(c);
                    continue;
                }
                std::string json;
                appendJsonNumber(json, v);
                EXPECT_EQ(fields[fieldName(c)], json) << fieldName(c);
                ++expected;
            }
            EXPECT_EQ(fields.size(), expected);
            ++checked;
        }
    }
    EXPECT_GT(checked, 2000u);
    EXPECT_EQ(encoder.untimed() + checked, store.count(RecordGroup::Beacon) +
                                               store.count(RecordGroup::Mem) +
                                               store.count(RecordGroup::Adcs));
}

}  // namespace
}  // namespace tarvik
