/*
 * Checks the bands a value falls in against a channel's four optional bounds, the reading of a
 * limits file with its per-line problems, the writing of a table and its reading back, the band
 * changes met while walking a list of records, and the rewriting of one channel's section in a
 * file. Captures are built with the frame builder and read through the real KISS reader. Channel 9
 * is "batt A temp", 5 "charge batt A" and 6 "charge batt B". ChannelLimits holds red low, yellow
 * low, yellow high and red high in that order.
 */
#include "channel_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "channel_catalogue.h"
#include "frame_builder.h"
#include "kiss_reader.h"

namespace tarvik {
namespace {

// Bands of a value: each bound alone, all together, equal bounds, and none.
TEST(Limits, ValuesFallInTheirBandsWithBoundsInside) {
    // With all four bounds set, -10 and 40 are yellow bounds and -20 and 50 red ones; a value on
    // any bound counts as inside the band that bound closes.
    const ChannelLimits all{-20.0, -10.0, 40.0, 50.0};
    const ChannelLimits onlyHigh{std::nullopt, std::nullopt, 40.0, std::nullopt};
    const ChannelLimits onlyRedLow{-20.0, std::nullopt, std::nullopt, std::nullopt};
    // Equal yellow and red bounds leave no yellow band, so a value just past -10 goes straight to
    // red-low.
    const ChannelLimits equalYellowRed{-10.0, -10.0, 40.0, 40.0};
    const ChannelLimits none{};
    // NaN compares false with every bound and is expected to stay Ok.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const ChannelLimits* limits;
        double value;
        Band band;
    };
    const std::vector<Case> cases = {
        {&all, 0, Band::Ok},
        {&all, -10, Band::Ok},  // on the bound: inside
        {&all, -10.5, Band::YellowLow},
        {&all, -20, Band::YellowLow},
        {&all, -20.5, Band::RedLow},
        {&all, 40, Band::Ok},
        {&all, 40.5, Band::YellowHigh},
        {&all, 50, Band::YellowHigh},
        {&all, 51, Band::RedHigh},
        {&all, -std::numeric_limits<double>::infinity(), Band::RedLow},
        {&all, nan, Band::Ok},
        {&onlyHigh, 1e9, Band::YellowHigh},
        {&onlyHigh, -1e9, Band::Ok},
        {&onlyRedLow, -21, Band::RedLow},
        {&onlyRedLow, -19, Band::Ok},
        {&equalYellowRed, -10, Band::Ok},
        {&equalYellowRed, -10.01, Band::RedLow},
        {&equalYellowRed, 40.01, Band::RedHigh},
        {&none, -1e300, Band::Ok},
    };
    for (const Case& c : cases) {
        // Comparing the band names rather than the enum values makes a failure print readable
        // names, and the streamed value tells which case failed.
        EXPECT_EQ(bandName(bandOf(*c.limits, c.value)), bandName(c.band)) << c.value;
    }
}

TEST(Limits, FileReadsBoundsAndTellsEachBadLineByNumber) {
    const std::string text =
        "; the operators' limits\n"
        "[batt A temp]\r\n"
        "red_low=-20\n"
        "yellow_low = -10\n"
        "  yellow_high=40  \n"
        "red_high=5e1\n"
        "\n"
        "[no such channel]\n"
        "red_high=3\n"
        "[charge batt A]\n"
        "yellow_low=twenty\n"
        "green=4\n"
        "just words\n"
        "[charge batt A\n"
        "red_low=\n"
        "[charge batt B]\n"
        "yellow_low=+30\n";
    const LimitsFile file = parseLimits(text);
    const int temp = channelByDisplayName("batt A temp");
    ASSERT_EQ(temp, 9);
    EXPECT_EQ(file.limits[temp], (ChannelLimits{-20.0, -10.0, 40.0, 50.0}));
    // The only bound given for channel 5 is "twenty", so that channel is left with no bound at
    // all.
    EXPECT_FALSE(file.limits[5].any());
    EXPECT_EQ(file.limits[6], (ChannelLimits{std::nullopt, 30.0, std::nullopt, std::nullopt}));
    std::vector<int> lines;
    for (const LimitsProblem& p : file.problems) lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<int>{8, 11, 12, 13, 14, 15}));
    EXPECT_NE(problemsText(file.problems).find("line 8: no channel is named \"no such channel\""),
              std::string::npos);

    // A bound before any section is a problem too; an empty file is none.
    EXPECT_EQ(parseLimits("red_low=1\n").problems.size(), 1u);
    EXPECT_TRUE(parseLimits("").problems.empty());
}

// Every channel's shown name finds it again, and a table written reads back.
TEST(Limits, NamesAndWrittenTablesReadBack) {
    LimitTable table{};
    for (int c = 0; c < kChannelCount; ++c) {
        ASSERT_EQ(channelByDisplayName(channelDisplayName(c)), c) << c;
        // Channel 77 takes both bounds, yellow high 77.1 and red low -7.7e-6, so the written text
        // must keep enough digits for the exact equality below.
        if (c % 7 == 0) table[c].yellowHigh = c + 0.1;
        if (c % 11 == 0) table[c].redLow = -c * 1e-7;
    }
    const LimitsFile back = parseLimits(limitsText(table));
    EXPECT_TRUE(back.problems.empty()) << problemsText(back.problems);
    EXPECT_EQ(back.limits, table);
}

// Going through a list: each channel starts ok, and a line is due each time
// its band changes, back to ok included; channels without limits say nothing.
TEST(Limits, BandChangesAlongAList) {
    using testing::Bytes;
    // A single timestamp before all ten frames puts them at positions 1 to 10 of the beacon list.
    Bytes capture = testing::kissTimestamp("2017-03-04 10:00:00 UTC");
    // Against bounds -20/-10/40/50 these give ok, ok, yellow-high at 3, red-high at 4, yellow-high
    // at 5, ok at 6, yellow-low at 7, red-low at 8, none at 9 since -21 again is no change, and ok
    // at 10.
    const std::vector<double> temps{20, 40, 41, 50.5, 41, -10, -10.5, -21, -21, 0};
    for (double t : temps) {
        ChannelValues v{};
        v[9] = t;
        v[5] = 60;  // charge: no limits, never told
        testing::append(capture, testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, v)));
    }
    RecordStore store;
    ReadListener quiet;
    readKissBytes(capture, store, quiet);
    LimitTable limits{};
    limits[9] = {-20.0, -10.0, 40.0, 50.0};
    std::vector<std::string> changes;
    forEachBandChange(store, RecordGroup::Beacon, limits, [&](const BandChange& c) {
        // std::to_string writes six decimals, so keeping five characters gives "41.00", "-10.0" or
        // "0.000".
        changes.push_back(std::to_string(c.position) + " " + std::string(bandName(c.band)) + " " +
                          std::to_string(c.value).substr(0, 5));
    });
    EXPECT_EQ(changes, (std::vector<std::string>{
                           "3 yellow-high 41.00", "4 red-high 50.50", "5 yellow-high 41.00",
                           "6 ok -10.0", "7 yellow-low -10.5", "8 red-low -21.0", "10 ok 0.000"}));
    // Another list's limits are not this list's business.
    int told = 0;
    // This capture holds beacons only, so walking the ADCS list with the same table reports
    // nothing.
    forEachBandChange(store, RecordGroup::Adcs, limits, [&](const BandChange&) { ++told; });
    EXPECT_EQ(told, 0);

    ChannelValues shown{};
    store.valuesAt(RecordGroup::Beacon, 4, shown);
    // Record 4 holds 50.5, past red high, and its charge of 60 has no bounds, so exactly one value
    // is counted; record 1 holds 20 and counts none.
    EXPECT_EQ(valuesOutOfRange(limits, shown, RecordGroup::Beacon), 1u);
    store.valuesAt(RecordGroup::Beacon, 1, shown);
    EXPECT_EQ(valuesOutOfRange(limits, shown, RecordGroup::Beacon), 0u);
}

// The dialog's change of one channel keeps the operator's comments and every
// other line of the file, bad ones included, as they were.
TEST(Limits, ChangingOneChannelKeepsTheRestOfTheFile) {
    const std::string text =
        "; set by the operators, 2017-03\r\n"
        "[batt A temp]\r\n"
        "red_low=-20\r\n"
        "; summer values\r\n"
        "yellow_high=40\r\n"
        "[no such channel]\n"
        "red_high=3\n"
        "[batt A temp]\n"
        "red_high=60\n"
        "[charge batt A]\n"
        "yellow_low=30";
    struct Case {
        const char* what;
        int channel;
        ChannelLimits limits;
        std::string expected;
    };
    // The first case drops every old bound line of channel 9 in both of its sections but keeps the
    // headers and the comment, and writes the new lines with "\n" right below the first header.
    // The second case adds a line end to the unfinished last line, then a blank line and a new
    // section. The third case removes the last line, which has no line end.
    const std::vector<Case> cases = {
        {"bounds of a channel with sections",
         9,
         {std::nullopt, -10.0, 45.5, std::nullopt},
         "; set by the operators, 2017-03\r\n[batt A temp]\r\nyellow_low=-10\nyellow_high=45.5\n"
         "; summer values\r\n[no such channel]\nred_high=3\n[batt A temp]\n[charge batt A]\n"
         "yellow_low=30"},
        {"a channel without a section gets one at the end",
         6,
         {std::nullopt, std::nullopt, std::nullopt, 99.0},
         text + "\n\n[charge batt B]\nred_high=99\n"},
        {"the last section, without a line end",
         5,
         {},
         "; set by the operators, 2017-03\r\n[batt A temp]\r\nred_low=-20\r\n; summer values\r\n"
         "yellow_high=40\r\n[no such channel]\nred_high=3\n[batt A temp]\nred_high=60\n[charge "
         "batt A]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string changed = withChannelLimits(text, c.channel, c.limits);
        EXPECT_EQ(changed, c.expected);
        const LimitsFile back = parseLimits(changed);
        EXPECT_EQ(back.limits[c.channel], c.limits);
        // The section of the unknown channel is kept as it was, so reading the changed text still
        // reports its one problem.
        ASSERT_EQ(back.problems.size(), 1u);  // the unknown channel, still there
    }
    // An empty text gets the section with no blank line before it.
    EXPECT_EQ(withChannelLimits("", 9, {-1.0, std::nullopt, std::nullopt, std::nullopt}),
              "[batt A temp]\nred_low=-1\n");
}

// An editor that saves with a byte-order mark puts it before the first
// section: that section's old bounds go like any other's.
TEST(Limits, ChangingTheFirstSectionBehindAByteOrderMark) {
    const std::string changed = withChannelLimits("\xEF\xBB\xBF[batt A temp]\nred_low=-1\n", 9,
                                                  {std::nullopt, std::nullopt, 40.0, std::nullopt});
    EXPECT_EQ(changed, "\xEF\xBB\xBF[batt A temp]\nyellow_high=40\n");
    EXPECT_EQ(parseLimits(changed).limits[9],
              (ChannelLimits{std::nullopt, std::nullopt, 40.0, std::nullopt}));
}

}  // namespace
}  // namespace tarvik
