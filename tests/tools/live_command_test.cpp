// tarvik2-decode receiving live, run as its own process by bash so that it
// can sit in a pipe, on a small file system or in a private network; a
// loopback TCP server or a socat pseudo-terminal is the TNC.
#include "live_command.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "decode_command.h"
#include "frame_builder.h"
#include "influx_server.h"
#include "kiss_reader.h"
#include "sample_capture.h"

namespace tarvik {
namespace {

using testing::Bytes;

QByteArray bytes(const Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())};
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Why a test of this file cannot run here, or empty: a tool missing, or
// `probe` (a command line) failing.
std::string missing(const QStringList& tools, const QStringList& probe = {}) {
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            return tool.toStdString() + " is not installed (scripts/install-deps.sh installs it)";
        }
    }
    if (!probe.isEmpty()) {
        QProcess p;
        p.start(probe.first(), probe.mid(1));
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            return "\"" + probe.join(u' ').toStdString() +
                   "\" fails here: " + p.readAllStandardError().trimmed().toStdString();
        }
    }
    return {};
}

// The tool started by a bash script in a scratch folder. The script's lines
// may use $TOOL; `run` starts it with standard output in "out", standard
// error in "err", its process id in "tool.pid" and its exit status in
// "status" once it has ended.
class LiveRun {
public:
    static constexpr const char* kRun =
        "run() { \"$TOOL\" \"$@\" > out 2> err & echo $! > tool.pid; wait $!; echo $? > status; "
        "}\n";

    LiveRun() { EXPECT_TRUE(dir_.isValid()); }
    ~LiveRun() {
        if (shell_.state() != QProcess::NotRunning) {
            terminate();
            shell_.kill();
            shell_.waitForFinished(10000);
        }
    }

    std::filesystem::path path(const std::string& name) const {
        return std::filesystem::path(dir_.path().toStdString()) / name;
    }
    std::string file(const std::string& name) const { return contentOf(path(name)); }
    std::size_t lines(const std::string& name) const { return linesOf(file(name)).size(); }

    void start(const std::string& script) {
        std::ofstream(path("script.sh")) << kRun << script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOOL"), QStringLiteral(TARVIK_DECODE_PROGRAM));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The user's archive is this folder's: "tarvik2/archive.sqlite" in it.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.path());
        shell_.setProcessEnvironment(env);
        shell_.setWorkingDirectory(dir_.path());
        shell_.start(QStringLiteral("bash"), {QStringLiteral("script.sh")});
        ASSERT_TRUE(shell_.waitForStarted());
    }
    // SIGTERM to the tool: it ends as on Ctrl+C.
    void terminate() {
        const std::string pid = file("tool.pid");
        if (!pid.empty()) ::kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
    }
    // The tool's exit status once the script is done; -1 when it did not end.
    int finish() {
        if (!QTest::qWaitFor([&] { return shell_.state() == QProcess::NotRunning; }, 60000))
            return -1;
        const std::string status = file("status");
        return status.empty() ? -1 : std::stoi(status);
    }
    std::string shellErrors() { return shell_.readAllStandardError().toStdString(); }

private:
    QTemporaryDir dir_;
    QProcess shell_;
};

// A TNC on a loopback port, serving one connection.
struct Tnc {
    QTcpServer server;
    QTcpSocket* client = nullptr;
    Tnc() { EXPECT_TRUE(server.listen(QHostAddress::LocalHost)); }
    std::string address() const { return "127.0.0.1:" + std::to_string(server.serverPort()); }
    bool accept() {
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 20000)) return false;
        client = server.nextPendingConnection();
        return client != nullptr;
    }
    void send(const Bytes& b) {
        client->write(bytes(b));
        client->flush();
    }
};

// Frame i of a pass: beacons and the long ADCS packets in turn.
Bytes passFrame(int i) {
    ChannelValues v{};
    if (i % 2 == 0) {
        v[5] = i % 90;
        return testing::packetFrame(RecordGroup::Beacon, v);
    }
    v[86] = 1000 + i;
    return testing::packetFrame(RecordGroup::Adcs, v);
}

// The records of the JSON lines, per list: group name and hex dump.
std::map<std::string, std::vector<std::string>> jsonRecords(const std::string& out) {
    std::map<std::string, std::vector<std::string>> records;
    for (const std::string& line : linesOf(out)) {
        const auto json = nlohmann::json::parse(line);
        if (json.contains("group")) records[json["group"]].push_back(json["hex"]);
    }
    return records;
}

std::map<std::string, std::vector<std::string>> recordedRecords(const std::filesystem::path& path) {
    RecordStore store;
    ReadListener quiet;
    readKissFile(path, store, quiet);
    std::map<std::string, std::vector<std::string>> records;
    const char* const names[] = {"beacon", "mem", "adcs"};
    for (RecordGroup g : kAllGroups) {
        for (std::size_t n = 1; n <= store.count(g); ++n) {
            records[names[static_cast<int>(g)]].push_back(store.recordAt(g, n).hexDump);
        }
    }
    return records;
}

// A disk that fills up during reception: the recording stops at the end of
// the last whole frame, once said, and reception goes on to the end; the
// exit status tells of the loss.
TEST(LiveCommand, AFullDiskEndsTheRecordingAtAWholeFrameAndReceptionGoesOn) {
    LiveRun run;
    const std::string why =
        missing({QStringLiteral("unshare")},
                {QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"),
                 QStringLiteral("-c"), QStringLiteral("mount -t tmpfs -o size=64k tmpfs /mnt")});
    if (!why.empty()) GTEST_SKIP() << "a small file system cannot be mounted: " << why;
    Tnc tnc;
    // A 64 KiB file system of its own, seen only by the tool; the recording
    // is copied out when the tool has ended.
    run.start(
        "mkdir rec\n"
        "unshare -rm bash -c '" +
        std::string(LiveRun::kRun) +
        "mount -t tmpfs -o size=64k tmpfs rec && run \"$@\"; cp rec/r.kss r.kss' bash --kiss-tcp " +
        tnc.address() + " --record rec/r.kss --station GS1\n");
    ASSERT_TRUE(tnc.accept()) << run.file("err") << run.shellErrors();

    int sent = 0;
    const auto sendBatch = [&](int frames) {
        for (int k = 0; k < frames; ++k) tnc.send(testing::kissEncode(passFrame(sent++)));
        return QTest::qWaitFor([&] { return run.lines("out") == static_cast<std::size_t>(sent); },
                               20000);
    };
    while (run.file("err").find("recording stopped") == std::string::npos) {
        ASSERT_LT(sent, 1000) << "the disk never filled up: " << run.file("err");
        ASSERT_TRUE(sendBatch(8)) << run.file("err");
    }
    ASSERT_TRUE(sendBatch(6));  // decoded as before
    run.terminate();
    EXPECT_EQ(run.finish(), 1) << run.file("err") << run.shellErrors();

    const std::string err = run.file("err");
    EXPECT_EQ(countOf(err, "recording stopped"), 1u) << err;
    EXPECT_NE(
        err.find(
            "rec/r.kss: recording stopped after its last whole frame (No space left on device)"),
        std::string::npos)
        << err;
    const std::string recording = run.file("r.kss");
    ASSERT_FALSE(recording.empty());
    EXPECT_LE(recording.size(), 65536u);
    EXPECT_EQ(static_cast<std::uint8_t>(recording.back()), 0xC0);
    // Every recorded record is one received, in order, whole; some were not recorded.
    const auto live = jsonRecords(run.file("out"));
    const auto back = recordedRecords(run.path("r.kss"));
    std::size_t recorded = 0;
    for (const auto& [group, hexDumps] : back) {
        SCOPED_TRACE(group);
        ASSERT_LE(hexDumps.size(), live.at(group).size());
        for (std::size_t n = 0; n < hexDumps.size(); ++n)
            EXPECT_EQ(hexDumps[n], live.at(group)[n]) << n;
        recorded += hexDumps.size();
    }
    EXPECT_GT(recorded, 0u);
    EXPECT_LT(recorded, static_cast<std::size_t>(sent));
}

// What the framer threw away during reception is told once, at the end.
// A submission queue on a disk that fills up: the first frame it cannot
// keep is said at once (not at the end, not as another program's lock),
// reception goes on, and the run ends with exit status 1 and the count.
TEST(LiveCommand, AQueueThatCannotKeepFramesIsSaidAtOnceAndFailsTheRun) {
    LiveRun run;
    const std::string why =
        missing({QStringLiteral("unshare")},
                {QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"),
                 QStringLiteral("-c"), QStringLiteral("mount -t tmpfs -o size=64k tmpfs /mnt")});
    if (!why.empty()) GTEST_SKIP() << "a small file system cannot be mounted: " << why;
    Tnc tnc;
    // The user's data folder, and so the queue, on a 64 KiB file system of its own.
    run.start("mkdir data\n"
              "unshare -rm bash -c '" +
              std::string(LiveRun::kRun) +
              "mount -t tmpfs -o size=64k tmpfs data && XDG_DATA_HOME=$PWD/data run \"$@\"' "
              "bash --kiss-tcp " +
              tnc.address() +
              " --no-archive --submit http://127.0.0.1:9/ --norad 99999 --callsign GS1 "
              "--latitude 48 --longitude 11\n");
    ASSERT_TRUE(tnc.accept()) << run.file("err") << run.shellErrors();
    int sent = 0;
    while (run.file("err").find("submission queue cannot keep frames") == std::string::npos) {
        ASSERT_LT(sent, 2000) << "the disk never filled up: " << run.file("err");
        for (int k = 0; k < 8; ++k) tnc.send(testing::kissEncode(passFrame(sent++)));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return run.lines("out") == static_cast<std::size_t>(sent); }, 20000))
            << run.file("err");
    }
    tnc.send(testing::kissEncode(passFrame(sent++)));  // decoded and shown as before
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return run.lines("out") == static_cast<std::size_t>(sent); }, 20000));
    run.terminate();
    EXPECT_EQ(run.finish(), 1) << run.file("err") << run.shellErrors();
    const std::string err = run.file("err");
    EXPECT_EQ(countOf(err, "submission queue cannot keep frames"), 1u) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_EQ(err.find("another program is sending"), std::string::npos) << err;
    // The count at the end.
    EXPECT_NE(err.find("tarvik2-decode: submission queue: "), std::string::npos) << err;
    EXPECT_NE(err.find(" frames not kept ("), std::string::npos) << err;
}

TEST(LiveCommand, DroppedBytesAreToldAtTheEnd) {
    LiveRun run;
    Tnc tnc;
    run.start("run --kiss-tcp " + tnc.address() + "\n");
    ASSERT_TRUE(tnc.accept()) << run.file("err") << run.shellErrors();
    Bytes stream{'n', 'o', 'i', 's', 'e'};
    testing::append(stream, testing::kissEncode(testing::beaconWithCharge(11)));
    testing::append(stream, {0x00, 0xDB, 0x41, 0xC0});  // a bad escape
    testing::append(stream, testing::kissEncode(testing::beaconWithCharge(22)));
    tnc.send(stream);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.lines("out") == 2; }, 20000)) << run.file("err");
    run.terminate();
    EXPECT_EQ(run.finish(), 0) << run.file("err") << run.shellErrors();
    const std::string told =
        "tarvik2-decode: " + tnc.address() + ": dropped 5 bytes before the first frame, 1 bad escape\n";
    EXPECT_EQ(countOf(run.file("err"), told), 1u) << run.file("err");
    EXPECT_TRUE(run.file("err").ends_with(told)) << run.file("err");
}

// A reader that has seen enough ("| head -2"): the next write ends
// reception as Ctrl+C does, with the recording complete, and says why.
TEST(LiveCommand, AClosedStandardOutputEndsReceptionWithTheRecordingComplete) {
    LiveRun run;
    Tnc tnc;
    // A recording name that is no valid UTF-8 is kept as it is.
    run.start(
        "set -o pipefail\n"
        "\"$TOOL\" --kiss-tcp " +
        tnc.address() + " --record \"$(printf 'r\\xe9.kss')\" 2> err | head -2 > out\n" +
        "echo \"${PIPESTATUS[0]}\" > status\n");
    ASSERT_TRUE(tnc.accept()) << run.file("err") << run.shellErrors();
    std::vector<double> sent;
    for (double charge : {11.0, 22.0}) {
        tnc.send(testing::kissEncode(testing::beaconWithCharge(charge)));
        sent.push_back(charge);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.lines("out") == 2; }, 20000));  // head is gone
    while (run.file("status").empty()) {
        ASSERT_LT(sent.size(), 50u) << "still running: " << run.file("err");
        const double charge = 11.0 * static_cast<double>(sent.size() + 1);
        tnc.send(testing::kissEncode(testing::beaconWithCharge(charge)));
        sent.push_back(charge);
        (void)QTest::qWaitFor([&] { return !run.file("status").empty(); }, 500);
    }
    EXPECT_EQ(run.finish(), 1) << run.file("err");
    EXPECT_NE(run.file("err").find("tarvik2-decode: cannot write to standard output: Broken pipe"),
              std::string::npos)
        << run.file("err");

    const std::filesystem::path recording = run.path("r\xe9.kss");
    ASSERT_TRUE(std::filesystem::exists(recording));
    EXPECT_EQ(static_cast<std::uint8_t>(contentOf(recording).back()), 0xC0);
    RecordStore back;
    ReadListener quiet;
    readKissFile(recording, back, quiet);
    ASSERT_GE(back.count(RecordGroup::Beacon), 3u);
    ASSERT_LE(back.count(RecordGroup::Beacon), sent.size());
    for (std::size_t n = 1; n <= back.count(RecordGroup::Beacon); ++n) {
        EXPECT_EQ(back.valueAt(RecordGroup::Beacon, n, 5), sent[n - 1]);
    }
}

TEST(SplitHostPort, AHostAloneTakesThePortOfSoftwareTncs) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        unsigned short port;
    } cases[] = {
        {"127.0.0.1:8100", true, "127.0.0.1", 8100},
        {"127.0.0.1", true, "127.0.0.1", 8001},
        {"tnc.local", true, "tnc.local", 8001},
        {"[::1]:8100", true, "::1", 8100},
        {"[::1]", true, "::1", 8001},
        {"::1", true, "::1", 8001},
        {"127.0.0.1:", false, "", 0},
        {":8001", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:80a", false, "", 0},
        {"[::1", false, "", 0},
        {"[]", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        unsigned short port = 0;
        ASSERT_EQ(splitHostPort(c.text, host, port), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

// "--kiss-tcp 127.0.0.1" reaches a TNC on port 8001, here one of socat's
// serving a capture in a private network of its own.
TEST(LiveCommand, AHostWithoutPortIsReachedOnPort8001) {
    const std::string why =
        missing({QStringLiteral("unshare"), QStringLiteral("socat"), QStringLiteral("ip")},
                {QStringLiteral("unshare"), QStringLiteral("-rn"), QStringLiteral("true")});
    if (!why.empty()) GTEST_SKIP() << "no private network for port 8001: " << why;
    LiveRun run;
    {
        Bytes capture;
        for (double charge : {11.0, 22.0, 33.0}) {
            testing::append(capture, testing::kissEncode(testing::beaconWithCharge(charge)));
        }
        std::ofstream(run.path("pass.kss"), std::ios::binary)
            .write(reinterpret_cast<const char*>(capture.data()),
                   static_cast<std::streamsize>(capture.size()));
        std::ofstream(run.path("net.sh")) << LiveRun::kRun << R"sh(
ip link set lo up
socat -u OPEN:pass.kss TCP-LISTEN:8001,bind=127.0.0.1 &
run --kiss-tcp 127.0.0.1 &
for i in $(seq 300); do [ -s tool.pid ] && [ "$(wc -l < out)" -ge 3 ] && break; sleep 0.1; done
kill -TERM "$(cat tool.pid)"
wait
)sh";
    }
    run.start("unshare -rn bash net.sh\n");
    EXPECT_EQ(run.finish(), 0) << run.file("err") << run.shellErrors();
    EXPECT_NE(run.file("err").find("connected to 127.0.0.1:8001"), std::string::npos)
        << run.file("err");
    EXPECT_EQ(run.lines("out"), 3u) << run.file("err");
}

// A TNC away for a while: one line when it goes and one when it is back,
// not one per attempt or per second of the wait.
TEST(LiveCommand, AnAbsentTncGivesALineOnChangesOfStateOnly) {
    quint16 port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    const std::string address = "127.0.0.1:" + std::to_string(port);
    LiveRun run;
    run.start("run --kiss-tcp " + address + "\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return run.file("err").find("refused") != std::string::npos; }, 20000));
    QTest::qWait(3500);  // attempts after 1 s and 3 s, and the seconds of the waits between
    QTcpServer tnc;
    ASSERT_TRUE(tnc.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tnc.hasPendingConnections(); }, 20000))
        << run.file("err");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return run.file("err").find("connected to") != std::string::npos; }, 20000));
    run.terminate();
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(
        linesOf(run.file("err")),
        (std::vector<std::string>{
            "tarvik2-decode: connecting to " + address,
            "tarvik2-decode: " + address + ": Connection refused; waiting to reconnect in 1 s",
            "tarvik2-decode: connected to " + address, "tarvik2-decode: not receiving"}));
}

// A serial TNC unplugged and plugged in again, played by socat: a
// pseudo-terminal whose device goes away with socat.
TEST(LiveCommand, AnUnpluggedSerialPortIsWaitedForWithOneLine) {
    const std::string why = missing({QStringLiteral("socat")});
    if (!why.empty()) GTEST_SKIP() << "no serial port to unplug: " << why;
    LiveRun run;
    const QString device = QString::fromStdString(run.path("ttyTNC").string());
    QProcess socat;
    const auto plugIn = [&] {
        socat.start(QStringLiteral("socat"),
                    {QStringLiteral("STDIO"), QStringLiteral("PTY,raw,echo=0,link=") + device});
        return socat.waitForStarted() &&
               QTest::qWaitFor([&] { return QFile::exists(device); }, 20000);
    };
    ASSERT_TRUE(plugIn());
    run.start("run --kiss-serial " + device.toStdString() + "\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return run.file("err").find("connected to") != std::string::npos; }, 20000))
        << run.file("err");
    socat.write(bytes(testing::kissEncode(testing::beaconWithCharge(11))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.lines("out") == 1; }, 20000)) << run.file("err");

    socat.terminate();  // unplugged
    ASSERT_TRUE(socat.waitForFinished(20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return run.file("err").find("is gone") != std::string::npos; }, 20000))
        << run.file("err");
    QTest::qWait(3500);  // attempts to reopen after 1 s and 3 s
    ASSERT_TRUE(plugIn());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return countOf(run.file("err"), "connected to") == 2; }, 20000))
        << run.file("err");
    socat.write(bytes(testing::kissEncode(testing::beaconWithCharge(22))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.lines("out") == 2; }, 20000)) << run.file("err");
    run.terminate();
    EXPECT_EQ(run.finish(), 0);
    socat.terminate();
    socat.waitForFinished(20000);

    const std::string err = run.file("err");
    EXPECT_EQ(countOf(err, "tarvik2-decode: serial port " + device.toStdString() +
                               " is gone; waiting for it\n"),
              1u)
        << err;
    EXPECT_EQ(err.find("device not open"), std::string::npos) << err;
    EXPECT_EQ(err.find("Inappropriate ioctl"), std::string::npos) << err;
    EXPECT_EQ(linesOf(err).size(), 5u)
        << err;  // connecting, connected, gone, connected, not receiving
}

// The tool run on the archive as a process of its own: standard output, or
// the error text when it fails. ThreadSanitizer cannot follow the locks of a
// test process that has started programs, so the tool's threads run apart.
std::string decoded(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& arg : args) list << QString::fromStdString(arg);
    QProcess tool;
    tool.start(QStringLiteral(TARVIK_DECODE_PROGRAM), list);
    if (!tool.waitForFinished(-1)) return "failed: did not run";
    const std::string out = tool.readAllStandardOutput().toStdString();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0
               ? out
               : "failed: " + tool.readAllStandardError().toStdString();
}

// Frames received live go into the user's archive with the station, as the
// recording holds them; --no-archive leaves the archive alone, not even made.
TEST(LiveArchive, FramesReceivedLiveAreArchivedWithTheStationUnlessSwitchedOff) {
    for (const bool archived : {true, false}) {
        SCOPED_TRACE(archived ? "archived" : "--no-archive");
        LiveRun run;
        Tnc tnc;
        run.start("run --kiss-tcp " + tnc.address() + " --station GS1 --record r.kss" +
                  (archived ? "" : " --no-archive") + "\n");
        ASSERT_TRUE(tnc.accept()) << run.file("err") << run.shellErrors();
        for (int i = 0; i < 40; ++i) tnc.send(testing::kissEncode(passFrame(i)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.lines("out") == 40; }, 20000))
            << run.file("err");
        run.terminate();
        EXPECT_EQ(run.finish(), 0) << run.file("err") << run.shellErrors();
        EXPECT_EQ(run.file("err").find("archive"), std::string::npos) << run.file("err");

        const std::filesystem::path archive = run.path("tarvik2/archive.sqlite");
        if (!archived) {
            EXPECT_FALSE(std::filesystem::exists(run.path("tarvik2")));
            continue;
        }
        const std::string recorded = decoded({run.path("r.kss").string()});
        EXPECT_EQ(decoded({"--from-archive", "--archive", archive.string(), "--station", "GS1"}),
                  recorded);
        EXPECT_EQ(jsonRecords(recorded), jsonRecords(run.file("out")));
    }
}

// A live run's points and those of its recording sent again are the same
// points: every record once, the source the last run's.
TEST(LiveInflux, ARecordingSentAgainGivesTheSamePoints) {
    if (const QString why = testing::InfluxServer::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    testing::InfluxServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    server.query({}, QStringLiteral("CREATE DATABASE live"));
    const auto points = [&] {
        std::map<std::string, std::size_t> bySource;
        for (const char* m : {"tarvik2_beacon", "tarvik2_adcs"}) {
            for (const auto& row :
                 server.rows(QStringLiteral("live"), QStringLiteral("SELECT source, station FROM %1").arg(m)))
                ++bySource[row.at(1).get<std::string>()];
        }
        return bySource;
    };
    const std::string influx = " --station GS1 --influx " + server.url().toStdString() + " --influx-db live";

    LiveRun run;
    Tnc tnc;
    run.start("run --kiss-tcp " + tnc.address() + " --record r.kss --no-archive" + influx + "\n");
    ASSERT_TRUE(tnc.accept()) << run.file("err") << run.shellErrors();
    for (int i = 0; i < 40; ++i) tnc.send(testing::kissEncode(passFrame(i)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.lines("out") == 40; }, 20000)) << run.file("err");
    run.terminate();
    ASSERT_EQ(run.finish(), 0) << run.file("err") << run.shellErrors();
    EXPECT_EQ(points(), (std::map<std::string, std::size_t>{{"live", 40}})) << run.file("err");

    run.start("run r.kss" + influx + "\n");
    ASSERT_EQ(run.finish(), 0) << run.file("err") << run.shellErrors();
    EXPECT_EQ(points(), (std::map<std::string, std::size_t>{{"file", 40}})) << run.file("err");
}

// An archive that cannot be opened is said once; reception and its
// recording go on, and the run ends failed for the frames not archived.
TEST(LiveArchive, AnArchiveThatCannotBeOpenedIsSaidOnceAndReceptionGoesOn) {
    LiveRun run;
    Tnc tnc;
    std::ofstream(run.path("notes.txt")) << "not an archive\n";
    run.start("run --kiss-tcp " + tnc.address() + " --archive notes.txt --record r.kss\n");
    ASSERT_TRUE(tnc.accept()) << run.file("err") << run.shellErrors();
    for (int i = 0; i < 10; ++i) tnc.send(testing::kissEncode(passFrame(i)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.lines("out") == 10; }, 20000)) << run.file("err");
    run.terminate();
    EXPECT_EQ(run.finish(), 1) << run.file("err") << run.shellErrors();
    const std::string err = run.file("err");
    EXPECT_EQ(countOf(err, "archive notes.txt"), 1u) << err;
    EXPECT_NE(err.find("archive notes.txt: not a TARVIK-2 archive"), std::string::npos) << err;
    EXPECT_NE(err.find("; frames received live are not archived\n"), std::string::npos) << err;
    EXPECT_EQ(run.file("notes.txt"), "not an archive\n");
    EXPECT_EQ(jsonRecords(decoded({run.path("r.kss").string()})), jsonRecords(run.file("out")));
}

// A read-only archive (here on a file system mounted read-only): why it
// cannot take the frames is said once, reception and its recording go on,
// and the archive is left as it was.
TEST(LiveArchive, AReadOnlyArchiveIsSaidOnceAndLeftAsItWas) {
    const std::string why =
        missing({QStringLiteral("unshare")},
                {QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"),
                 QStringLiteral("-c"),
                 QStringLiteral("mount --bind /tmp /mnt && mount -o remount,ro,bind /mnt")});
    if (!why.empty()) GTEST_SKIP() << "no read-only file system can be made: " << why;
    LiveRun run;
    Tnc tnc;
    std::ofstream(run.path("ro.sh")) << LiveRun::kRun << R"sh(
mkdir ro && "$TOOL" --archive ro/a.sqlite --archive-add /dev/null > /dev/null || exit 1
"$TOOL" --archive ro/a.sqlite --archive-summary > before
mount --bind ro ro && mount -o remount,ro,bind ro || exit 1
run "$@"
"$TOOL" --archive ro/a.sqlite --archive-summary > after
)sh";
    run.start("unshare -rm bash ro.sh --kiss-tcp " + tnc.address() +
              " --station GS1 --record r.kss --archive ro/a.sqlite\n");
    ASSERT_TRUE(tnc.accept()) << run.file("err") << run.shellErrors();
    for (int i = 0; i < 10; ++i) tnc.send(testing::kissEncode(passFrame(i)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.lines("out") == 10; }, 20000)) << run.file("err");
    run.terminate();
    EXPECT_EQ(run.finish(), 1) << run.file("err") << run.shellErrors();
    const std::string err = run.file("err");
    EXPECT_EQ(countOf(err, "archive ro/a.sqlite"), 1u) << err;
    EXPECT_NE(err.find("archive ro/a.sqlite: cannot add to it: "), std::string::npos) << err;
    EXPECT_NE(err.find("Read-only file system"), std::string::npos) << err;
    ASSERT_NE(run.file("before"), "");
    EXPECT_EQ(run.file("after"), run.file("before"));
    EXPECT_EQ(jsonRecords(decoded({run.path("r.kss").string()})), jsonRecords(run.file("out")));
}

// Sends `frames` ADCS frames, each different (the same bytes within minutes
// would be one frame of the archive), and waits until the tool has decoded
// every frame sent so far.
bool sendDistinctFrames(Tnc& tnc, LiveRun& run, int& sent, int frames) {
    for (int k = 0; k < frames; ++k) {
        ChannelValues v{};
        v[86] = ++sent;
        tnc.send(testing::kissEncode(testing::packetFrame(RecordGroup::Adcs, v)));
    }
    return QTest::qWaitFor([&] { return run.lines("out") == static_cast<std::size_t>(sent); },
                           20000);
}

// The tool receiving live while another adds a large file to the same
// archive: both succeed, nothing is said of locks, and the archive holds
// what adding the file and the recording one after the other gives.
TEST(LiveArchive, ReceivingLiveWhileAnotherProgramAddsAFileLosesNothing) {
    LiveRun run;
    Tnc tnc;
    {
        testing::PassOptions pass;
        pass.frames = 200'000;
        const Bytes capture = testing::syntheticCapture(pass);
        std::ofstream(run.path("big.kss"), std::ios::binary)
            .write(reinterpret_cast<const char*>(capture.data()),
                   static_cast<std::streamsize>(capture.size()));
    }
    const std::string archive = run.path("together.sqlite").string();
    run.start("run --kiss-tcp " + tnc.address() + " --station GS1 --record r.kss --archive " +
              archive + "\n");
    ASSERT_TRUE(tnc.accept()) << run.file("err") << run.shellErrors();
    int sent = 0;
    const auto sendSome = [&](int frames) { return sendDistinctFrames(tnc, run, sent, frames); };
    ASSERT_TRUE(sendSome(10)) << run.file("err");

    QProcess adding;
    adding.start(
        QStringLiteral(TARVIK_DECODE_PROGRAM),
        {QStringLiteral("--archive"), QString::fromStdString(archive),
         QStringLiteral("--archive-add"), QString::fromStdString(run.path("big.kss").string()),
         QStringLiteral("--station"), QStringLiteral("GS2")});
    ASSERT_TRUE(adding.waitForStarted());
    // Frames keep coming, and keep being decoded, while the file is added.
    while (adding.state() != QProcess::NotRunning) {
        ASSERT_LT(sent, 60'000) << "the add never ended";
        ASSERT_TRUE(sendSome(5)) << run.file("err");
        adding.waitForFinished(50);
    }
    EXPECT_EQ(adding.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(adding.exitCode(), 0) << adding.readAllStandardError().toStdString();
    EXPECT_EQ(adding.readAllStandardError(), QByteArray());
    ASSERT_TRUE(sendSome(10)) << run.file("err");
    run.terminate();
    EXPECT_EQ(run.finish(), 0) << run.file("err") << run.shellErrors();
    EXPECT_EQ(run.file("err").find("archive"), std::string::npos) << run.file("err");

    const std::string apart = run.path("apart.sqlite").string();
    EXPECT_NE(decoded({"--archive", apart, "--archive-add", run.path("big.kss").string(),
                       "--station", "GS2"})
                  .find("frames read"),
              std::string::npos);
    EXPECT_NE(decoded({"--archive", apart, "--archive-add", run.path("r.kss").string()})
                  .find("frames read"),
              std::string::npos);
    EXPECT_EQ(decoded({"--archive", archive, "--archive-summary"}),
              decoded({"--archive", apart, "--archive-summary"}));
    EXPECT_EQ(decoded({"--from-archive", "--archive", archive, "--station", "GS1"}),
              decoded({run.path("r.kss").string()}));
}

// A full disk under the archive while receiving: the failed add is said
// once, reception and its recording go on, and once there is room again the
// frames that waited are added with the rest: the archive holds every frame.
TEST(LiveArchive, AFullDiskIsSaidOnceAndTheFramesThatWaitedAreAddedOnceThereIsRoom) {
    const std::string why =
        missing({QStringLiteral("unshare")},
                {QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"),
                 QStringLiteral("-c"), QStringLiteral("mount -t tmpfs -o size=64k tmpfs /mnt")});
    if (!why.empty()) GTEST_SKIP() << "a small file system cannot be mounted: " << why;
    LiveRun run;
    Tnc tnc;
    // The archive on a 1 MiB file system of the tool's own, filled but for a
    // few pages on the test's word ("fill") and emptied again on its next
    // ("free"); the archive is copied out when the tool has ended.
    std::ofstream(run.path("disk.sh")) << LiveRun::kRun << R"sh(
waitFor() { for i in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.05; done; return 1; }
mkdir disk && mount -t tmpfs -o size=1m tmpfs disk || exit 1
"$TOOL" --archive disk/a.sqlite --archive-add /dev/null > /dev/null || exit 1
run "$@" &
waitFor fill
dd if=/dev/zero of=disk/filler bs=4k count=$(( $(df --output=avail -k disk | tail -1) / 4 - 4 )) 2>/dev/null
touch filled
waitFor free
rm -f disk/filler
touch freed
wait
cp disk/a.sqlite* .
)sh";
    run.start("unshare -rm bash disk.sh --kiss-tcp " + tnc.address() +
              " --station GS1 --record r.kss --archive disk/a.sqlite\n");
    ASSERT_TRUE(tnc.accept()) << run.file("err") << run.shellErrors();
    int sent = 0;
    const auto sendSome = [&](int frames) { return sendDistinctFrames(tnc, run, sent, frames); };
    const auto tell = [&](const char* word) { std::ofstream(run.path(word)) << ""; };
    const auto told = [&](const char* word) {
        return QTest::qWaitFor([&] { return std::filesystem::exists(run.path(word)); }, 30000);
    };
    ASSERT_TRUE(sendSome(5)) << run.file("err");
    tell("fill");
    ASSERT_TRUE(told("filled")) << run.shellErrors();
    // Frames come until an add has failed (the first may have gone in before).
    while (run.file("err").find("disk is full") == std::string::npos) {
        ASSERT_LT(sent, 2000) << "no add failed: " << run.file("err");
        ASSERT_TRUE(sendSome(20)) << run.file("err");
        QTest::qWait(200);
    }
    ASSERT_TRUE(sendSome(20)) << run.file("err");  // decoded and recorded as before
    tell("free");
    ASSERT_TRUE(told("freed")) << run.shellErrors();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return run.file("err").find("added again") != std::string::npos; }, 60000))
        << run.file("err");
    ASSERT_TRUE(sendSome(10)) << run.file("err");
    run.terminate();
    EXPECT_EQ(run.finish(), 0) << run.file("err") << run.shellErrors();

    const std::string err = run.file("err");
    EXPECT_EQ(countOf(err, "disk is full"), 1u) << err;
    EXPECT_NE(err.find("tarvik2-decode: archive disk/a.sqlite: nothing added: database or disk "
                       "is full; frames received live are kept to try again\n"),
              std::string::npos)
        << err;
    const std::string recorded = decoded({run.path("r.kss").string()});
    EXPECT_EQ(jsonRecords(recorded).at("adcs").size(), static_cast<std::size_t>(sent));
    EXPECT_EQ(decoded({"--from-archive", "--archive", run.path("a.sqlite").string()}), recorded);
}

}  // namespace
}  // namespace tarvik
