// Frames received live go into the archive in batches on a thread of their
// own: every frame with its station, nothing lost while another program
// holds the archive, a refused archive said once.
#include "live_archiving.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "frame_archive.h"
#include "frame_builder.h"
#include "temp_folder.h"
#include "time_text.h"

namespace tarvik {
namespace {

using testing::TempFolder;

// The archive's frames: bytes, first time and station of the earliest reception.
struct Kept {
    std::vector<std::uint8_t> bytes;
    std::optional<std::int64_t> time;
    std::string station;
    bool operator==(const Kept&) const = default;
};

std::vector<Kept> keptIn(const std::filesystem::path& path) {
    FrameArchive archive;
    EXPECT_TRUE(archive.open(path, ArchiveAccess::Read));
    std::vector<Kept> kept;
    EXPECT_TRUE(archive.forEachFrame({}, [&](const ArchivedFrameView& frame) {
        kept.push_back({{frame.bytes.begin(), frame.bytes.end()},
                        frame.firstTime,
                        std::string(frame.station)});
        return true;
    }));
    return kept;
}

// A pass of `n` ADCS packets a second apart, each a different frame.
std::vector<Kept> pass(int n, const std::string& station) {
    const std::int64_t start = *utcSecondsOfDateTime("2026-12-13 10:00:00");
    std::vector<Kept> frames;
    for (int i = 0; i < n; ++i) {
        ChannelValues values{};
        values[86] = 1000 + i;
        frames.push_back({testing::packetFrame(RecordGroup::Adcs, values), start + i, station});
    }
    return frames;
}

void handOver(LiveArchiving& archiving, const std::vector<Kept>& frames) {
    for (const Kept& frame : frames)
        archiving.frameReceived(frame.bytes, utcTimestampText(*frame.time));
}

TEST(LiveArchiving, EveryFrameHandedOverIsKeptWithItsStationInBatches) {
    TempFolder folder;
    const auto path = folder / "archive.sqlite";
    // More frames than one batch takes: several adds, and the rest at the end.
    const std::vector<Kept> frames = pass(1000, "QS1GS");
    {
        LiveArchivingLimits limits;
        limits.flushFrames = 64;
        LiveArchiving archiving(path, "QS1GS", {}, limits);
        handOver(archiving, frames);
        archiving.finish();
        EXPECT_EQ(archiving.takeReports(), std::vector<std::string>{});
        const LiveArchivingCounts counts = archiving.counts();
        EXPECT_EQ(counts.received, 1000u);
        EXPECT_EQ(counts.added, 1000u);
        EXPECT_EQ(counts.lost, 0u);
    }
    EXPECT_EQ(keptIn(path), frames);

    // The same frames heard again, minutes later: receptions of frames kept.
    LiveArchiving again(path, "QS2AA");
    handOver(again, std::vector<Kept>(frames.begin(), frames.begin() + 10));
    again.finish();
    EXPECT_EQ(again.counts().known, 10u);
    EXPECT_EQ(again.counts().added, 0u);
}

// Another program adding a large file holds the archive: the live frames
// wait for it and are added after, none lost, nothing said.
TEST(LiveArchiving, AnArchiveHeldByAnotherProgramDelaysTheAddsAndLosesNothing) {
    TempFolder folder;
    const auto path = folder / "archive.sqlite";
    {
        FrameArchive made;
        ASSERT_TRUE(made.open(path, ArchiveAccess::ReadWrite));
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    const std::vector<Kept> frames = pass(500, "QS1GS");
    LiveArchivingLimits limits;
    limits.flushFrames = 50;
    LiveArchiving archiving(path, "QS1GS", {}, limits);
    handOver(archiving, frames);  // returns at once, whatever the adds do
    EXPECT_EQ(archiving.counts().received, 500u);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    archiving.finish();
    EXPECT_EQ(archiving.takeReports(), std::vector<std::string>{});
    EXPECT_EQ(archiving.counts().added, 500u);
    EXPECT_EQ(keptIn(path), frames);
}

// A file that is no archive: said once, frames counted as lost, the file
// left as it was; handing frames over goes on working.
TEST(LiveArchiving, AnArchiveThatCannotBeAddedToIsSaidOnceAndLeftAlone) {
    TempFolder folder;
    const auto path = folder / "notes.txt";
    const std::string notes(5000, 'n');
    testing::writeFile(path, notes);
    int ready = 0;
    LiveArchiving archiving(path, "QS1GS", [&ready] { ++ready; });
    handOver(archiving, pass(20, "QS1GS"));
    archiving.finish();
    const std::vector<std::string> reports = archiving.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("not a TARVIK-2 archive"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("frames received live are not archived"), std::string::npos);
    EXPECT_EQ(ready, 2);  // for the report, and as the thread ended
    EXPECT_EQ(archiving.counts().lost, 20u);
    const std::vector<char> after = testing::fileBytes(path);
    EXPECT_EQ(std::string(after.begin(), after.end()), notes);
}

}  // namespace
}  // namespace tarvik
