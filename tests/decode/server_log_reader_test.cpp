#include "server_log_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame_builder.h"
#include "recording_listener.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

class ServerLogReader : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarvik_log_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool readLog(const fs::path& path) { return readServerLogFile(path, store_, listener_); }

    fs::path dir_;
    RecordStore store_;
    testing::RecordingListener listener_;
};

std::string beaconLine(const char* time, double charge) {
    ChannelValues v{};
    v[5] = charge;
    return testing::serverLogLine(time, testing::packetFrame(RecordGroup::Beacon, v));
}

TEST_F(ServerLogReader, RepairsBareLineFeedsThenReadsEveryLine) {
    const std::string lf = beaconLine("2017-03-04 10:15:00", 1) + "\n" +
                           beaconLine("2017-03-04 10:16:00", 2) + "\n" + "\xB5 tail\n";
    const fs::path path = write("a71523.log", lf);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(readLog(path));
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(read(path), crlf);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);  // no leftovers
    ASSERT_EQ(store_.count(RecordGroup::Beacon), 2u);
    EXPECT_EQ(store_.timestampAt(RecordGroup::Beacon, 1), "2017-03-04 10:15:00 UTC");
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 2, 5), 2);
    EXPECT_EQ(store_.hexDumpAt(RecordGroup::Beacon, 1), "");
    EXPECT_EQ(store_.currentTimestamp(), "\xB5 tail UTC");
    EXPECT_EQ(listener_.beaconCounts, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(listener_.yields, 2);
    EXPECT_EQ(listener_.dumpLines.size(), 3u);
}

TEST_F(ServerLogReader, OneCrLfAnywhereMeansNoRepair) {
    const std::string text = beaconLine("2017-03-04 10:15:00", 1) + "\n" +
                             beaconLine("2017-03-04 10:16:00", 2) + "\r\n";
    const fs::path path = write("b.log", text);
    ASSERT_TRUE(readLog(path));
    EXPECT_EQ(read(path), text);
    EXPECT_EQ(store_.count(RecordGroup::Beacon), 1u);  // one line; only its first frame counts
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
        ASSERT_TRUE(readServerLogFile(write("c.log", c.text), store, listener)) << c.name;
        EXPECT_EQ(listener.dumpLines.size(), c.lines) << c.name;
    }
    ASSERT_TRUE(readLog(write("e.log", "")));
    EXPECT_EQ(store_.currentTimestamp(), " UTC");
    EXPECT_EQ(listener_.dumpLines, std::vector<std::string>{""});
}

TEST_F(ServerLogReader, AcceptanceAndKinds) {
    ChannelValues adcs{};
    adcs[40] = 1.0;
    Bytes odd = testing::emptyFrame(100, 101, 57);  // a log beacon needs position 21 alone
    const std::string good = beaconLine("2017-03-04 10:15:00", 7);
    std::string lowerHeader = good;
    std::transform(lowerHeader.begin() + 20, lowerHeader.begin() + 50, lowerHeader.begin() + 20,
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    std::string lowerData = good;
    std::transform(lowerData.begin() + 50, lowerData.end(), lowerData.begin() + 50,
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    testing::FrameHeader other;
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
    EXPECT_EQ(store_.timestampAt(RecordGroup::Adcs, 1), "t                   UTC");
    EXPECT_EQ(listener_.dumpLines.back(), "");
    EXPECT_EQ(store_.currentTimestamp(), "short UTC");
}

TEST_F(ServerLogReader, SignedUptimeAndCurrentsFromLogs) {
    ChannelValues v{};
    v[2] = 4294967295.0;
    v[8] = -301;
    v[11] = -300;
    ASSERT_TRUE(readLog(write("u.log", testing::serverLogLine("t", testing::packetFrame(RecordGroup::Beacon, v)))));
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 1, 2), -1);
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
    ASSERT_EQ(store_.count(RecordGroup::Beacon), 1u);
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 1, 5), 0);
    EXPECT_EQ(store_.valueAt(RecordGroup::Beacon, 1, 6), 9);
    ASSERT_EQ(store_.count(RecordGroup::Adcs), 1u);
    EXPECT_EQ(store_.valueAt(RecordGroup::Adcs, 1, 104), 0x66);
    EXPECT_EQ(store_.timestampAt(RecordGroup::Adcs, 1), std::string(19, 'x') + " UTC");
}

TEST_F(ServerLogReader, FailedRepairReadsNothing) {
    EXPECT_FALSE(readLog(dir_ / "missing.log"));
    EXPECT_FALSE(readLog(dir_));
#ifdef __linux__
    // Nothing can be created beside it, even with every right.
    EXPECT_FALSE(readLog("/proc/version"));
#endif
    const fs::path path = write("r.log", beaconLine("2017-03-04 10:15:00", 1) + "\n");
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);  // no new file in the folder
    if (std::ofstream(dir_ / "probe").good()) GTEST_SKIP() << "running with rights that ignore permissions";
    EXPECT_FALSE(readLog(path));
    EXPECT_EQ(store_.count(RecordGroup::Beacon), 0u);
    EXPECT_EQ(read(path), beaconLine("2017-03-04 10:15:00", 1) + "\n");
}

}  // namespace
}  // namespace tarvik
