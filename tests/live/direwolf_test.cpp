// End to end against a real software TNC: frames of the satellite become
// audio (gen_packets), direwolf demodulates it and serves KISS over TCP, and
// tarvik2-decode receives, decodes and records them. direwolf listens on all
// interfaces, so everything runs in a private network namespace that has
// nothing but loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "frame_builder.h"
#include "kiss_reader.h"
#include "test_audio.h"

namespace tarvik {
namespace {

using testing::Bytes;

// Why the test cannot run here, or empty.
std::string missingPart() {
    // Each tool is looked up on the PATH in turn, and the first one missing is the reason given;
    // only when all four are found is the namespace itself tried.
    for (const char* tool : {"direwolf", "gen_packets", "ip", "unshare"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            return std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
        }
    }
    // Running true under unshare -n proves that a network namespace can really be made here, which
    // finding the unshare binary alone does not.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
        return "a private network namespace cannot be made here (unshare -n needs root)";
    }
    return {};
}

// Frames of one pass: 12 beacons, a mem frame after beacons 1, 5 and 9, and a bulletin put in at
// index 5, so 16 frames in all, and LINES later waits for 16 lines of live output.
std::vector<Bytes> passFrames() {
    std::vector<Bytes> frames;
    for (int i = 0; i < 12; ++i) {
        ChannelValues v{};
        // Each beacon differs by i, so a record that is lost, doubled or out of order shows in its
        // values.
        v[5] = 5.25 + i;  // battery charge
        v[2] = 1000 + i;  // uptime
        Bytes f = testing::packetFrame(RecordGroup::Beacon, v);
        if (i == 3) {
            testing::putByte(f, 40, 0xC0);  // KISS must escape these
            testing::putByte(f, 41, 0xDB);
        }
        frames.push_back(f);
        if (i % 4 == 1) frames.push_back(testing::packetFrame(RecordGroup::Mem, v));
    }
    frames.insert(frames.begin() + 5, testing::bulletinFrame("CQ CQ de TARVIK2"));
    return frames;
}

// Whole file as bytes; a file that cannot be opened reads as empty text, so the failure messages
// below still print.
std::string text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Direwolf, EveryFrameReachesTheStoreIntactInOrderAndTheRecordingReadsBack) {
    if (const std::string missing = missingPart(); !missing.empty()) {
        GTEST_SKIP() << "direwolf end-to-end test skipped: " << missing;
    }
    QTemporaryDir dir;
    const std::filesystem::path work = dir.path().toStdString();
    const std::vector<Bytes> frames = passFrames();
    {
        // gen_packets reads one monitor line per frame from frames.txt; the block closes both
        // files before the tools read them.
        std::ofstream monitor(work / "frames.txt");
        for (const Bytes& f : frames) {
            const std::string line = testing::monitorLine(f);
            ASSERT_LE(line.size(), 399u);
            monitor << line << '\n';
        }
        std::ofstream(work / "direwolf.conf")
            << "ADEVICE stdin null\nARATE 44100\nAGWPORT 0\nKISSPORT 8001\n";
    }
    // gen_packets runs in the temporary folder, so the relative names frames.txt and pass.wav
    // resolve there.
    QProcess gen;
    gen.setWorkingDirectory(dir.path());
    gen.start(QStringLiteral("gen_packets"),
              {QStringLiteral("-o"), QStringLiteral("pass.wav"), QStringLiteral("frames.txt")});
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();

    // direwolf reads the audio from a FIFO that is filled only once the tool is connected.
    std::ofstream(work / "pass.sh") << R"sh(set -eu
ip link set lo up
mkfifo audio
direwolf -c direwolf.conf -t 0 -q hd - < audio > direwolf.log 2>&1 &
tnc=$!
exec 3> audio
"$TOOL" --kiss-tcp 127.0.0.1:8001 --record pass.kss --station GS1 > live.jsonl 2> tool.log 3>&- &
tool=$!
for i in $(seq 300); do grep -q "connected to" tool.log && break; sleep 0.1; done
cat pass.wav >&3
# The TNC may quit at the end of its audio before it has passed on the last
# frame it heard, so the audio stays open until every frame is out as a line.
for i in $(seq 300); do [ "$(wc -l < live.jsonl)" -ge "$LINES" ] && break; sleep 0.1; done
exec 3>&-
wait $tnc
kill -TERM $tool
wait $tool
)sh";
    QProcess pass;
    pass.setWorkingDirectory(dir.path());
    // The script takes the path of the decode tool and the number of lines to wait for from TOOL
    // and LINES.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOOL"), QStringLiteral(TARVIK_DECODE_TOOL));
    env.insert(QStringLiteral("LINES"), QString::number(frames.size()));
    pass.setProcessEnvironment(env);
    pass.start(QStringLiteral("unshare"),
               {QStringLiteral("-n"), QStringLiteral("bash"), QStringLiteral("pass.sh")});
    ASSERT_TRUE(pass.waitForFinished(120000));
    // On failure the script's stderr, the tool log and the direwolf log are shown together.
    ASSERT_EQ(pass.exitCode(), 0) << pass.readAllStandardError().toStdString()
                                  << text(work / "tool.log") << text(work / "direwolf.log");

    // What the frames decode to when read from a capture: the software TNC
    // keeps the information field, and gen_packets ends it with the line's LF.
    RecordStore expected;
    {
        Bytes capture;
        // Each frame is taken by value, so the LF added here does not change frames.
        for (Bytes f : frames) {
            f.push_back(0x0A);
            testing::append(capture, testing::kissEncode(f));
        }
        ReadListener quiet;
        // The expected records come from the same KISS reader fed the encoded capture, so live
        // output is compared with what a recorded file of these frames would give.
        readKissBytes(capture, expected, quiet);
    }
    // Reception times are only checked for their shape, four digit year, then date, time and UTC,
    // since the live clock gives them.
    const std::regex utc(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)");
    // One running position per group, indexed by the group's number: beacon 0, mem 1, adcs 2.
    std::size_t next[3] = {0, 0, 0};
    std::string bulletins;
    std::vector<nlohmann::json> lines;
    std::istringstream live(text(work / "live.jsonl"));
    for (std::string line; std::getline(live, line);) {
        const auto json = nlohmann::json::parse(line);
        // Bulletins carry no position; they are joined with CRLF to match the text the store
        // keeps.
        if (json.contains("bulletin")) {
            bulletins += json["bulletin"].get<std::string>() + "\r\n";
            continue;
        }
        const std::string group = json["group"];
        const RecordGroup g = group == "beacon" ? RecordGroup::Beacon
                              : group == "mem"  ? RecordGroup::Mem
                                                : RecordGroup::Adcs;
        // Positions count from 1 within each group, so the first mem line must say 1 even though
        // it is the third line overall.
        const std::size_t n = ++next[static_cast<int>(g)];
        ASSERT_EQ(json["position"], n);
        const TelemetryRecord want = expected.recordAt(g, n);
        EXPECT_EQ(json["hex"], want.hexDump) << group << " " << n;
        for (int c = 0; c < kChannelCount; ++c)
            EXPECT_EQ(json["values"][c].get<double>(), want.values[c]) << c;
        EXPECT_TRUE(std::regex_match(json["timestamp"].get<std::string>(), utc))
            << json["timestamp"];
        lines.push_back(json);
    }
    // No adcs frames are sent, so only beacon and mem counts are checked.
    EXPECT_EQ(next[0], expected.count(RecordGroup::Beacon));
    EXPECT_EQ(next[1], expected.count(RecordGroup::Mem));
    EXPECT_EQ(bulletins, expected.bulletins());

    // The recording reads back to the same records, reception times included.
    RecordStore recorded;
    ReadListener quiet;
    // opened only tells that the file could be read; the records are compared one by one below.
    ASSERT_TRUE(readKissFile(work / "pass.kss", recorded, quiet).opened);
    std::size_t seen[3] = {0, 0, 0};
    for (const auto& json : lines) {
        const std::string group = json["group"];
        // Only beacon and mem frames were sent, so any other group name stands for mem here.
        const RecordGroup g = group == "beacon" ? RecordGroup::Beacon : RecordGroup::Mem;
        const TelemetryRecord back = recorded.recordAt(g, ++seen[static_cast<int>(g)]);
        // The recording keeps the reception time of each frame, so it equals the one printed live.
        EXPECT_EQ(back.timestamp, json["timestamp"]);
        EXPECT_EQ(back.hexDump, json["hex"]);
    }
    EXPECT_EQ(recorded.count(RecordGroup::Beacon), expected.count(RecordGroup::Beacon));
    EXPECT_EQ(recorded.bulletins(), expected.bulletins());
}

}  // namespace
}  // namespace tarvik
