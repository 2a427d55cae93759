// Reading the archive gives what reading a capture of the same frames gives,
// in time order, for a range and a station.
#include "archive_reading.h"

#include <gtest/gtest.h>

#include "file_adding.h"
#include "frame_builder.h"
#include "kiss_reader.h"
#include "temp_folder.h"
#include "time_text.h"

namespace tarvik {
namespace {

using testing::TempFolder;

// Remembers every satellite frame with its timestamp and the stations named.
struct Seen : ReadListener {
    // Each frame with the timestamp text it came with. stations keeps every name in call order,
    // repeats included.
    std::vector<std::pair<std::vector<std::uint8_t>, std::string>> frames;
    std::vector<std::string> stations;
    void stationNamed(std::string_view station) override { stations.emplace_back(station); }
    // The trailing flag is ignored.
    void satelliteFrame(std::span<const std::uint8_t> frame, std::string_view timestamp,
                        bool) override {
        frames.emplace_back(std::vector<std::uint8_t>(frame.begin(), frame.end()),
                            std::string(timestamp));
    }
    bool watchesFrames() const override { return true; }
};

TEST(ArchiveTime, DatesAndTimesAsRangeEnds) {
    // A date alone is midnight as a range start and 23:59:59 as an end (86399 = 24·3600 − 1). A
    // full time gives that second as an end too: 10·3600 + 15·60 = 36900.
    const std::int64_t midnight = *utcSecondsOfDateTime("2026-12-13 00:00:00");
    EXPECT_EQ(archiveTimeOf("2026-12-13", false), midnight);
    EXPECT_EQ(archiveTimeOf("2026-12-13", true), midnight + 86399);
    EXPECT_EQ(archiveTimeOf("2026-12-13 10:15:00", true), midnight + 36900);
    // The bad inputs are empty, month 13, a T separator, missing seconds and not a date at all.
    for (const char* bad : {"", "2026-13-01", "2026-12-13T10:15:00", "2026-12-13 10:15", "x"}) {
        EXPECT_FALSE(archiveTimeOf(bad, false)) << bad;
    }
}

TEST(ArchiveReading, GivesTheFramesInTimeOrderAsACaptureOfThemWould) {
    TempFolder folder;
    FrameArchive archive;
    ASSERT_TRUE(archive.open(folder.path() / "a.sqlite", ArchiveAccess::ReadWrite));
    const std::int64_t t = *utcSecondsOfDateTime("2026-12-13 10:00:00");
    const auto beacon1 = testing::beaconWithCharge(1);
    const auto beacon2 = testing::beaconWithCharge(2);
    const auto beacon3 = testing::beaconWithCharge(3);
    // Added out of time order, by two stations, one frame heard by both, one
    // frame without a time.
    ReceptionBatch first;
    // The first batch is deliberately out of time order, and beacon3 has no time.
    first.add(beacon2, t + 60, "QS2AA");
    first.add(beacon1, t, "QS2AA");
    first.add(beacon3, std::nullopt, "QS2AA");
    AddCounts counts;
    ASSERT_TRUE(archive.add(first, counts));
    ReceptionBatch second;
    second.source = ReceptionSource::Live;
    // QS1BB hears beacon2 one second after QS2AA, so it joins that frame and "whole" shows beacon2
    // once. Beacon1 two hours later becomes a second frame, so "whole" shows beacon1 twice.
    second.add(beacon2, t + 61, "QS1BB");
    second.add(beacon1, t + 7200, "QS1BB");
    ASSERT_TRUE(archive.add(second, counts));

    struct Case {
        const char* name;
        ArchiveRange range;
        std::vector<std::pair<std::vector<std::uint8_t>, std::string>> expected;
    };
    const std::string at0 = utcTimestampText(t), at60 = utcTimestampText(t + 60),
                      at7200 = utcTimestampText(t + 7200);
    // A default range takes everything. firstHour runs from t to t+3599 inclusive. lastSecond has
    // equal ends, which proves both ends count.
    ArchiveRange whole, firstHour, stationB, lastSecond;
    firstHour.since = t;
    firstHour.until = t + 3599;
    stationB.station = "QS1BB";
    lastSecond.since = t + 7200;
    lastSecond.until = t + 7200;
    const std::vector<Case> cases = {
        {"whole", whole, {{beacon3, ""}, {beacon1, at0}, {beacon2, at60}, {beacon1, at7200}}},
        {"first hour", firstHour, {{beacon1, at0}, {beacon2, at60}}},
        {"one station", stationB, {{beacon2, at60}, {beacon1, at7200}}},
        {"both ends included", lastSecond, {{beacon1, at7200}}},
    };
    for (const Case& c : cases) {
        RecordStore store;
        Seen seen;
        std::uint64_t frames = 0;
        // One call fills the store, the listener and the frame count, which must all agree.
        const ReadResult read = readArchive(archive, c.range, store, seen, &frames);
        EXPECT_TRUE(read.opened) << c.name << ": " << read.reason;
        EXPECT_EQ(seen.frames, c.expected) << c.name;
        EXPECT_EQ(frames, c.expected.size()) << c.name;
        EXPECT_EQ(store.count(RecordGroup::Beacon), c.expected.size()) << c.name;
    }
    // The earliest reception names the station.
    RecordStore store;
    Seen seen;
    readArchive(archive, whole, store, seen);
    // beacon2's frame is named by QS2AA, whose reception is a second earlier than QS1BB's.
    EXPECT_EQ(seen.stations, (std::vector<std::string>{"QS2AA", "QS2AA", "QS1BB"}));
}

TEST(ArchiveReading, AnAddedCaptureReadsBackToTheSameRecords) {
    // Frames of each kind and a bulletin, further apart than one frame's
    // receptions may be: the archive keeps each and gives them back in the
    // capture's order.
    TempFolder folder;
    testing::Bytes capture;
    const std::int64_t t = *utcSecondsOfDateTime("2026-12-13 10:00:00");
    for (int n = 0; n < 30; ++n) {
        // Each packet is preceded by a timestamp frame carrying its time and station, 400 seconds
        // apart.
        testing::append(capture, testing::kissTimestamp(utcTimestampText(t + 400 * n) + ";QS1GS"));
        // The group cycles through the first three RecordGroup values. Frame 17 is a bulletin
        // instead.
        const RecordGroup group = static_cast<RecordGroup>(n % 3);
        ChannelValues values{};
        values[0] = n;
        testing::append(capture,
                        testing::kissEncode(n == 17 ? testing::bulletinFrame("QST 17")
                                                    : testing::packetFrame(group, values)));
    }
    const auto path = folder.path() / "pass.kss";
    testing::writeFile(path, capture);
    RecordStore fromFile;
    ReadListener quiet;
    // The capture is read directly to give the records the archive must reproduce.
    ASSERT_TRUE(readKissFile(path, fromFile, quiet).opened);

    FrameArchive archive;
    ASSERT_TRUE(archive.open(folder.path() / "a.sqlite", ArchiveAccess::ReadWrite));
    // The capture is added under a station of its own. Its timestamp frames name QS1GS.
    ASSERT_TRUE(addFileToArchive(archive, path, "QS9XX"));
    RecordStore fromArchive;
    ASSERT_TRUE(readArchive(archive, {}, fromArchive, quiet).opened);
    for (RecordGroup group : {RecordGroup::Beacon, RecordGroup::Mem, RecordGroup::Adcs}) {
        ASSERT_EQ(fromArchive.count(group), fromFile.count(group));
        // Records are numbered from 1, and each must match in both timestamp and bytes.
        for (std::size_t n = 1; n <= fromFile.count(group); ++n) {
            EXPECT_EQ(fromArchive.timestampAt(group, n), fromFile.timestampAt(group, n));
            EXPECT_EQ(fromArchive.hexDumpAt(group, n), fromFile.hexDumpAt(group, n));
        }
    }
    EXPECT_EQ(fromArchive.bulletins(), fromFile.bulletins());
}

}  // namespace
}  // namespace tarvik
