/*
 * Tests readServerLogFile, which reads a text log of timestamped frame lines into a RecordStore
 * and reports each line, beacon and yield to a listener. The fixture gives every test its own
 * temporary folder named after the test and writes files there with write. readOutcome flattens
 * all that a read leaves in a store and listener, so two reads can be compared whole. fileState
 * and folder snapshot a file and its folder, so a test can show that a read changed nothing on
 * disk. The cases cover line-end detection, read chunk boundaries, which lines are accepted,
 * signed values, bulletins, bad digits, huge lines and files that cannot be opened.
 */
#include "server_log_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "frame_builder.h"
#include "recording_listener.h"
#include "sample_capture.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

class ServerLogReader : public ::testing::Test {
protected:
    // The folder is removed before it is created, so files left by an earlier run of the same test
    // cannot leak into this one.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarvik_log_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // Owner rights are added back to the folder before removal, and both calls report through
        // ec, so TearDown never throws.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Only the opened flag is returned; records and listener events pile up in store_ and
    // listener_ across calls within one test.
    bool readLog(const fs::path& path) { return readServerLogFile(path, store_, listener_).opened; }

    fs::path dir_;
    RecordStore store_;
    testing::RecordingListener listener_;
};

// Builds one log line holding a beacon whose channel 5 is the given charge and whose other
// channels are zero.
std::string beaconLine(const char* time, double charge) {
    ChannelValues v{};
    v[5] = charge;
    return testing::serverLogLine(time, testing::packetFrame(RecordGroup::Beacon, v));
}

// Everything a read leaves behind, to compare two reads.
struct ReadOutcome {
    std::vector<std::string> records;  // group, timestamp, hex dump and values of every record
    std::string bulletins;
    std::size_t bulletinCount = 0;
    std::string currentTimestamp;
    std::vector<std::string> dumpLines;
    std::vector<std::size_t> beaconCounts;
    int yields = 0;
    bool operator==(const ReadOutcome&) const = default;
};

// A fresh store and listener on each call keep two reads apart, so equal outcomes mean the two
// files read the same. Records are taken group by group in kAllGroups order, with 1-based indices.
ReadOutcome readOutcome(const fs::path& path) {
    RecordStore store;
    testing::RecordingListener listener;
    EXPECT_TRUE(readServerLogFile(path, store, listener).opened) << path;
    ReadOutcome out;
    for (RecordGroup g : kAllGroups) {
        for (std::size_t n = 1; n <= store.count(g); ++n) {
            const TelemetryRecord r = store.recordAt(g, n);
            // Each record is flattened to group number, timestamp, hex dump and every value,
            // joined by '|'.
            std::string text = std::to_string(static_cast<int>(g)) + "|" + r.timestamp + "|" + r.hexDump;
            for (double v : r.values) text += "|" + std::to_string(v);
            out.records.push_back(text);
        }
    }
    out.bulletins = store.bulletins();
    out.bulletinCount = store.bulletinCount();
    out.currentTimestamp = store.currentTimestamp();
    out.dumpLines = listener.dumpLines;
    out.beaconCounts = listener.beaconCounts;
    out.yields = listener.yields;
    return out;
}

// Puts a CR before every LF, even one that already follows a CR: "a\r\nb\n" becomes
// "a\r\r\nb\r\n".
std::string everyLfAsCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The inode shows the file was not replaced, and the link count shows the hard link still points
// at it; content, time, mode and owner must also match.
struct FileState {
    std::string bytes;
    fs::file_time_type mtime;
    ino_t inode;
    mode_t mode;
    uid_t owner;
    nlink_t links;
    bool operator==(const FileState&) const = default;
};

FileState fileState(const fs::path& path) {
    struct stat st {};
    // EXPECT rather than ASSERT, so a failed stat is reported and the snapshot still returns.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return {s.str(), fs::last_write_time(path), st.st_ino, st.st_mode, st.st_uid, st.st_nlink};
}

std::vector<fs::path> folder(const fs::path& dir) {
    std::vector<fs::path> names;
    // Only names are kept, sorted, because directory_iterator gives no fixed order.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A log with bare LF line ends reads as it would after turning every LF into
// CR LF; one CR LF pair anywhere means the line ends are taken as they are.
// Either way the file, its link and its folder stay exactly as they were.
TEST_F(ServerLogReader, LineEndsAreReadInMemoryAndTheFileStaysAsItIs) {
    const std::string b1 = beaconLine("2017-03-04 10:15:00", 1);
    const std::string b2 = beaconLine("2017-03-04 10:16:00", 2);
    const std::string bulletin = testing::serverLogLine("2017-03-04 10:17:00", testing::bulletinFrame("hello"));
    const testing::Bytes capture = testing::syntheticCapture({.frames = 40});
    const struct {
        const char* name;
        std::string text;
        bool hasCrLf;
        std::size_t lines;  // counted by hand
        std::size_t beacons;
    } cases[] = {
        {"LF only", b1 + "\n" + bulletin + "\n" + b2 + "\n" + "\xB5 tail\n", false, 4, 2},
        {"LF only, no final line end", b1 + "\n" + b2, false, 2, 2},
        {"LF only, blank lines", "\n\n" + b1 + "\n\n", false, 4, 1},
        {"LF then CR", b1 + "\n\r" + b2 + "\n", false, 3, 2},
        {"CR LF", b1 + "\r\n" + b2 + "\r\n", true, 2, 2},
        {"mixed: one CR LF pair", b1 + "\n" + b2 + "\r\n", true, 1, 1},
        {"mixed: the pair last", b1 + "\n" + b2 + "\n\r\n", true, 1, 1},
        {"lone CRs", b1 + "\r" + b2 + "\r", false, 2, 2},
        {"lone CRs and a LF", b1 + "\r" + b2 + "\n", false, 2, 2},
        {"empty", "", false, 1, 0},
        {"no line end", b1, false, 1, 1},
        {"a KISS capture", std::string(capture.begin(), capture.end()), false, 0, 0},
    };
    // Each case rebuilds the folder from scratch, so links and the reference file from the
    // previous case are gone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "as-read");
        const fs::path log = write("station.log", c.text);
        // A known mode that is not all-rights, so fileState shows the read left the permissions
        // alone.
        fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // A relative target, so read_symlink below must return exactly "station.log".
        fs::create_symlink("station.log", dir_ / "link.log");
        // The hard link brings the link count to two and shares the inode that fileState compares.
        fs::create_hard_link(log, dir_ / "hard.log");
        // The reference file holds the text as the reader should see it: unchanged when it already
        // has a CR LF pair, else with every LF turned into CR LF.
        std::ofstream(dir_ / "as-read" / "repaired.log", std::ios::binary)
            << (c.hasCrLf ? c.text : everyLfAsCrLf(c.text));
        // Dating the file a day back means any write during the read would show as a different
        // time.
        fs::last_write_time(log, fs::file_time_type::clock::now() - std::chrono::hours(24));
        const FileState before = fileState(log);
        const std::vector<fs::path> namesBefore = folder(dir_);

        // The original and the path through the symlink must both read exactly like the reference.
        const ReadOutcome expected = readOutcome(dir_ / "as-read" / "repaired.log");
        EXPECT_EQ(readOutcome(log), expected);
        EXPECT_EQ(readOutcome(dir_ / "link.log"), expected);
        // A count of zero marks the KISS capture, whose line and beacon counts are not given by
        // hand.
        if (c.lines > 0) {
            EXPECT_EQ(expected.dumpLines.size(), c.lines);
            EXPECT_EQ(expected.beaconCounts.size(), c.beacons);
        }

        EXPECT_EQ(fileState(log), before);
        EXPECT_TRUE(fs::is_symlink(dir_ / "link.log"));
        EXPECT_EQ(fs::read_symlink(dir_ / "link.log"), "station.log");
        EXPECT_EQ(folder(dir_), namesBefore);
    }
}

TEST_F(ServerLogReader, BareLineFeedsReadAsLinesWithTheirTimestamps) {
    const std::string text = beaconLine("2017-03-04 10:15:00", 1) + "\n" +
                             beaconLine("2017-03-04 10:16:00", 2) + "\n" + "\xB5 tail\n";
    // The log has only bare LFs, so each LF ends a line: two beacons and a last line of text,
    // three lines in all.
    ASSERT_TRUE(readLog(write("a71523.log", text)));
    ASSERT_EQ(store_.count(RecordGroup::Beacon), 2u);
    EXPECT_EQ(store_.timestampAt(RecordGroup::Beacon, 1), "2017-03-04 10:15:00 UTC");
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 2, 5), 2);
    // Records read from a log carry no hex dump.
    EXPECT_EQ(store_.hexDumpAt(RecordGroup::Beacon, 1), "");
    // A last line that is no frame still becomes the current timestamp, with " UTC" added.
    EXPECT_EQ(store_.currentTimestamp(), "\xB5 tail UTC");
    // The listener is told the running beacon count after each beacon.
    EXPECT_EQ(listener_.beaconCounts, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(listener_.yields, 2);
    EXPECT_EQ(listener_.dumpLines.size(), 3u);
}

// Pieces of the file that straddle the reader's chunks: a CR LF pair split
// between two reads still counts, and a bare-LF log longer than a chunk
// keeps every line.
TEST_F(ServerLogReader, LineEndsAcrossReadChunks) {
    // Taken as the reader's chunk size: 2^18 = 262144 bytes.
    constexpr std::size_t kChunk = 1 << 18;
    const std::string line = beaconLine("2017-03-04 10:15:00", 3);
    std::string split(kChunk - 1, 'x');
    split += "\r\n" + line + "\n" + line + "\n";  // CR the chunk's last byte, LF the next one's first
    std::string many;
    while (many.size() < 3 * kChunk) many += line + "\n";
    const struct {
        const char* name;
        std::string text;
        std::size_t beacons;
    } cases[] = {
        {"CR LF pair split by the chunk end", split, 1},
        {"bare LFs over several chunks", many, many.size() / (line.size() + 1)},
    };
    for (const auto& c : cases) {
        RecordStore store;
        testing::RecordingListener listener;
        ASSERT_TRUE(readServerLogFile(write("s.log", c.text), store, listener).opened) << c.name;
        EXPECT_EQ(store.count(RecordGroup::Beacon), c.beacons) << c.name;
    }
}

TEST_F(ServerLogReader, LineEndsAndTheLastLine) {
    const struct {
        const char* name;
        std::string text;
        std::size_t lines;
    } cases[] = {
        {"empty", "", 1},
        {"CR LF ended", "a\r\n", 1},
        {"no final line end", "a\r\nb", 2},
        {"lone CRs", "a\rb\rc\r", 3},
        {"blank lines", "\r\n\r\n", 2},
        {"NUL bytes", std::string("a\0b\r\n", 5), 1},
    };
    for (const auto& c : cases) {
        RecordStore store;
        testing::RecordingListener listener;
        ASSERT_TRUE(readServerLogFile(write("c.log", c.text), store, listener).opened) << c.name;
        EXPECT_EQ(listener.dumpLines.size(), c.lines) << c.name;
    }
    ASSERT_TRUE(readLog(write("e.log", "")));
    // Even an empty file yields one empty line, and the current timestamp becomes " UTC".
    EXPECT_EQ(store_.currentTimestamp(), " UTC");
    EXPECT_EQ(listener_.dumpLines, std::vector<std::string>{""});
}

TEST_F(ServerLogReader, AcceptanceAndKinds) {
    ChannelValues adcs{};
    adcs[40] = 1.0;
    Bytes odd = testing::emptyFrame(100, 101, 57);  // a log beacon needs position 21 alone
    const std::string good = beaconLine("2017-03-04 10:15:00", 7);
    std::string lowerHeader = good;
    // Characters 20 to 49 are the hex of frame positions 2 to 16; in lower case the line is not
    // accepted, while lower-case data (next) still is.
    std::transform(lowerHeader.begin() + 20, lowerHeader.begin() + 50, lowerHeader.begin() + 20,
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    std::string lowerData = good;
    std::transform(lowerData.begin() + 50, lowerData.end(), lowerData.begin() + 50,
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    testing::FrameHeader other;
    // A beacon from another source is not counted among the three accepted beacons.
    other.source = "QS0TRX";
    const std::string lines[] = {
        good,
        lowerHeader,
        lowerData,
        testing::serverLogLine("t", odd),
        testing::serverLogLine("t", testing::packetFrame(RecordGroup::Mem, {})),
        testing::serverLogLine("t", testing::packetFrame(RecordGroup::Adcs, adcs)),
        testing::serverLogLine("t", testing::packetFrame(RecordGroup::Beacon, {}, other)),
        "2017-03-04 10:15:00",
        "short",
    };
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    ASSERT_TRUE(readLog(write("k.log", text)));
    EXPECT_EQ(store_.count(RecordGroup::Beacon), 3u);  // good, lower-case data, 100/101
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 2, 5), 7);
    EXPECT_EQ(store_.count(RecordGroup::Mem), 0u);
    EXPECT_EQ(store_.count(RecordGroup::Adcs), 1u);
    EXPECT_EQ(store_.valueAt(RecordGroup::Adcs, 1, 40), 1.0);
    // The timestamp field is the first 19 characters, space-padded, then " UTC".
    EXPECT_EQ(store_.timestampAt(RecordGroup::Adcs, 1), "t                   UTC");
    EXPECT_EQ(listener_.dumpLines.back(), "");
    // The last line that is not a frame, "short", sets the current timestamp.
    EXPECT_EQ(store_.currentTimestamp(), "short UTC");
}

TEST_F(ServerLogReader, SignedUptimeAndCurrentsFromLogs) {
    ChannelValues v{};
    v[2] = 4294967295.0;
    v[8] = -301;
    v[11] = -300;
    ASSERT_TRUE(readLog(write("u.log", testing::serverLogLine("t", testing::packetFrame(RecordGroup::Beacon, v)))));
    // 4294967295 in channel 2 reads back as -1, the value as a signed 32-bit number.
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 1, 2), -1);
    // Channel 8 written as -301 reads back 0, while channel 11 keeps -300.
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 1, 8), 0);
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 1, 11), -300);
}

TEST_F(ServerLogReader, BulletinRunsToTheLastFullByte) {
    // 40 frame bytes (positions 2..41, 80 characters): positions 32..41, ten characters.
    Bytes frame = testing::bulletinFrame("0123456789");
    ASSERT_EQ(frame.size(), 40u);
    std::string line = testing::serverLogLine("t", frame);
    std::string text = line + "\r\n" + line + "7" + "\r\n";  // an odd digit adds no byte
    Bytes empty = testing::bulletinFrame("");
    empty.resize(30);  // positions 2..31: nothing from position 32 on
    text += testing::serverLogLine("t", empty) + "\r\n";
    ASSERT_TRUE(readLog(write("m.log", text)));
    // Each bulletin is followed by CR LF, the empty one included.
    EXPECT_EQ(store_.bulletins(), "0123456789\r\n0123456789\r\n\r\n");
}

TEST_F(ServerLogReader, BadDigitsAndHugeLines) {
    ChannelValues v{};
    v[5] = 17;
    v[6] = 9;
    std::string line = testing::serverLogLine("2017-03-04 10:15:00", testing::packetFrame(RecordGroup::Beacon, v));
    line.replace(20 + 2 * 36, 2, "G1");  // position 38 (charge A) reads 0, the rest still decodes
    std::string text = line + "\r\n";
    // A 10 MB line whose bytes are all 0x66 after the header: an ADCS frame.
    text += std::string(19, 'x') + " A2B060A8A4AC60A2A660A8A4ACE103" + std::string(10'000'000, '6') + "\r\n";
    ASSERT_TRUE(readLog(write("h.log", text)));
    // The bad digit costs only that one value; the record is still stored.
    ASSERT_EQ(store_.count(RecordGroup::Beacon), 1u);
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 1, 5), 0);
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 1, 6), 9);
    ASSERT_EQ(store_.count(RecordGroup::Adcs), 1u);
    // Position 104 of the long frame reads 0x66 like every data byte; the read copes with a 10 MB
    // line.
    EXPECT_EQ(store_.valueAt(RecordGroup::Adcs, 1, 104), 0x66);
    EXPECT_EQ(store_.timestampAt(RecordGroup::Adcs, 1), std::string(19, 'x') + " UTC");
}

// A file that cannot be read counts as an empty one (one empty line), and
// the result tells why.
TEST_F(ServerLogReader, UnreadableFilesReadAsOneEmptyLineAndSayWhy) {
    const fs::path locked = write("locked.log", beaconLine("2017-03-04 10:15:00", 1) + "\r\n");
    fs::permissions(locked, fs::perms::none);
    // Probes whether this user can open the file despite no rights; if so, that case is skipped.
    const bool rightsIgnored = std::ifstream(locked).good();
    const struct {
        const char* name;
        fs::path path;
        std::string reason;
    } cases[] = {
        {"missing", dir_ / "missing.log", "No such file or directory"},
        {"folder", dir_, "Is a directory"},
        {"no read right", locked, rightsIgnored ? "" : "Permission denied"},
    };
    for (const auto& c : cases) {
        if (c.reason.empty()) continue;  // running with rights that ignore permissions
        RecordStore store;
        // Set beforehand to show that a failed open still resets the current timestamp to " UTC".
        store.setCurrentTimestamp("before");
        testing::RecordingListener listener;
        const ReadResult result = readServerLogFile(c.path, store, listener);
        EXPECT_FALSE(result.opened) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
        EXPECT_EQ(store.currentTimestamp(), " UTC") << c.name;
        EXPECT_EQ(listener.dumpLines, std::vector<std::string>{""}) << c.name;
        EXPECT_EQ(store.count(RecordGroup::Beacon), 0u) << c.name;
        // The listener is told busy and then not busy, even when the file never opened.
        EXPECT_EQ(listener.busy, (std::vector<bool>{true, false})) << c.name;
    }
    // An opened file reports an empty reason.
    EXPECT_EQ(readServerLogFile(write("ok.log", ""), store_, listener_).reason, "");
}

}  // namespace
}  // namespace tarvik
