// The dashboard feeds of tarvik2-decode: line protocol written to a file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "decode_command.h"
#include "frame_builder.h"
#include "influx_server.h"
#include "kiss_reader.h"
#include "line_protocol.h"
#include "sample_capture.h"

namespace tarvik {
namespace {

using testing::Bytes;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return in ? s.str() : "<missing>";
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Two beacons and an ADCS record in one second, a beacon without a time.
Bytes pass() {
    Bytes capture;
    const auto add = [&](RecordGroup group, const ChannelValues& v) {
        testing::append(capture, testing::kissEncode(testing::packetFrame(group, v)));
    };
    ChannelValues beacon{};
    add(RecordGroup::Beacon, beacon);  // before the first timestamp
    testing::append(capture, testing::kissTimestamp("2017-03-04 10:15:00 UTC;GS1"));
    beacon[7] = 40000;
    beacon[9] = 22.5;
    add(RecordGroup::Beacon, beacon);
    beacon[9] = -3.5;
    add(RecordGroup::Beacon, beacon);
    ChannelValues adcs{};
    adcs[40] = 0.1;
    adcs[41] = std::numeric_limits<double>::quiet_NaN();
    adcs[86] = 50000;
    add(RecordGroup::Adcs, adcs);
    return capture;
}

TEST(InfluxOut, PointsOfEveryTimedRecord) {
    QTemporaryDir dir;
    const std::string capture = dir.filePath("pass.kss").toStdString();
    const std::string points = dir.filePath("pass.lp").toStdString();
    writeFile(capture, pass());
    std::ostringstream out, err;
    ASSERT_EQ(runDecodeCommand({"--influx-out", points, "--station", "GS 1", capture}, out, err), 0)
        << err.str();
    EXPECT_EQ(out.str(), "");  // the file replaces the JSON Lines, as --csv does
    EXPECT_EQ(err.str(), "tarvik2-decode: " + points + ": 1 records without a time left out\n");

    const std::vector<std::string> got = lines(readText(points));
    ASSERT_EQ(got.size(), 3u) << readText(points);
    const std::string beacon = "tarvik2_beacon,station=GS\\ 1 source=\"file\",beacon_rate=0,";
    EXPECT_EQ(got[0].rfind(beacon, 0), 0u) << got[0];
    EXPECT_NE(got[0].find(",batt_a_voltage=40000,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find(",batt_a_temp=22.5,"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find(",batt_a_temp=-3.5,"), std::string::npos) << got[1];
    // Both beacons in their second, apart: the time below the second is the frame's own.
    const auto timeOf = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
    for (const std::string& line : got) EXPECT_EQ(timeOf(line).substr(0, 10), "1488622500") << line;
    EXPECT_NE(timeOf(got[0]), timeOf(got[1]));
    EXPECT_EQ(got[2].rfind("tarvik2_adcs,station=GS\\ 1 source=\"file\",adcs_beacon_rate=0,", 0), 0u)
        << got[2];
    EXPECT_NE(got[2].find(",quarternion_1=0.10000000149011612,quarternion_3=0,"), std::string::npos)
        << got[2];  // the NaN of quarternion_2 left out
    EXPECT_NE(got[2].find(",wheel_speed=50000,"), std::string::npos) << got[2];

    // Live reception writes no file of points: that is for the dashboard feeds.
    std::ostringstream out2, err2;
    EXPECT_EQ(runDecodeCommand({"--influx-out", points, "--kiss-tcp", "127.0.0.1:1"}, out2, err2),
              2);
    EXPECT_EQ(runDecodeCommand({"--influx-out", capture, capture}, out2, err2), 2);
}

TEST(FeedOptions, BadUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--influx", "http://127.0.0.1:8086", "--station", "GS1",
         "x.kss"},  // no database or bucket
        {"--influx", "http://127.0.0.1:8086", "--influx-bucket", "b", "--station", "GS1",
         "x.kss"},  // no org
        {"--influx", "ftp://127.0.0.1", "--influx-db", "d", "--station", "GS1", "x.kss"},
        {"--influx", "http://127.0.0.1:8086", "--influx-db", "d",
         "x.kss"},                      // no station for the tag
        {"--influx-db", "d", "x.kss"},  // without --influx
        {"--influx", "http://h", "--influx-db", "d", "--influx-org", "o", "--station", "GS1",
         "x.kss"},
        {"--mqtt", "tcp://127.0.0.1", "--station", "GS1", "x.kss"},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-prefix", "a/#", "--station", "GS1", "x.kss"},
        {"--mqtt-user", "u", "x.kss"},
        {"--influx-out", "", "x.kss"},
        {"--influx-token-file", "t"},           // nothing to send with it
        {"--mqtt-queued", "--station", "GS1"},  // no broker
        {"--influx-queued", "--feed-timeout", "-1"},
        {"--influx-queued", "x.kss"},  // the queue alone, no input
    };
    for (const auto& args : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runDecodeCommand(args, out, err), 2)
            << args[0] << ' ' << args[1] << ": " << err.str();
        EXPECT_NE(err.str().find("Try 'tarvik2-decode --help'"), std::string::npos) << err.str();
    }
}

// A password inside an address is refused before anything could show or
// store it, with where it belongs instead.
TEST(FeedOptions, PasswordsInAddressesAreRefusedUnseen) {
    const struct {
        std::vector<std::string> args;
        const char* advice;
    } cases[] = {
        {{"--influx", "http://user:s3cretpw@127.0.0.1:8086", "--influx-db", "d", "--station", "GS1",
          "x.kss"},
         "token file"},
        {{"--mqtt", "mqtt://user:s3cretpw@127.0.0.1", "--station", "GS1", "x.kss"},
         "password file"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runDecodeCommand(c.args, out, err), 2) << c.args[1] << ": " << err.str();
        EXPECT_EQ(err.str().find("s3cretpw"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(c.advice), std::string::npos) << err.str();
    }
}

// The tool's own run on files into influxd: every timed record a point, the
// token file read (InfluxDB 1.6 ignores it), what was sent said.
TEST(InfluxSending, RecordsOfFilesIntoTheDatabase) {
    if (const QString why = testing::InfluxServer::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    testing::InfluxServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    server.query({}, QStringLiteral("CREATE DATABASE tool"));
    QTemporaryDir dir;
    const std::string capture = dir.filePath("pass.kss").toStdString();
    const std::string token = dir.filePath("token").toStdString();
    testing::PassOptions pass;
    pass.frames = 3000;
    writeFile(capture, testing::syntheticCapture(pass));
    writeFile(token, Bytes{'s', 'e', 'c', 'r', 'e', 't', '\n'});
    std::ostringstream out, err;
    ASSERT_EQ(runDecodeCommand({"--influx", server.url().toStdString(), "--influx-db", "tool",
                                "--influx-token-file", token, "--station", "GS1", capture},
                               out, err),
              0)
        << err.str();
    EXPECT_EQ(err.str().find("secret"), std::string::npos);
    const std::size_t sent = err.str().find("InfluxDB: sent ");
    ASSERT_NE(sent, std::string::npos) << err.str();
    const long long points = std::stoll(err.str().substr(sent + 15));
    long long stored = 0;
    for (const char* m : {"tarvik2_beacon", "tarvik2_mem", "tarvik2_adcs"}) {
        stored += static_cast<long long>(
            server.rows(QStringLiteral("tool"), QStringLiteral("SELECT * FROM %1").arg(m)).size());
    }
    // Every record once: frames repeated within their second are one record.
    RecordStore store;
    ReadListener quiet;
    readKissBytes(testing::syntheticCapture(pass), store, quiet);
    std::set<std::pair<RecordGroup, std::int64_t>> records;
    for (RecordGroup group : kAllGroups) {
        for (std::size_t n = 1; n <= store.count(group); ++n) {
            if (const auto second = recordSecond(store.timestampAt(group, n)))
                records.emplace(group, pointTime(*second, store.storedFrameAt(group, n).fromPosition18));
        }
    }
    EXPECT_EQ(stored, static_cast<long long>(records.size()));
    EXPECT_GT(points, 1500);
}

}  // namespace
}  // namespace tarvik
