// The archive's rules of one frame, many receptions, against real SQLite files.
#include "frame_archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <tuple>

#include "temp_folder.h"

namespace tarvik {
namespace {

using testing::TempFolder;

constexpr std::int64_t kT = 1'488'622'500;  // 2017-03-04 10:15:00 UTC

// Each name gives 40 identical bytes, so different names never share bytes, and frame.bytes[0]
// recovers the name.
std::vector<std::uint8_t> bytesOf(char name) {
    return std::vector<std::uint8_t>(40, static_cast<std::uint8_t>(name));
}

class FrameArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(archive.open(folder / "archive.sqlite", ArchiveAccess::ReadWrite));
    }

    // Each call is a batch of its own, so one add per reception. The counts it returns tell
    // whether the reception made a new frame or joined a known one.
    AddCounts addLive(char name, std::int64_t time, std::string_view station = "QS1GS") {
        ReceptionBatch batch;
        batch.source = ReceptionSource::Live;
        batch.add(bytesOf(name), time, station);
        AddCounts counts;
        EXPECT_TRUE(archive.add(batch, counts));
        return counts;
    }

    ArchiveSummary summary() {
        ArchiveSummary s;
        EXPECT_TRUE(archive.summary(s));
        return s;
    }

    // An empty station reads every station's frames.
    std::vector<ArchivedFrame> allFrames(std::string_view station = {}) {
        std::vector<ArchivedFrame> frames;
        EXPECT_TRUE(archive.readFrames(0, kT * 2, station, frames));
        return frames;
    }

    TempFolder folder;
    FrameArchive archive;
};

// One reception of a frame: its bytes (by name), time, and the file content
// it came from (none: received live), by a station.
struct Reception {
    char name;
    // An empty time means the reception is untimed and stays off the time axis.
    std::optional<std::int64_t> time;
    // An empty file digest means the reception was received live. Cases write it as a bare number,
    // such as {'a', kT, 1}.
    std::optional<std::uint64_t> fileDigest;
    const char* station = "QS1GS";
};

// Gives the frame and reception totals expected in the summary after all batches are added.
struct DedupeCase {
    const char* what;
    std::vector<std::vector<Reception>> batches;  // each added in one transaction
    std::uint64_t frames;
    std::uint64_t receptions;
};

class DedupeTest : public FrameArchiveTest, public ::testing::WithParamInterface<DedupeCase> {};

// A batch takes its file digest from its first reception, so each batch is either one file's
// content or live. Its source follows from whether that digest is set.
TEST_P(DedupeTest, KeepsOneFramePerBytesAndFiveMinutes) {
    for (const std::vector<Reception>& receptions : GetParam().batches) {
        ReceptionBatch batch;
        batch.fileDigest = receptions.front().fileDigest;
        batch.source = batch.fileDigest ? ReceptionSource::File : ReceptionSource::Live;
        for (const Reception& r : receptions) batch.add(bytesOf(r.name), r.time, r.station);
        AddCounts counts;
        ASSERT_TRUE(archive.add(batch, counts));
    }
    const ArchiveSummary s = summary();
    EXPECT_EQ(s.frames, GetParam().frames);
    EXPECT_EQ(s.receptions, GetParam().receptions);
}

// Same bytes up to 300 seconds apart join one frame: kT and kT+300 give 1 frame, while kT+301
// gives 2. Untimed bytes join only within the same file content. File content added again adds
// nothing. A live reception repeats only with the same bytes, second and station; another station
// or second adds a reception.
INSTANTIATE_TEST_SUITE_P(
    Table, DedupeTest,
    ::testing::Values(
        DedupeCase{"same bytes two minutes apart", {{{'a', kT, 1}}, {{'a', kT + 120, 2}}}, 1, 2},
        DedupeCase{
            "same bytes exactly five minutes apart", {{{'a', kT, 1}}, {{'a', kT + 300, 2}}}, 1, 2},
        DedupeCase{"same bytes five minutes and a second apart",
                   {{{'a', kT, 1}}, {{'a', kT + 301, 2}}},
                   2,
                   2},
        DedupeCase{"same bytes hours apart", {{{'a', kT, 1}}, {{'a', kT + 3 * 3600, 2}}}, 2, 2},
        DedupeCase{"same bytes twice in one file", {{{'a', kT, 1}, {'a', kT + 10, 1}}}, 1, 2},
        DedupeCase{"other bytes at the same time", {{{'a', kT, 1}}, {{'b', kT, 2}}}, 2, 2},
        DedupeCase{"untimed, same file content twice", {{{'a', {}, 7}}, {{'a', {}, 7}}}, 1, 1},
        DedupeCase{"untimed, same bytes from another file", {{{'a', {}, 7}}, {{'a', {}, 8}}}, 2, 2},
        DedupeCase{"untimed and timed bytes are apart", {{{'a', {}, 7}}, {{'a', kT, 8}}}, 2, 2},
        DedupeCase{"timed file content twice",
                   {{{'a', kT, 1}, {'b', kT, 1}}, {{'a', kT, 1}, {'b', kT, 1}}},
                   2,
                   2},
        // A recording decoded again gives the same live receptions: kept once.
        DedupeCase{"the same live receptions twice",
                   {{{'a', kT, {}}, {'b', kT + 5, {}}}, {{'a', kT, {}}, {'b', kT + 5, {}}}},
                   2,
                   2},
        DedupeCase{
            "the same live reception twice in one add", {{{'a', kT, {}}, {'a', kT, {}}}}, 1, 1},
        DedupeCase{"live, a second later", {{{'a', kT, {}}}, {{'a', kT + 1, {}}}}, 1, 2},
        DedupeCase{"live, by another station at the same second",
                   {{{'a', kT, {}}}, {{'a', kT, {}, "QS2GS"}}},
                   1,
                   2},
        DedupeCase{
            "live and from a file at the same second", {{{'a', kT, {}}}, {{'a', kT, 1}}}, 1, 2},
        DedupeCase{"untimed live receptions are apart", {{{'a', {}, {}}}, {{'a', {}, {}}}}, 2, 2}),
    [](const ::testing::TestParamInfo<DedupeCase>& param) {
        // Test names allow only letters and digits, so other characters become underscores, for
        // example "same bytes two minutes apart" becomes "same_bytes_two_minutes_apart". The cast
        // to unsigned char keeps isalnum defined for bytes above 127.
        std::string name;
        for (const char* c = param.param.what; *c != 0; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(FrameArchiveTest, AnEarlierReceptionMovesTheFramesTimeAndOrder) {
    addLive('a', kT + 200, "LATE");
    addLive('b', kT + 100);
    // This reception is 200 seconds before the kept one, within five minutes, so it joins 'a' as
    // known. The frame's first time and station move to kT and EARLY, which puts it ahead of 'b'
    // at kT + 100.
    const AddCounts counts = addLive('a', kT, "EARLY");
    EXPECT_EQ(counts.known, 1u);
    EXPECT_EQ(counts.added, 0u);

    const std::vector<ArchivedFrame> frames = allFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, bytesOf('a'));
    EXPECT_EQ(frames[0].firstTime, kT);
    EXPECT_EQ(frames[0].station, "EARLY");
    EXPECT_EQ(frames[0].receptions, 2u);
    EXPECT_EQ(frames[1].bytes, bytesOf('b'));
}

// Frames of one second keep the order they came in, across adds and after
// an earlier reception moves one into that second; times from 1901 to far
// ahead are kept, an older one refuses the whole add.
TEST_F(FrameArchiveTest, FramesOfOneSecondKeepTheirOrderAndTimesHaveBounds) {
    // 'c' is added first at kT+1. Its later reception at kT is one second earlier, so it joins 'c'
    // and moves it into kT's second.
    addLive('c', kT + 1);
    addLive('a', kT);
    addLive('b', kT);
    addLive('c', kT);  // moves 'c' into the second of 'a' and 'b', after them
    const std::int64_t first1901 = -2'147'483'648;  // 1901-12-13 20:45:52
    const std::int64_t year9999 = 253'402'300'799;  // 9999-12-31 23:59:59
    addLive('x', first1901);
    addLive('z', year9999);
    std::vector<std::pair<char, std::optional<std::int64_t>>> seen;
    // An empty filter walks the whole archive in time order. The callback returns true to go on.
    ASSERT_TRUE(archive.forEachFrame({}, [&seen](const ArchivedFrameView& frame) {
        seen.emplace_back(static_cast<char>(frame.bytes[0]), frame.firstTime);
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::pair<char, std::optional<std::int64_t>>>{
                        {'x', first1901}, {'a', kT}, {'b', kT}, {'c', kT}, {'z', year9999}}));

    // The 'p' time is one second before the earliest time kept. The add fails as a whole, so 'o'
    // is not kept either and the frame count stays at 5.
    ReceptionBatch old;
    old.add(bytesOf('o'), kT, "QS1GS");
    old.add(bytesOf('p'), first1901 - 1, "QS1GS");
    AddCounts counts;
    EXPECT_FALSE(archive.add(old, counts));
    EXPECT_EQ(summary().frames, 5u);
}

TEST_F(FrameArchiveTest, ReadsARangeOfTimeAndAStationsFrames) {
    // Two receptions of 'c' ten seconds apart make one frame whose first station is QS1GS.
    addLive('a', kT + 3600, "QS1GS");
    addLive('b', kT, "QS2AA");
    addLive('c', kT + 7200, "QS1GS");
    addLive('c', kT + 7210, "QS2AA");
    addLive('d', kT + 86400, "QS2AA");

    std::vector<ArchivedFrame> frames;
    // 'd' at exactly kT + 86400 is left out, so the range's end is excluded.
    ASSERT_TRUE(archive.readFrames(kT, kT + 86400, "", frames));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].bytes, bytesOf('b'));
    EXPECT_EQ(frames[1].bytes, bytesOf('a'));
    EXPECT_EQ(frames[2].bytes, bytesOf('c'));

    // 'c' is returned for QS2AA even though its first reception was QS1GS. So the station filter
    // matches any reception, not only the earliest.
    ASSERT_TRUE(archive.readFrames(kT, kT + 2 * 86400, "QS2AA", frames));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].bytes, bytesOf('b'));
    EXPECT_EQ(frames[1].bytes, bytesOf('c'));
    EXPECT_EQ(frames[2].bytes, bytesOf('d'));
}

// A read sees the archive as it stood when it began, stations included,
// while another program adds frames of a station new to it.
TEST_F(FrameArchiveTest, AReadSeesOneStateWhileAnotherProgramAdds) {
    // 'u' has no time, and the walk below lists it before the timed 'a'.
    ReceptionBatch untimed;
    untimed.add(bytesOf('u'), std::nullopt, "QS1GS");
    AddCounts counts;
    ASSERT_TRUE(archive.add(untimed, counts));
    addLive('a', kT, "QS1GS");

    FrameArchive reader;
    ASSERT_TRUE(reader.open(folder / "archive.sqlite", ArchiveAccess::Read));
    std::vector<std::pair<char, std::string>> seen;
    ASSERT_TRUE(reader.forEachFrame({}, [&](const ArchivedFrameView& frame) {
        // The first callback adds 'n' by a new station through the writing archive. The reader's
        // walk still sees only its two frames. The later readFrames on the same reader does see
        // 'n' and its station's name.
        if (seen.empty()) addLive('n', kT + 10, "QS9NEW");
        seen.emplace_back(static_cast<char>(frame.bytes[0]), std::string(frame.station));
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::pair<char, std::string>>{{'u', "QS1GS"}, {'a', "QS1GS"}}));

    std::vector<ArchivedFrame> frames;
    ASSERT_TRUE(reader.readFrames(kT, kT + 60, "", frames));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].station, "QS9NEW");
}

TEST_F(FrameArchiveTest, SummaryCountsFramesReceptionsDaysAndStations) {
    // An empty archive has zero frames and no first time.
    EXPECT_EQ(summary().frames, 0u);
    EXPECT_FALSE(summary().firstTime);
    addLive('a', kT, "QS1GS");
    addLive('a', kT + 60, "QS2AA");
    // An empty station name is not counted as a station. With the untimed 'c' this gives 3 frames,
    // 4 receptions, and stations QS1GS and QS2AA only. Days are 2 because kT and kT+86400+5 fall
    // on different UTC days and the untimed frame adds none.
    addLive('b', kT + 86400 + 5, "");
    ReceptionBatch untimed;
    untimed.fileDigest = 99;
    untimed.add(bytesOf('c'), std::nullopt, "QS1GS");
    AddCounts counts;
    ASSERT_TRUE(archive.add(untimed, counts));

    const ArchiveSummary s = summary();
    EXPECT_EQ(s.frames, 3u);
    EXPECT_EQ(s.receptions, 4u);
    EXPECT_EQ(s.days, 2u);
    EXPECT_EQ(s.stations, 2u);
    EXPECT_EQ(s.firstTime, kT);
    EXPECT_EQ(s.lastTime, kT + 86400 + 5);
}

TEST_F(FrameArchiveTest, DaysCountEachStationsFramesAndTheLastPassEndsAtAGap) {
    std::optional<ArchiveRange> pass;
    // The argument is the largest gap, in seconds, allowed inside one pass.
    ASSERT_TRUE(archive.lastPass(600, pass));
    EXPECT_FALSE(pass);  // nothing on the time axis yet

    addLive('a', kT, "QS1GS");
    addLive('a', kT + 30, "QS2AA");
    addLive('a', kT + 60, "QS1GS");  // heard again: still one frame of that day
    addLive('b', kT + 300, "QS1GS");
    // Time -1 falls on day -86400, so days are floored rather than truncated toward zero.
    addLive('z', -1, "QS1GS");  // 1969-12-31 23:59:59
    addLive('c', kT + 86400, "");
    // The next day's pass: frames 5 and 10 minutes apart, after a longer gap.
    addLive('d', kT + 86400 + 1200, "QS2AA");
    addLive('e', kT + 86400 + 1500, "QS2AA");
    addLive('f', kT + 86400 + 2100, "QS2AA");

    std::vector<ArchiveDay> days;
    ASSERT_TRUE(archive.days(days));
    const std::int64_t day = kT / 86400 * 86400;
    // Rows are ordered by day, then station, and each counts distinct frames heard by that station
    // that day. QS1GS on the first day has 'a' twice and 'b', giving 2. An empty station gets its
    // own row.
    const std::vector<std::tuple<std::int64_t, std::string, std::uint64_t>> expected = {
        {-86400, "QS1GS", 1},
        {day, "QS1GS", 2},
        {day, "QS2AA", 1},
        {day + 86400, "", 1},
        {day + 86400, "QS2AA", 3}};
    std::vector<std::tuple<std::int64_t, std::string, std::uint64_t>> got;
    for (const ArchiveDay& d : days) got.emplace_back(d.day, d.station, d.frames);
    EXPECT_EQ(got, expected);

    // The gaps before 'f' and 'e' are 600 and 300 seconds, while the gap before 'd' from 'c' is
    // 1200. With 600 allowed, the pass runs from 'd' to 'f'.
    ASSERT_TRUE(archive.lastPass(600, pass));
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->since, kT + 86400 + 1200);
    EXPECT_EQ(pass->until, kT + 86400 + 2100);
    // With 599 allowed, the 600-second gap ends the pass, leaving 'f' alone.
    ASSERT_TRUE(archive.lastPass(599, pass));
    EXPECT_EQ(pass->since, kT + 86400 + 2100);
}

TEST_F(FrameArchiveTest, ABackupIsAWholeArchiveThatReplacesItsTarget) {
    addLive('a', kT, "QS1GS");
    addLive('b', kT + 60, "QS2AA");
    const auto target = folder / "backup.sqlite";
    { std::ofstream(target) << "an older backup"; }
    ASSERT_TRUE(archive.backupTo(target));
    addLive('c', kT + 120);  // after the backup: not in it

    FrameArchive copy;
    ASSERT_TRUE(copy.open(target, ArchiveAccess::Read));
    ArchiveSummary s;
    ASSERT_TRUE(copy.summary(s));
    EXPECT_EQ(s.frames, 2u);
    EXPECT_EQ(s.stations, 2u);
    copy.close();
    // Only the archive and its backup (and SQLite's own files) in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        // rfind with position 0 checks for a ".backup" prefix on each file name.
        EXPECT_EQ(entry.path().filename().string().rfind(".backup", 0), std::string::npos)
            << entry.path();
    }

    // A target in a missing folder is refused, and the error text names the path.
    const ArchiveResult refused = archive.backupTo(folder / "no such folder" / "b.sqlite");
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error.find("no such folder"), std::string::npos) << refused.error;
}

TEST_F(FrameArchiveTest, KeepsWhatWasAddedAcrossOpenings) {
    addLive('a', kT);
    archive.close();
    ASSERT_TRUE(archive.open(folder / "archive.sqlite", ArchiveAccess::ReadWrite));
    // After reopening, a reception ten seconds later joins the frame added before closing.
    EXPECT_EQ(addLive('a', kT + 10).known, 1u);
    EXPECT_EQ(summary().frames, 1u);
}

TEST(FrameDigest, TellsBytesAndLengthsApart) {
    // Digests differ for 17 versus 18 zero bytes and for a change in the last byte, and are equal
    // for equal content.
    const std::vector<std::uint8_t> a(17, 0), b(18, 0);
    EXPECT_NE(byteDigest(a), byteDigest(b));
    std::vector<std::uint8_t> c = a;
    c[16] = 1;
    EXPECT_NE(byteDigest(a), byteDigest(c));
    EXPECT_EQ(byteDigest(c), byteDigest(std::vector<std::uint8_t>(c)));
}

}  // namespace
}  // namespace tarvik
