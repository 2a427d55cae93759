#include "line_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "channel_catalogue.h"
#include "frame_builder.h"
#include "json_lines.h"
#include "kiss_reader.h"
#include "mqtt_payload.h"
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
        {"DL0ABC", "DL0ABC"},
        {"my station", "my\\ station"},
        {"a,b=c", "a\\,b\\=c"},
        {"back\\slash", "back\\slash"},  // the database reads it back so
        {"two\\\\back", "two\\\\back"},
        {"trail\\\\", "trail__"},  // the database has no form for them
        {"odd\\ run", "odd\\\\ run"},
        {"even\\\\,run", "even\\\\\\,run"},
        {"two\nlines", "two\\ lines"},
        {"Z\xC3\xBCrich", "Z\xC3\xBCrich"},  // UTF-8 kept as it is
    };
    for (const auto& c : cases) EXPECT_EQ(escapeTag(c.raw), c.escaped) << c.raw;

    RecordStore store;
    store.setCurrentTimestamp("2017-03-04 10:15:00 UTC");
    addRecord(store, RecordGroup::Mem);
    std::string out;
    LineProtocolEncoder(" a,b ", PointSource::Live).appendPoint(out, store, RecordGroup::Mem, 1);
    EXPECT_EQ(out.rfind("tarvik2_mem,station=\\ a\\,b\\  source=\"live\",mem_beacon_rate=0,", 0), 0u)
        << out;

    // No station: no empty tag, which the database would refuse.
    out.clear();
    LineProtocolEncoder("", PointSource::File).appendPoint(out, store, RecordGroup::Mem, 1);
    EXPECT_EQ(out.rfind("tarvik2_mem source=\"file\",mem_beacon_rate=0,", 0), 0u) << out;
}

// A point's time is its record's second and, below it, a number of its frame
// bytes: the same record gives the same time whoever encodes it and in what
// order; different records of one second differ; records without a time are
// left out and counted.
TEST(LineProtocolTime, TheRecordDecidesItsTime) {
    ChannelValues one{};
    one[7] = 8170;
    ChannelValues other{};
    other[7] = 8171;
    RecordStore store;
    addRecord(store, RecordGroup::Beacon, one);  // before any timestamp: no time
    store.setCurrentTimestamp("2017-03-04 10:15:00 UTC");
    addRecord(store, RecordGroup::Beacon, one);
    addRecord(store, RecordGroup::Beacon, other);
    addRecord(store, RecordGroup::Mem, one);
    store.setCurrentTimestamp("2017-03-04 10:15:01 UTC");
    addRecord(store, RecordGroup::Beacon, one);
    store.setCurrentTimestamp("not a time");
    addRecord(store, RecordGroup::Adcs);

    LineProtocolEncoder encoder("DL0ABC", PointSource::File);
    std::string text;
    EXPECT_TRUE(encoder.appendStore(store, [&](std::string_view piece) {
        text += piece;
        return true;
    }));
    const std::vector<std::string> got = lines(text);
    ASSERT_EQ(got.size(), 4u) << text;
    EXPECT_EQ(encoder.untimed(), 2u);
    EXPECT_EQ(encoder.points(), 4u);
    std::set<std::string> times;
    for (const std::string& line : got) {
        const std::string time = timeOf(line);
        times.insert(time);
        EXPECT_EQ(time.size(), 19u) << line;
    }
    EXPECT_EQ(times.size(), 4u) << text;  // the two beacons of 10:15:00 are two points
    EXPECT_EQ(timeOf(got[0]).substr(0, 10), "1488622500");
    EXPECT_EQ(timeOf(got[2]).substr(0, 10), "1488622501");
    // The same frame in the next second keeps its place below the second.
    EXPECT_EQ(timeOf(got[0]).substr(10), timeOf(got[2]).substr(10));

    // The same record alone, in another store, by another encoder (a second
    // run, a live run and its recording): the same point.
    RecordStore alone;
    alone.setCurrentTimestamp("2017-03-04 10:15:00 UTC");
    addRecord(alone, RecordGroup::Beacon, other);
    std::string again;
    LineProtocolEncoder("DL0ABC", PointSource::File).appendPoint(again, alone, RecordGroup::Beacon, 1);
    EXPECT_EQ(again, got[1] + '\n');
}

TEST(LineProtocolTime, TimesTheDatabaseCannotHoldAreUntimed) {
    RecordStore store;
    for (const char* time : {"1677-09-21 00:12:44 UTC", "2262-04-11 23:47:15 UTC",
                             "1677-09-21 00:12:43 UTC", "2262-04-11 23:47:16 UTC"}) {
        store.setCurrentTimestamp(time);
        addRecord(store, RecordGroup::Mem);
    }
    LineProtocolEncoder encoder("", PointSource::File);
    std::string text;
    for (std::size_t n = 1; n <= 4; ++n) encoder.appendPoint(text, store, RecordGroup::Mem, n);
    const std::vector<std::string> got = lines(text);
    ASSERT_EQ(got.size(), 2u);
    // Within their seconds.
    const long long first = std::stoll(timeOf(got[0]));
    const long long last = std::stoll(timeOf(got[1]));
    EXPECT_GE(first, -9223372036000000000LL);
    EXPECT_LT(first, -9223372035000000000LL);
    EXPECT_GE(last, 9223372035000000000LL);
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
                std::string(measurementName(group)) + ",station=DL0ABC source=\"file\",";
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

// The orbits of a run's records in its points, JSON lines and payloads: a
// record whose orbit is missing (no position from the elements) goes without
// it in the points and payloads, and with "orbit":null in the JSON lines;
// the others carry their own, not a neighbour's.
TEST(RecordOrbitOutputs, EachRecordCarriesItsOwnOrbitOrNone) {
    RecordStore store;
    store.setCurrentTimestamp("2026-12-10 10:15:00 UTC");
    for (int i = 0; i < 3; ++i) addRecord(store, RecordGroup::Beacon);
    addRecord(store, RecordGroup::Adcs);
    RecordOrbits orbits;
    orbits.resize(RecordGroup::Beacon, 3);
    orbits.set(RecordGroup::Beacon, 1,
               RecordOrbit{-12.34567, 151.2, 412.3456, 7.5, -3.25, 2345.6789, true});
    orbits.set(RecordGroup::Beacon, 3, RecordOrbit{51.5, -0.125, 400, 359.99, 88.5, 401.5, false});
    orbits.set(RecordGroup::Adcs, 1, RecordOrbit{1, 2, 3, 4, 5, 6, true});
    struct Case {
        RecordGroup group;
        std::size_t n;
        std::string fields;  // in the point, before its time
        std::string object;  // in the JSON line and the payload; "null": none
    } cases[] = {
        {RecordGroup::Beacon, 1,
         ",lat=-12.3457,lon=151.2000,alt_km=412.346,azimuth=7.50,elevation=-3.25,range_km=2345.679,"
         "sunlit=true",
         R"({"lat":-12.3457,"lon":151.2000,"alt_km":412.346,"azimuth":7.50,"elevation":-3.25,"range_km":2345.679,"sunlit":true})"},
        {RecordGroup::Beacon, 2, "", "null"},
        {RecordGroup::Beacon, 3,
         ",lat=51.5000,lon=-0.1250,alt_km=400.000,azimuth=359.99,elevation=88.50,range_km=401.500,"
         "sunlit=false",
         R"({"lat":51.5000,"lon":-0.1250,"alt_km":400.000,"azimuth":359.99,"elevation":88.50,"range_km":401.500,"sunlit":false})"},
        {RecordGroup::Adcs, 1,
         ",lat=1.0000,lon=2.0000,alt_km=3.000,azimuth=4.00,elevation=5.00,range_km=6.000,sunlit="
         "true",
         R"({"lat":1.0000,"lon":2.0000,"alt_km":3.000,"azimuth":4.00,"elevation":5.00,"range_km":6.000,"sunlit":true})"},
    };
    LineProtocolEncoder plain("GS1", PointSource::File);
    LineProtocolEncoder withOrbits("GS1", PointSource::File);
    withOrbits.setOrbits(&orbits);
    std::string points;
    ASSERT_TRUE(withOrbits.appendStore(store, [&](std::string_view piece) {
        points += piece;
        return true;
    }));
    const std::vector<std::string> got = lines(points);
    std::ostringstream json;
    writeJsonLines(store, json, &orbits);
    const std::vector<std::string> jsonLines = lines(json.str());
    ASSERT_EQ(got.size(), std::size(cases));
    ASSERT_EQ(jsonLines.size(), std::size(cases) + 1);  // and the bulletins'
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string without;
        plain.appendPoint(without, store, c.group, c.n);
        without.pop_back();
        const std::size_t time = without.rfind(' ');
        EXPECT_EQ(got[i], without.substr(0, time) + c.fields + without.substr(time)) << i;
        EXPECT_EQ(jsonLines[i].substr(jsonLines[i].rfind(",\"orbit\":")),
                  ",\"orbit\":" + c.object + "}")
            << i;
        std::ostringstream live;
        writeRecordLine(live, store, c.group, c.n, 0, &orbits);
        EXPECT_EQ(live.str(), jsonLines[i] + "\n");
        const nlohmann::json payload = nlohmann::json::parse(
            recordPayload(store, c.group, c.n, "GS1", orbits.at(c.group, c.n)));
        if (c.object == "null")
            EXPECT_FALSE(payload.contains("orbit")) << payload;
        else
            EXPECT_EQ(payload.at("orbit"), nlohmann::json::parse(c.object));
    }
}

}  // namespace
}  // namespace tarvik
