// The formats peers read and write, and frame submission, through tarvik2-decode.
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>

#include "decode_command.h"
#include "frame_builder.h"

namespace tarvik {
namespace {

using testing::Bytes;

// What one run of the command gives back: its exit status and everything it wrote to standard
// output and standard error.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the command in-process with args as its whole argument list (no program name), collecting
// both streams in memory so that tests can compare whole outputs.
Outcome run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = runDecodeCommand(args, out, err);
    return {status, out.str(), err.str()};
}

// Path of name inside the temporary folder, as the std::string the command takes.
std::string path(const QTemporaryDir& dir, const char* name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

// Writes the bytes exactly as given in binary mode, so CR LF endings, byte order marks and escape
// bytes reach the file unchanged; an existing file is truncated.
void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
void writeFile(const std::string& path, const Bytes& bytes) {
    writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// An eight-byte big-endian millisecond count, most significant byte first (shift 56 down to 0),
// KISS-encoded with 9 as kissEncode's second argument, unlike the frames it precedes; ms = 258
// gives six zero bytes, then 01 and 02.
Bytes binaryStamp(std::uint64_t ms) {
    Bytes payload;
    for (int shift = 56; shift >= 0; shift -= 8) payload.push_back(static_cast<std::uint8_t>(ms >> shift));
    return testing::kissEncode(payload, 9);
}

// A capture as an SDR decoder writes it: a binary timestamp before every
// frame, every kind of packet, a foreign frame, escapes.
Bytes sdrCapture() {
    Bytes capture;
    std::uint64_t ms = 1488622500374ULL;  // 2017-03-04 10:15:00.374 UTC
    // Each frame gets its own stamp and the clock moves on 7000 ms, so consecutive records are
    // seven seconds apart.
    const auto add = [&](const Bytes& frame) {
        testing::append(capture, binaryStamp(ms));
        testing::append(capture, testing::kissEncode(frame));
        ms += 7000;
    };
    // Three rounds of beacon, memory and ADCS packets, nine frames in all, with channels 5 and 2
    // changed each round so that the records differ.
    for (int i = 0; i < 3; ++i) {
        ChannelValues v{};
        v[5] = 80 + i;
        v[2] = 123456 + i;
        Bytes beacon = testing::packetFrame(RecordGroup::Beacon, v);
        // 0xC0 is the KISS frame-end byte, so this byte inside the beacon must be escaped by the
        // encoder and read back as data.
        testing::putByte(beacon, 45, 0xC0);
        add(beacon);
        add(testing::packetFrame(RecordGroup::Mem, v));
        add(testing::packetFrame(RecordGroup::Adcs, v));
    }
    // The same packet layout under another source name, which is the frame submission leaves out.
    testing::FrameHeader other;
    other.source = "DL0XYZ";
    add(testing::packetFrame(RecordGroup::Beacon, ChannelValues{}, other));
    // A bulletin whose text holds non-ASCII bytes; with it the capture has eleven frames.
    add(testing::bulletinFrame("Greetings \xE9t\xE9"));
    return capture;
}

TEST(PeerFormats, CaptureToFramesToCaptureReadsBackTheSame) {
    QTemporaryDir dir;
    const std::string sdr = path(dir, "sdr.kss"), frames = path(dir, "pass.txt"), back = path(dir, "back.kss");
    writeFile(sdr, sdrCapture());
    // Decoding the capture directly gives the reference output that every conversion below must
    // reproduce.
    const Outcome original = run({sdr});
    ASSERT_EQ(original.status, 0) << original.err;
    // Binary timestamps give every record its time.
    EXPECT_NE(original.out.find("\"timestamp\":\"2017-03-04 10:15:00 UTC\""), std::string::npos);
    EXPECT_EQ(original.out.find("\"timestamp\":\"\""), std::string::npos);

    // Capture to frame file, then frame file back to a KISS capture; the rebuilt capture and the
    // frame file, read by detection or by name, must all decode to the same records, times
    // included.
    ASSERT_EQ(run({"--frames-out", frames, sdr}).status, 0);
    ASSERT_EQ(run({"--input-format", "frames", "--kiss-out", back, frames}).status, 0);
    EXPECT_EQ(run({back}).out, original.out);
    EXPECT_EQ(run({"--input-format", "auto", frames}).out, original.out);
    EXPECT_EQ(run({"--input-format", "frames", frames}).out, original.out);

    // The frame file is the network database's form: time, "|", upper-case hex.
    std::ifstream in(frames);
    std::string first;
    std::getline(in, first);
    // The first 50 characters are the 19-character time, the bar and the first 15 frame bytes as
    // 30 hex digits.
    EXPECT_EQ(first.substr(0, 50), "2017-03-04 10:15:00|A2B060A8A4AC60A2A660A8A4ACE103");
}

TEST(PeerFormats, ServerLogToCaptureKeepsTimesAndValues) {
    QTemporaryDir dir;
    std::string log;
    ChannelValues v{};
    v[5] = 77;
    log += testing::serverLogLine("2017-03-04 10:15:00", testing::packetFrame(RecordGroup::Beacon, v)) + "\r\n";
    log += testing::serverLogLine("2017-03-04 10:15:09", testing::packetFrame(RecordGroup::Adcs, v)) + "\r\n";
    log += testing::serverLogLine("2017-03-04 10:16:00", testing::bulletinFrame("Hello there")) + "\r\n";
    const std::string logPath = path(dir, "pass.log"), kiss = path(dir, "pass.kss");
    writeFile(logPath, log);
    // Reads the log as a server log and writes its frames as a KISS capture in the same run.
    const Outcome fromLog = run({"--serverlog", "--kiss-out", kiss, logPath});
    ASSERT_EQ(fromLog.status, 0) << fromLog.err;
    const Outcome fromCapture = run({kiss});
    // A log keeps no hex dump; everything else reads back the same.
    std::string withoutHex = fromCapture.out;
    // Empties the value of every hex field: p += 7 steps over the seven characters of "hex":" and
    // the erase runs to the closing quote, so the comparison below needs the log's own output to
    // carry empty hex values.
    for (std::size_t p = 0; (p = withoutHex.find("\"hex\":\"", p)) != std::string::npos;) {
        p += 7;
        withoutHex.erase(p, withoutHex.find('"', p) - p);
    }
    EXPECT_EQ(withoutHex, fromLog.out);
    // Detection must recognise the log by its content and give the same output as --serverlog.
    EXPECT_EQ(run({"--input-format", "auto", logPath}).out, fromLog.out);
}

TEST(PeerFormats, AutoTellsEachFileByItsContent) {
    QTemporaryDir dir;
    ChannelValues v{};
    v[5] = 12;
    const Bytes beacon = testing::packetFrame(RecordGroup::Beacon, v);
    const std::string line = testing::serverLogLine("2017-03-04 10:15:00", beacon);
    // Names that would mislead a choice by extension.
    const std::string a = path(dir, "a.log"), b = path(dir, "b.kss"), c = path(dir, "c.log");
    // a.log is really a KISS capture with a text timestamp, b.kss a server log line and c.log a
    // frame-file line.
    Bytes capture = testing::kissTimestamp("2017-03-04 10:15:00 UTC");
    testing::append(capture, testing::kissEncode(beacon));
    writeFile(a, capture);
    writeFile(b, line + "\n");
    // The log line minus its first 20 characters, the 19-character time and the character after
    // it, placed behind the frame file's time and bar.
    writeFile(c, "2017-03-04 10:15:00|" + line.substr(20) + "\n");
    const Outcome r = run({"--input-format", "auto", a, b, c});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    int beacons = 0;
    for (std::string l; std::getline(lines, l);) beacons += l.find("\"group\":\"beacon\"") != std::string::npos;
    // One beacon per file, so three only if every file was read in its true format.
    EXPECT_EQ(beacons, 3);
    // An unknown format name is refused with status 2, and so is --serverlog together with a
    // different --input-format.
    EXPECT_EQ(run({"--input-format", "tar", a}).status, 2);
    EXPECT_EQ(run({"--serverlog", "--input-format", "kiss", a}).status, 2);
}

// What editors leave in a frame file does not make it a capture without
// frames; a file that gives nothing is told, as the window tells it, and the
// run still succeeds.
TEST(PeerFormats, FrameFilesWithTrailingBlanksOrAByteOrderMarkAndFilesWithoutFrames) {
    QTemporaryDir dir;
    ChannelValues v{};
    v[5] = 12;
    const std::string hex =
        testing::serverLogLine("2017-03-04 10:15:00", testing::packetFrame(RecordGroup::Beacon, v))
            .substr(20);
    const std::string blanks = path(dir, "blanks.txt"), bom = path(dir, "bom.txt"),
                      prose = path(dir, "notes.kss");
    // Two lines ending in trailing spaces with CR LF and in a tab with LF; both must still parse,
    // five seconds apart.
    writeFile(blanks, "2017-03-04 10:15:00|" + hex + "  \r\n2017-03-04 10:15:05|" + hex + "\t\n");
    // These three bytes are the UTF-8 byte order mark an editor may put before the first line.
    writeFile(bom,
              "\xEF\xBB\xBF"
              "2017-03-04 10:15:10|" +
                  hex + "\n");
    writeFile(prose, "Dear diary,\nno frames today\n");
    for (const char* format : {"auto", "frames"}) {
        SCOPED_TRACE(format);
        // Both files read through detection and by name must give three beacons and nothing on
        // standard error.
        const Outcome r = run({"--input-format", format, blanks, bom});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::istringstream lines(r.out);
        std::vector<std::string> timestamps;
        for (std::string l; std::getline(lines, l);) {
            const auto at = l.find("\"timestamp\":\"");
            if (l.find("\"group\":\"beacon\"") != std::string::npos)
                timestamps.push_back(l.substr(at + 13, 23));
        }
        EXPECT_EQ(timestamps,
                  (std::vector<std::string>{"2017-03-04 10:15:00 UTC", "2017-03-04 10:15:05 UTC",
                                            "2017-03-04 10:15:10 UTC"}));
    }
    // A file without frames is reported on standard error but does not fail the run, and the file
    // after it is still read.
    const Outcome none = run({"--input-format", "auto", prose, bom});
    EXPECT_EQ(none.status, 0);
    // The 28 bytes are the whole prose: 12 for the first line and 16 for the second, each counted
    // with its LF.
    EXPECT_EQ(none.err, "tarvik2-decode: no TARVIK-2 frame in " + prose + "\ntarvik2-decode: " + prose +
                            ": dropped 28 bytes before the first frame\n");
}

TEST(PeerFormats, OutputsNeverReplaceAnInputOrEachOther) {
    QTemporaryDir dir;
    const std::string in = path(dir, "in.kss"), out = path(dir, "out.kss");
    writeFile(in, sdrCapture());
    // An output that names an input is refused with status 2, as are two outputs on one path and
    // an empty output path.
    EXPECT_EQ(run({"--kiss-out", in, in}).status, 2);
    EXPECT_EQ(run({"--kiss-out", out, "--frames-out", out, in}).status, 2);
    EXPECT_EQ(run({"--kiss-out", "", in}).status, 2);
    // A file output alongside --kiss-tcp also ends with status 2.
    EXPECT_EQ(run({"--kiss-out", out, "--kiss-tcp", "127.0.0.1:8001"}).status, 2);
}

// A telemetry server on loopback that takes every frame, or is down.
struct Server {
    QTcpServer server;
    // Each request body received, in the order the requests completed.
    std::vector<QByteArray> bodies;
    // Port 0 lets the system pick a free port; a port that cannot be taken fails the listen as a
    // test expectation, not as an abort.
    explicit Server(quint16 port = 0) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, port));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // Peeks up to 1 MiB without consuming it, so each readyRead looks at the whole
                    // request again until the header end, a Content-Length and the full body are
                    // there; only then is the request read out.
                    const QByteArray all = s->peek(1 << 20);
                    const qsizetype end = all.indexOf("\r\n\r\n");
                    // The search runs in lower case so that the header matches in any letter case;
                    // 15 is the length of "content-length:".
                    const qsizetype at = all.toLower().indexOf("content-length:");
                    if (end < 0 || at < 0) return;
                    const qsizetype length = all.mid(at + 15, all.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    if (all.size() < end + 4 + length) return;
                    bodies.push_back(s->readAll().mid(end + 4, length));
                    // Replies with an empty 200 and closes; deleteLater on disconnect frees each
                    // socket.
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

TEST(PeerFormats, SubmittedFromFilesOnlyWithATimeAndOnlyOnce) {
    QTemporaryDir dir;
    // Points the user data folder into the temporary folder, where the queue that outlives a run
    // is kept; it is unset at the end.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    const std::string sdr = path(dir, "sdr.kss"), untimed = path(dir, "untimed.kss");
    writeFile(sdr, sdrCapture());
    ChannelValues v{};
    writeFile(untimed, testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, v)));

    // A free port, found by listening and closing at once, so that the first run meets a closed
    // port and the server can bind the same port later.
    quint16 port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/telemetry";
    const std::vector<std::string> station = {"--submit", url, "--norad", "99999", "--callsign", "DL0ABC",
                                              "--latitude", "52.5", "--longitude", "-4.25"};
    auto args = [&](std::vector<std::string> more) {
        std::vector<std::string> all = station;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The server is down: the frames stay queued and the run says so. The
    // untimed capture read after it must not borrow the last time of the first.
    const Outcome down = run(args({"--submit-timeout", "1", sdr, untimed}));
    EXPECT_EQ(down.status, 1);
    EXPECT_NE(down.err.find("10 left in the queue"), std::string::npos) << down.err;

    // Up again: the next run sends what was left, and nothing of the untimed capture.
    Server server(port);
    // Only the untimed file is named: the queued frames go out first, and the untimed capture adds
    // nothing because it has no time.
    const Outcome up = run(args({untimed}));
    EXPECT_EQ(up.status, 0) << up.err;
    ASSERT_EQ(server.bodies.size(), 10u);  // every frame of the satellite, the foreign one not
    // The colons in the time are percent-encoded as %3A, and the frame hex starts as in the frame
    // file.
    EXPECT_TRUE(server.bodies[0].startsWith("noradID=99999&source=DL0ABC&timestamp=2017-03-04T10%3A15%3A00.000Z"
                                            "&frame=A2B060A8A4AC60A2A660A8A4ACE103"))
        << server.bodies[0].toStdString();
    // Longitude -4.25 is written as 4.25W and latitude 52.5 as 52.5N.
    EXPECT_TRUE(server.bodies[0].endsWith("&locator=longLat&longitude=4.25W&latitude=52.5N&version=1.7"));
    // A further run adds nothing: queued frames are sent only once and the untimed capture still
    // does not qualify.
    EXPECT_EQ(run(args({"--submit-timeout", "1", untimed})).status, 0);
    EXPECT_EQ(server.bodies.size(), 10u);
    // --submit without NORAD id, callsign and position is refused with status 2.
    EXPECT_EQ(run({"--submit", url, sdr}).status, 2);  // a submission needs the station
    qunsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace tarvik
