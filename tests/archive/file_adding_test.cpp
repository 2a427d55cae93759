// Adding captures through the program's readers: times, stations, and a file
// added twice adding nothing.
#include "file_adding.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "frame_builder.h"
#include "temp_folder.h"

namespace tarvik {
namespace {

using testing::append;
using testing::beaconWithCharge;
using testing::Bytes;
using testing::kissEncode;
using testing::kissTimestamp;
using testing::TempFolder;
using testing::writeFile;

constexpr std::int64_t kT = 1'488'622'500;  // 2017-03-04 10:15:00 UTC

class FileAddingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(archive.open(folder / "archive.sqlite", ArchiveAccess::ReadWrite));
    }
    std::vector<ArchivedFrame> allFrames() {
        std::vector<ArchivedFrame> frames;
        EXPECT_TRUE(archive.readFrames(0, kT * 2, "", frames));
        return frames;
    }
    TempFolder folder;
    FrameArchive archive;
};

// The capture has three timestamp marks, and frames take the time of the mark before them. The
// first mark names QS1GS, the second names none, and the third names QS2AA. The third mark is
// 2h45m after kT, so its frame is at kT + 9900. A mark that names no station falls back to the
// station passed in, not to the previous mark's station.
TEST_F(FileAddingTest, KeepsTheRecordingsTimesAndStationAndAddsNothingTheSecondTime) {
    Bytes capture;
    append(capture, kissTimestamp("2017-03-04 10:15:00 UTC;QS1GS"));
    append(capture, kissEncode(beaconWithCharge(1)));
    append(capture, kissEncode(beaconWithCharge(2)));
    append(capture, kissTimestamp("2017-03-04 10:16:00 UTC"));
    append(capture, kissEncode(beaconWithCharge(3)));
    append(capture, kissTimestamp("2017-03-04 13:00:00 UTC;QS2AA"));
    append(capture, kissEncode(beaconWithCharge(1)));
    const auto path = folder / "pass.kss";
    writeFile(path, capture);

    const FileAddResult first = addFileToArchive(archive, path, "GIVEN");
    ASSERT_TRUE(first) << first.error;
    // Beacon 1 at 10:15 and again at 13:00 is far more than five minutes apart. So it counts as
    // two frames, and all four frames read are added.
    EXPECT_EQ(first.counts.read, 4u);
    EXPECT_EQ(first.counts.added, 4u);
    const std::vector<ArchivedFrame> frames = allFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].firstTime, kT);
    EXPECT_EQ(frames[0].station, "QS1GS");
    EXPECT_EQ(frames[2].firstTime, kT + 60);
    EXPECT_EQ(frames[2].station, "GIVEN");  // the timestamp frame names no station
    EXPECT_EQ(frames[3].firstTime, kT + 2 * 3600 + 45 * 60);
    EXPECT_EQ(frames[3].station, "QS2AA");
    EXPECT_EQ(frames[3].bytes, beaconWithCharge(1));

    const auto copy = folder / "copy of pass.kss";
    // The copy has another name but the same content, so it is recognised by content. fileKnown is
    // set, all four receptions count as repeated rather than known, and the totals stay at 4
    // frames and 4 receptions.
    std::filesystem::copy_file(path, copy);
    const FileAddResult second = addFileToArchive(archive, copy, "GIVEN");
    ASSERT_TRUE(second) << second.error;
    EXPECT_TRUE(second.counts.fileKnown);
    EXPECT_EQ(second.counts.added, 0u);
    EXPECT_EQ(second.counts.known, 0u);  // no new reception: all were kept before
    EXPECT_EQ(second.counts.repeated, 4u);
    ArchiveSummary summary;
    ASSERT_TRUE(archive.summary(summary));
    EXPECT_EQ(summary.frames, 4u);
    EXPECT_EQ(summary.receptions, 4u);
}

// With no timestamp mark the frames have no time. readFrames returns none of them, yet the summary
// still counts both frames, the one given station, and no first time.
TEST_F(FileAddingTest, ACaptureWithoutTimesIsKeptOffTheTimeAxisWithTheGivenStation) {
    Bytes capture;
    append(capture, kissEncode(beaconWithCharge(1)));
    append(capture, kissEncode(beaconWithCharge(2)));
    const auto path = folder / "untimed.kss";
    writeFile(path, capture);
    ASSERT_TRUE(addFileToArchive(archive, path, "QS1GS"));
    EXPECT_TRUE(allFrames().empty());
    ArchiveSummary summary;
    ASSERT_TRUE(archive.summary(summary));
    EXPECT_EQ(summary.frames, 2u);
    EXPECT_EQ(summary.stations, 1u);
    EXPECT_FALSE(summary.firstTime);

    // The same frames in another capture are other frames.
    append(capture, kissEncode(beaconWithCharge(3)));
    // The rewritten file has three frames, so its content differs from the first. Untimed frames
    // from it are new frames even when their bytes match, which gives added 3.
    writeFile(path, capture);
    const FileAddResult other = addFileToArchive(archive, path, "QS1GS");
    EXPECT_EQ(other.counts.added, 3u);
}

TEST_F(FileAddingTest, AFileThatCannotBeReadAddsNothingAndSaysWhy) {
    // A missing path fails with the system's error text in result.error and leaves the archive
    // empty.
    const FileAddResult result = addFileToArchive(archive, folder / "missing.kss", "QS1GS");
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("No such file or directory"), std::string::npos) << result.error;
    ArchiveSummary summary;
    ASSERT_TRUE(archive.summary(summary));
    EXPECT_EQ(summary.frames, 0u);
}

// Each of read, added and known gets a comma every three digits. A default AddCounts prints as
// zeros.
TEST(AddCountsText, GroupsThousands) {
    AddCounts counts;
    counts.read = 12'400;
    counts.added = 9'870;
    counts.known = 2'530;
    EXPECT_EQ(addCountsText(counts),
              "12,400 frames read: 9,870 new, 2,530 receptions of frames already kept");
    EXPECT_EQ(addCountsText({}), "0 frames read: 0 new, 0 receptions of frames already kept");
}

TEST_F(FileAddingTest, FrameFilesAreKeptAsDownloadsAndCapturesAsFiles) {
    Bytes capture;
    append(capture, kissTimestamp("2017-03-04 10:15:00 UTC;QS1GS"));
    append(capture, kissEncode(beaconWithCharge(1)));
    writeFile(folder / "pass.kss", capture);
    // A frame file line holds a date-time, a bar, then each frame byte as two uppercase hex
    // digits. For example, 0x3C gives kHex[3] and kHex[12], which is "3C".
    std::string line = "2017-03-04 10:15:30|";
    for (std::uint8_t b : beaconWithCharge(2)) {
        constexpr char kHex[] = "0123456789ABCDEF";
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    line += "\n";
    writeFile(folder / "frames.txt", Bytes(line.begin(), line.end()));
    ASSERT_TRUE(addFileToArchive(archive, folder / "pass.kss", ""));
    ASSERT_TRUE(addFileToArchive(archive, folder / "frames.txt", ""));
    // Closing first lets the raw SQLite connection read the committed receptions table directly.
    archive.close();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "archive.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT source FROM receptions ORDER BY time", -1, &read, nullptr),
        SQLITE_OK);
    std::vector<int> sources;
    while (sqlite3_step(read) == SQLITE_ROW) sources.push_back(sqlite3_column_int(read, 0));
    sqlite3_finalize(read);
    sqlite3_close(db);
    // Ordered by time, the capture's reception at 10:15:00 comes before the frame file's at
    // 10:15:30. So the sources read File, then Download.
    EXPECT_EQ(sources, (std::vector<int>{static_cast<int>(ReceptionSource::File),
                                         static_cast<int>(ReceptionSource::Download)}));
}

}  // namespace
}  // namespace tarvik
