// What operators met at scale and with odd input: many frames in one second,
// receptions added in any order, a file added for another station, a damaged
// page found before anything is written over it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "file_adding.h"
#include "frame_archive.h"
#include "archive_damage.h"
#include "frame_builder.h"
#include "temp_folder.h"

namespace tarvik {
namespace {

using testing::append;
using testing::beaconWithCharge;
using testing::damageFramesPage;
using testing::Bytes;
using testing::fileBytes;
using testing::kissEncode;
using testing::TempFolder;
using testing::writeFile;

constexpr std::int64_t kT = 1'488'622'500;  // 2017-03-04 10:15:00 UTC

std::vector<std::uint8_t> numbered(std::uint32_t n) {
    std::vector<std::uint8_t> bytes(24, 0x5A);
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = (n >> (8 * i)) & 0xFF;
    return bytes;
}

class ArchiveFaults : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(archive.open(path, ArchiveAccess::ReadWrite)); }

    // Frame times and receptions, in time order.
    std::vector<std::pair<std::optional<std::int64_t>, std::uint64_t>> frames(
        std::string_view station = {}) {
        std::vector<ArchivedFrame> read;
        EXPECT_TRUE(archive.readFrames(0, kT * 2, station, read));
        std::vector<std::pair<std::optional<std::int64_t>, std::uint64_t>> seen;
        for (const ArchivedFrame& frame : read)
            seen.emplace_back(frame.firstTime, frame.receptions);
        return seen;
    }

    TempFolder folder;
    std::filesystem::path path = folder / "archive.sqlite";
    FrameArchive archive;
};

TEST_F(ArchiveFaults, EveryFrameOfAFullSecondKeepsItsSecond) {
    // A frame already kept in the next second: the numbers of a full second
    // once ran into it and the whole add was refused.
    ReceptionBatch next;
    next.add(numbered(999'999), kT + 1, "QS1GS");
    AddCounts counts;
    ASSERT_TRUE(archive.add(next, counts));

    constexpr std::uint32_t kFrames = 17'000;
    ReceptionBatch crowded;
    for (std::uint32_t n = 0; n < kFrames; ++n) crowded.add(numbered(n), kT, "QS1GS");
    const ArchiveResult added = archive.add(crowded, counts);
    ASSERT_TRUE(added) << added.error;
    EXPECT_EQ(counts.added, kFrames);

    std::map<std::int64_t, std::uint64_t> perSecond;
    ASSERT_TRUE(archive.forEachFrame({}, [&perSecond](const ArchivedFrameView& frame) {
        ++perSecond[frame.firstTime.value_or(-1)];
        return true;
    }));
    EXPECT_EQ(perSecond, (std::map<std::int64_t, std::uint64_t>{{kT, kFrames}, {kT + 1, 1}}));
}

TEST_F(ArchiveFaults, TheFramesOfTheSameBytesDoNotDependOnTheOrderOfAdds) {
    // Receptions at 12:00, 12:04, 12:08 and 12:11:40: in time order they
    // make a frame of 12:00 and 12:04 and one of 12:08 and 12:11:40,
    // whichever comes first (12:00 last takes 12:04 from a frame that then
    // begins at 12:08 and takes 12:11:40 in turn).
    constexpr std::int64_t kNoon = 1'488'628'800;  // 2017-03-04 12:00:00 UTC
    const std::vector<std::int64_t> times = {kNoon + 240, kNoon + 480, kNoon, kNoon + 700};
    const std::vector<std::pair<std::optional<std::int64_t>, std::uint64_t>> expected = {
        {kNoon, 2}, {kNoon + 480, 2}};
    std::vector<std::size_t> order(times.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    int tried = 0;
    do {
        TempFolder each;
        FrameArchive fresh;
        ASSERT_TRUE(fresh.open(each / "archive.sqlite", ArchiveAccess::ReadWrite));
        AddCounts counts;
        std::uint64_t added = 0;
        for (const std::size_t i : order) {
            ReceptionBatch one;
            one.add(numbered(7), times[i], i % 2 == 0 ? "QS1GS" : "QS2AA");
            ASSERT_TRUE(fresh.add(one, counts));
            added += counts.added;
        }
        std::vector<ArchivedFrame> read;
        ASSERT_TRUE(fresh.readFrames(0, kT * 2, "", read));
        std::vector<std::pair<std::optional<std::int64_t>, std::uint64_t>> seen;
        for (const ArchivedFrame& frame : read)
            seen.emplace_back(frame.firstTime, frame.receptions);
        EXPECT_EQ(seen, expected) << "order starting " << order[0] << order[1] << order[2];
        EXPECT_EQ(added, expected.size());  // what the adds said they made
        ArchiveSummary summary;
        ASSERT_TRUE(fresh.summary(summary));
        EXPECT_EQ(summary.frames, expected.size());
        EXPECT_EQ(summary.receptions, times.size());
        EXPECT_EQ(summary.days, 1u);
        // Each frame's station is that of its earliest reception.
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].station, "QS1GS");
        EXPECT_EQ(read[1].station, "QS2AA");
        ++tried;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(tried, 24);
}

TEST_F(ArchiveFaults, TheSameFileForAnotherStationAddsThatStationsReceptions) {
    // A capture without timestamps: its frames have no time.
    Bytes capture;
    for (int n = 0; n < 50; ++n) append(capture, kissEncode(beaconWithCharge(n)));
    const auto file = folder / "untimed.kss";
    writeFile(file, capture);

    const FileAddResult first = addFileToArchive(archive, file, "QS1AA");
    ASSERT_TRUE(first) << first.error;
    EXPECT_EQ(addCountsText(first.counts),
              "50 frames read: 50 new, 0 receptions of frames already kept");
    const FileAddResult other = addFileToArchive(archive, file, "QS2BB");
    ASSERT_TRUE(other) << other.error;
    EXPECT_EQ(addCountsText(other.counts),
              "50 frames read: 0 new, 50 receptions of frames already kept");
    const FileAddResult again = addFileToArchive(archive, file, "QS2BB");
    ASSERT_TRUE(again) << again.error;
    EXPECT_EQ(addCountsText(again.counts),
              "50 frames read: 0 new, 0 receptions of frames already kept, 50 already in the "
              "archive");

    ArchiveSummary summary;
    ASSERT_TRUE(archive.summary(summary));
    EXPECT_EQ(summary.frames, 50u);
    EXPECT_EQ(summary.receptions, 100u);
    std::uint64_t heard = 0;
    ArchiveRange range;
    range.station = "QS2BB";
    ASSERT_TRUE(archive.forEachFrame(range, [&heard](const ArchivedFrameView&) {
        ++heard;
        return true;
    }));
    EXPECT_EQ(heard, 50u);
}

TEST_F(ArchiveFaults, ADamagedPageIsFoundBeforeAnythingIsAdded) {
    ReceptionBatch batch;
    for (std::uint32_t n = 0; n < 20; ++n) batch.add(numbered(n), kT + n, "QS1GS");
    AddCounts counts;
    ASSERT_TRUE(archive.add(batch, counts));
    archive.close();
    damageFramesPage(path);
    const std::vector<char> damaged = fileBytes(path);

    const ArchiveResult opened = archive.open(path, ArchiveAccess::ReadWrite);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.error.find("damaged"), std::string::npos) << opened.error;
    EXPECT_EQ(fileBytes(path), damaged);

    // Read only, it opens (what can be read may be copied out); the check says it.
    ASSERT_TRUE(archive.open(path, ArchiveAccess::Read));
    const ArchiveResult checked = archive.check();
    EXPECT_FALSE(checked);
    EXPECT_NE(checked.error.find("out of order"), std::string::npos) << checked.error;
}

}  // namespace
}  // namespace tarvik
