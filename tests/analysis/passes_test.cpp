/*
 * Builds captures in which each frame follows its own timestamp frame, reads them through the real
 * reader, and checks how PassIndex::find groups the timed records of the beacon, MEM and ADCS
 * lists into passes by the gap between record times. It also checks which pass each record points
 * to, the first and last positions per list, the stations heard in a pass, per-pass channel
 * summaries and the counts of values beyond a channel's bounds. Untimed records and bulletins are
 * given as expected by the cases below.
 */
#include "passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame_builder.h"
#include "kiss_reader.h"
#include "time_text.h"

namespace tarvik {
namespace {

using testing::Bytes;

// One frame of a capture: its kind and the time its timestamp frame gives
// ("" for a timestamp frame without "UTC", which leaves the frame untimed).
struct Received {
    // Every kind other than 'b', 'm' and 'a' gives a bulletin frame.
    char kind;  // 'b' beacon, 'm' MEM, 'a' ADCS, 'u' bulletin
    std::string time;
    double charge = 50;  // beacon channel 5
};

// Reads the frames as a capture of them, through the real reader.
void readCapture(const std::vector<Received>& frames, RecordStore& store) {
    Bytes capture;
    for (const Received& f : frames) {
        // The timestamp "local time" lacks "UTC", so the frame after it gets no time.
        testing::append(capture,
                        testing::kissTimestamp(f.time.empty() ? "local time" : f.time + " UTC"));
        ChannelValues values{};
        values[5] = f.charge;
        const Bytes frame = f.kind == 'b'   ? testing::packetFrame(RecordGroup::Beacon, values)
                            : f.kind == 'm' ? testing::packetFrame(RecordGroup::Mem, values)
                            : f.kind == 'a' ? testing::packetFrame(RecordGroup::Adcs, values)
                                            : testing::bulletinFrame("hello");
        testing::append(capture, testing::kissEncode(frame));
    }
    ReadListener quiet;
    readKissBytes(capture, store, quiet);
}

struct ExpectedPass {
    std::string start;
    std::string end;
    // Counts of records per list, in the order beacon, MEM, ADCS.
    std::array<std::size_t, 3> frames;
    std::size_t bulletins;
};

struct PassCase {
    const char* what;
    std::vector<Received> frames;
    std::vector<ExpectedPass> passes;
};

// The first 19 characters are the "YYYY-MM-DD HH:MM:SS" part that the cases give.
std::string utc(std::int64_t t) { return utcTimestampText(t).substr(0, 19); }

TEST(Passes, BoundariesFollowTheGapBetweenRecordTimes) {
    const std::vector<PassCase> cases = {
        {"an exact 10-minute gap keeps one pass",
         {{'b', "2017-03-04 10:00:00"}, {'b', "2017-03-04 10:10:00"}},
         {{"2017-03-04 10:00:00", "2017-03-04 10:10:00", {2, 0, 0}, 0}}},
        {"a second more starts the next",
         {{'b', "2017-03-04 10:00:00"}, {'b', "2017-03-04 10:10:01"}},
         {{"2017-03-04 10:00:00", "2017-03-04 10:00:00", {1, 0, 0}, 0},
          {"2017-03-04 10:10:01", "2017-03-04 10:10:01", {1, 0, 0}, 0}}},
        {"untimed records form no pass and do not split one",
         {{'b', ""},
          {'b', "2017-03-04 10:00:00"},
          {'m', ""},
          {'a', "2017-03-04 10:05:00"},
          {'b', ""}},
         {{"2017-03-04 10:00:00", "2017-03-04 10:05:00", {1, 0, 1}, 0}}},
        {"only untimed records: no pass", {{'b', ""}, {'a', ""}}, {}},
        {"a one-record pass between two others",
         {{'b', "2017-03-04 10:00:00"},
          {'m', "2017-03-04 11:00:00"},
          {'b', "2017-03-04 12:00:00"},
          {'a', "2017-03-04 12:01:00"}},
         {{"2017-03-04 10:00:00", "2017-03-04 10:00:00", {1, 0, 0}, 0},
          {"2017-03-04 11:00:00", "2017-03-04 11:00:00", {0, 1, 0}, 0},
          {"2017-03-04 12:00:00", "2017-03-04 12:01:00", {1, 0, 1}, 0}}},
        {"the lists' records join by time, not by list",
         {{'b', "2017-03-04 10:00:00"},
          {'b', "2017-03-04 10:30:00"},
          {'m', "2017-03-04 10:08:00"},
          {'a', "2017-03-04 10:18:00"}},
         {{"2017-03-04 10:00:00", "2017-03-04 10:18:00", {1, 1, 1}, 0},
          {"2017-03-04 10:30:00", "2017-03-04 10:30:00", {1, 0, 0}, 0}}},
        {"records out of time order (files read by name)",
         {{'b', "2017-03-05 08:00:00"}, {'b', "2017-03-04 10:00:00"}, {'b', "2017-03-04 10:02:00"}},
         {{"2017-03-04 10:00:00", "2017-03-04 10:02:00", {2, 0, 0}, 0},
          {"2017-03-05 08:00:00", "2017-03-05 08:00:00", {1, 0, 0}, 0}}},
        {"bulletins count where they fall, and make no pass of their own",
         {{'b', "2017-03-04 10:00:00"},
          {'u', "2017-03-04 10:01:00"},
          {'b', "2017-03-04 10:02:00"},
          {'u', "2017-03-04 10:03:00"},
          {'u', ""}},
         {{"2017-03-04 10:00:00", "2017-03-04 10:02:00", {2, 0, 0}, 1}}},
        {"impossible clocks on a day already read are untimed",
         {{'b', "2017-03-04 10:00:00"},
          {'b', "2017-03-04 24:00:00"},
          {'b', "2017-03-04 10:60:00"},
          {'b', "2017-03-04 10:0x:00"},
          {'b', "2017-03-04 10:05:00"}},
         {{"2017-03-04 10:00:00", "2017-03-04 10:05:00", {2, 0, 0}, 0}}},
        {"a day's change inside a pass",
         {{'b', "2017-03-04 23:55:00"}, {'a', "2017-03-05 00:04:00"}},
         {{"2017-03-04 23:55:00", "2017-03-05 00:04:00", {1, 0, 1}, 0}}},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordStore store;
        readCapture(c.frames, store);
        // The first two cases show the default gap is 600 s and inclusive: 10:00 to 10:10:00 stays
        // one pass, 10:10:01 starts a second one.
        const PassIndex index = PassIndex::find(store, kDefaultPassGapMinutes * 60);
        ASSERT_EQ(index.passes().size(), c.passes.size());
        for (std::size_t p = 0; p < c.passes.size(); ++p) {
            const Pass& pass = index.passes()[p];
            EXPECT_EQ(utc(pass.start), c.passes[p].start);
            EXPECT_EQ(utc(pass.end), c.passes[p].end);
            EXPECT_EQ(pass.frames, c.passes[p].frames);
            // In the bulletin case the bulletin at 10:01 counts because it falls between the
            // pass's first and last record, while the one at 10:03 comes after the last record at
            // 10:02 and counts nowhere, as does the untimed one.
            EXPECT_EQ(pass.bulletins, c.passes[p].bulletins);
        }
    }
}

// Every timed record points to the pass it counted in, and the navigator's
// first record of a pass is its lowest position even when the list is out of
// time order.
TEST(Passes, RecordsPointToTheirPassAndItsFirstPosition) {
    RecordStore store;
    readCapture({{'b', "2017-03-05 08:00:00"},
                 {'b', ""},
                 {'b', "2017-03-04 10:00:00"},
                 {'b', "2017-03-04 10:02:00"},
                 {'b', "2017-03-05 08:01:00"}},
                store);
    const PassIndex index = PassIndex::find(store, 600);
    ASSERT_EQ(index.passes().size(), 2u);
    // Positions 1 and 5 are on the next day and form pass 1, positions 3 and 4 form pass 0, and
    // the untimed position 2 has no pass (-1).
    const std::vector<int> expected{1, -1, 0, 0, 1};
    for (std::size_t n = 1; n <= 5; ++n)
        EXPECT_EQ(index.passOf(RecordGroup::Beacon, n), expected[n - 1]) << n;
    // A position past the end of the list also gives -1.
    EXPECT_EQ(index.passOf(RecordGroup::Beacon, 6), -1);
    EXPECT_EQ(index.passes()[0].firstPosition[0], 3u);
    EXPECT_EQ(index.passes()[0].lastPosition[0], 4u);
    EXPECT_EQ(index.passes()[1].firstPosition[0], 1u);
    EXPECT_EQ(index.passes()[1].lastPosition[0], 5u);
    // Pass 1 runs from 08:00 to 08:01, 60 s, though its records sit at positions 1 and 5.
    EXPECT_EQ(index.passes()[1].durationSeconds(), 60);

    // A longer gap setting joins them.
    EXPECT_EQ(PassIndex::find(store, 24 * 3600).passes().size(), 1u);
}

TEST(Passes, ChannelSummariesPerPassAndStations) {
    RecordStore store;
    readCapture({{'b', "2017-03-04 10:00:00", 10},
                 {'b', "2017-03-04 10:01:00", 30},
                 {'b', "", 99},  // untimed: in no summary
                 {'b', "2017-03-04 12:00:00", 7},
                 {'a', "2017-03-04 14:00:00"}},
                store);
    // Stations are given by the time each was heard. The two QS1GS entries fall in pass 0 and are
    // expected once; DL0ABC at 10:01:00 sits on the pass's end and still counts; the names come
    // back sorted; 11:00 falls between passes and is in none.
    const PassIndex index =
        PassIndex::find(store, 600,
                        {{utcSecondsOfDateTime("2017-03-04 10:00:30").value(), "QS1GS"},
                         {utcSecondsOfDateTime("2017-03-04 10:01:00").value(), "DL0ABC"},
                         {utcSecondsOfDateTime("2017-03-04 10:00:00").value(), "QS1GS"},
                         {utcSecondsOfDateTime("2017-03-04 11:00:00").value(), "between"}});
    ASSERT_EQ(index.passes().size(), 3u);
    EXPECT_EQ(index.passes()[0].stations, (std::vector<std::string>{"DL0ABC", "QS1GS"}));
    EXPECT_TRUE(index.passes()[1].stations.empty());

    // The summaries of channel 5 have one entry per pass, in pass order.
    const std::vector<ChannelSummary> charge = index.channelSummaries(store, 5);
    ASSERT_EQ(charge.size(), 3u);
    EXPECT_EQ(charge[0].count, 2u);
    EXPECT_DOUBLE_EQ(charge[0].min, 10);
    EXPECT_DOUBLE_EQ(charge[0].mean, 20);
    EXPECT_DOUBLE_EQ(charge[0].max, 30);
    EXPECT_DOUBLE_EQ(charge[1].mean, 7);
    EXPECT_EQ(charge[2].count, 0u);  // a pass of ADCS records only
    // With no values the mean is NaN, not zero.
    EXPECT_TRUE(std::isnan(charge[2].mean));

    const auto all = index.allChannelSummaries(store);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_DOUBLE_EQ(all[0][5].mean, 20);
    EXPECT_DOUBLE_EQ(all[1][5].max, 7);
    EXPECT_EQ(all[2][5].count, 0u);
    // The ADCS record also carries 50 in channel 5, yet counts only under its own list's channels,
    // so all[2][5] stays empty.
    EXPECT_EQ(all[2][40].count, 1u);  // an ADCS channel of the ADCS record

    // Beyond the bounds, per pass: 30 is red (above 25), 10 on the yellow
    // bound is inside it, 7 below it yellow; the untimed 99 counts nowhere.
    const ChannelLimits bounds{std::nullopt, 10.0, 20.0, 25.0};
    // Going by these numbers, the first field counts yellow values and the second red: pass 0 has
    // 30 above red high 25, giving {0,1}, and pass 1 has 7 below yellow low 10, giving {1,0}.
    EXPECT_EQ(index.limitCounts(store, 5, bounds),
              (std::vector<LimitCounts>{{0, 1}, {1, 0}, {0, 0}}));
    // With no bounds every pass counts zero, one entry still per pass.
    EXPECT_EQ(index.limitCounts(store, 5, ChannelLimits{}), std::vector<LimitCounts>(3));
}

}  // namespace
}  // namespace tarvik
