// The command-line tool on audio, end to end with the real soundmodem:
// recordings read to their end, UDP audio until SIGTERM, and nothing left
// behind however the tool ends.
#include <gtest/gtest.h>

#include <cmath>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "kiss_reader.h"
#include "test_audio.h"
#include "time_text.h"

namespace tarvik {
namespace {

using testing::Bytes;

// What the soundmodem hands on: the frame as the generator sent it (a
// command: the destination's C bit set), the information field ended by LF.
Bytes asHeard(Bytes frame) {
    frame[6] |= 0x80;
    frame.push_back(0x0A);
    return frame;
}

// The records the frames decode to when read from a capture, in order: hex dumps and bulletins.
std::vector<std::string> expectedLines(const std::vector<testing::PlacedFrame>& frames) {
    Bytes capture;
    for (const auto& f : frames) testing::append(capture, testing::kissEncode(asHeard(f.frame)));
    RecordStore store;
    ReadListener quiet;
    readKissBytes(capture, store, quiet);
    std::vector<std::string> lines;
    std::size_t next[3] = {0, 0, 0};
    for (const auto& f : frames) {
        if (f.frame[19] == 'd' || f.frame[19] == 'h') {  // beacon or MEM, by its first type byte
            const RecordGroup g = f.frame[19] == 'd' ? RecordGroup::Beacon : RecordGroup::Mem;
            lines.push_back(store.recordAt(g, ++next[static_cast<int>(g)]).hexDump);
        } else {
            lines.push_back("bulletin");
        }
    }
    return lines;
}

struct ToolRun {
    int status = -1;
    std::vector<nlohmann::json> lines;
    std::string err;
};

class AudioCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string missing = testing::missingSoundmodem(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tmp")));
    }
    std::filesystem::path path(const std::string& name) const {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
    // The tool's temporary folders go to a folder of the test's own.
    void prepare(QProcess& tool, const QString& pathVariable = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("HOME"), dir.path());
        if (!pathVariable.isNull()) env.insert(QStringLiteral("PATH"), pathVariable);
        tool.setProcessEnvironment(env);
    }
    QStringList leftFolders() const {
        return QDir(dir.filePath(QStringLiteral("tmp")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    static std::vector<nlohmann::json> parse(const QByteArray& out) {
        std::vector<nlohmann::json> lines;
        std::istringstream in(out.toStdString());
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    ToolRun run(const QStringList& args, const QString& pathVariable = {}) const {
        QProcess tool;
        prepare(tool, pathVariable);
        tool.start(QStringLiteral(TARVIK_DECODE_TOOL), args);
        ToolRun r;
        if (!tool.waitForFinished(120000)) return r;
        r.status = tool.exitCode();
        r.lines = parse(tool.readAllStandardOutput());
        r.err = tool.readAllStandardError().toStdString();
        return r;
    }

    QTemporaryDir dir;
};

bool waitFor(const std::function<bool()>& done, int limitMs = 60000) {
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired()) QThread::msleep(20);
    return done();
}

// The soundmodem started by process `parent`, or 0.
qint64 childModem(qint64 parent) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');
        if (close == std::string::npos || text.find("(direwolf)") == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        qint64 ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) return pid;
    }
    return 0;
}

bool processGone(qint64 pid) {
    return waitFor([pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // Gone, or a zombie its new parent has not reaped yet.
        const auto close = text.rfind(')');
        return text.empty() || (close != std::string::npos && text[close + 2] == 'Z');
    });
}

TEST_F(AudioCommandTest, RecordingsAreReadToTheirEndWithEveryFrameItsBytesTimeAndLevel) {
    const std::int64_t start = *utcSecondsOfDateTime("2017-03-04 10:15:00");
    struct Case {
        const char* file;
        int baud;
        int rate;
        bool startOption;  // else from the file's name
    };
    const Case cases[] = {
        {"pass-1200.wav", 1200, 44100, true},
        {"pass-9600.flac", 9600, 48000, true},
        {"gqrx_20170304_101500_145825000.flac", 1200, 48000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const testing::Recording recording =
            testing::writeRecording(path(c.file), testing::passFrames(6), c.baud, c.rate, 1.1);
        ASSERT_EQ(recording.frames.size(), 6u);
        QStringList args{
            QStringLiteral("--audio-file"), QString::fromStdString(path(c.file).string()),
            QStringLiteral("--modem"),      QString::number(c.baud),
            QStringLiteral("--no-archive"), QStringLiteral("-v")};
        if (c.startOption)
            args << QStringLiteral("--start-time") << QStringLiteral("2017-03-04 10:15:00");
        const ToolRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> want = expectedLines(recording.frames);
        ASSERT_EQ(r.lines.size(), want.size()) << r.err;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const auto& line = r.lines[i];
            if (want[i] == "bulletin") {
                EXPECT_EQ(line["bulletin"], "CQ CQ de TARVIK2\n");  // the generator's line end
                continue;
            }
            EXPECT_EQ(line["hex"], want[i]) << i;
            const auto time = utcSecondsOfReadersTime(line["timestamp"].get<std::string>());
            ASSERT_TRUE(time) << line["timestamp"];
            EXPECT_LE(std::abs(static_cast<double>(*time - start) - recording.frames[i].endSeconds),
                      1.0)
                << i;
        }
        // Verbose: each frame's level, about 50 for the generator's signal,
        // which peaks at a quarter of full scale.
        const std::regex level(R"(: frame [^:]+:\d\d:\d\d UTC: audio level (\d+) \(ok\)\n)");
        std::size_t levels = 0;
        for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), level);
             it != std::sregex_iterator(); ++it) {
            EXPECT_NEAR(std::stoi((*it)[1]), 50, 3);
            ++levels;
        }
        EXPECT_EQ(levels, recording.frames.size()) << r.err;
        EXPECT_NE(r.err.find("read to its end"), std::string::npos) << r.err;
        EXPECT_EQ(leftFolders(), QStringList());
    }
}

TEST_F(AudioCommandTest, RecordingsPastFullScaleAreClippedNotWrapped) {
    // Vorbis keeps samples past full scale; read as integers they wrapped to
    // the other end of the range and hardly a frame came through.
    // A little noise, as on the air: wrapped, its peaks hide the tones; a
    // clean loud tone still swings at its frequency when wrapped.
    const testing::Recording recording = testing::writeRecording(
        path("pass.wav"), testing::passFrames(4), 1200, 48000, 0.3, false, 5);
    ASSERT_EQ(recording.frames.size(), 4u);
    // The generator's signal peaks at a quarter of full scale: six times that is one and a half.
    ASSERT_GT(testing::writeLouder(path("pass.wav"), path("loud.ogg"), 6), 1.4);
    ASSERT_GT(testing::writeLouder(path("pass.wav"), path("loud.wav"), 6), 0.99);
    const std::vector<std::string> want = expectedLines(recording.frames);
    for (const char* name : {"loud.wav", "loud.ogg"}) {
        SCOPED_TRACE(name);
        const ToolRun r =
            run({QStringLiteral("--audio-file"), QString::fromStdString(path(name).string()),
                 QStringLiteral("--no-archive"), QStringLiteral("-v")});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), want.size()) << r.err;
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(r.lines[i]["hex"], want[i]) << i;
        // Cut off at full scale, and said so.
        const std::regex clipping(R"(: frame without time: audio level \d+ \(clipping\)\n)");
        EXPECT_EQ(std::distance(std::sregex_iterator(r.err.begin(), r.err.end(), clipping),
                                std::sregex_iterator()),
                  static_cast<std::ptrdiff_t>(want.size()))
            << r.err;
    }
}

TEST_F(AudioCommandTest, ARecordingDecodedAgainAddsNoReceptionsToTheArchive) {
    // A frame's time is the recording's start plus the audio fed when it came
    // out, a little after its end: gaps are chosen so that no frame ends near
    // a second's turn, and both runs give each frame the same second.
    testing::Recording recording;
    const auto clearOfTurns = [](const testing::Recording& r) {
        if (r.frames.empty()) return false;
        for (const auto& frame : r.frames) {
            const double part = frame.endSeconds - std::floor(frame.endSeconds);
            if (part < 0.05 || part > 0.65) return false;
        }
        return true;
    };
    for (double gap = 0.5; gap < 1.5 && !clearOfTurns(recording); gap += 0.05)
        recording = testing::writeRecording(path("pass.wav"), testing::passFrames(5), 1200, 48000, gap);
    ASSERT_TRUE(clearOfTurns(recording));
    ASSERT_EQ(recording.frames.size(), 5u);
    const QString archive = QString::fromStdString(path("archive.sqlite").string());
    for (int round = 0; round < 2; ++round) {
        const ToolRun r =
            run({QStringLiteral("--audio-file"), QString::fromStdString(path("pass.wav").string()),
                 QStringLiteral("--start-time"), QStringLiteral("2017-03-04 10:15:00"),
                 QStringLiteral("--archive"), archive, QStringLiteral("--station"),
                 QStringLiteral("QS1GS")});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.lines.size(), 5u) << r.err;
    }
    QProcess tool;
    prepare(tool);
    tool.start(QStringLiteral(TARVIK_DECODE_TOOL),
               {QStringLiteral("--archive"), archive, QStringLiteral("--archive-summary")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const nlohmann::json summary =
        nlohmann::json::parse(tool.readAllStandardOutput().toStdString());
    EXPECT_EQ(summary["frames"], 5) << summary;
    EXPECT_EQ(summary["receptions"], 5) << summary;
}

TEST_F(AudioCommandTest, RecordingWithoutStartTimeSaysItsFramesCarryNoTime) {
    ASSERT_EQ(testing::writeRecording(path("pass.wav"), testing::passFrames(1), 1200, 48000, 0.3)
                  .frames.size(),
              1u);
    const ToolRun r =
        run({QStringLiteral("--audio-file"), QString::fromStdString(path("pass.wav").string()),
             QStringLiteral("--no-archive")});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0]["timestamp"], "");
    EXPECT_NE(r.err.find("its start time is not known, so its frames carry no time"),
              std::string::npos)
        << r.err;
}

TEST_F(AudioCommandTest, WrongUseAndAMissingSoundmodemAreTold) {
    struct Case {
        QStringList args;
        int status;
        const char* told;
    };
    const QString file = QString::fromStdString(path("none.wav").string());
    const Case cases[] = {
        {{QStringLiteral("--audio-file"), file, QStringLiteral("--start-time"),
          QStringLiteral("2017-03-04")},
         2,
         "--start-time needs a UTC time \"YYYY-MM-DD hh:mm:ss\", not \"2017-03-04\""},
        {{QStringLiteral("--audio-udp"), QStringLiteral("7355"), QStringLiteral("--channel"),
          QStringLiteral("right")},
         2,
         "--audio-udp excludes --channel"},
        {{QStringLiteral("--kiss-tcp"), QStringLiteral("127.0.0.1"), QStringLiteral("--modem"),
          QStringLiteral("9600")},
         2,
         "--modem needs --audio-device, --audio-udp or --audio-file"},
        {{QStringLiteral("--audio-file"), file, QStringLiteral("--no-archive")}, 1, "none.wav: "},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    }
    // The soundmodem not installed: said with the command that installs it.
    const ToolRun r =
        run({QStringLiteral("--audio-udp"), QStringLiteral("7355"), QStringLiteral("--no-archive")},
            dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("direwolf is not installed; install it with: sudo apt-get install direwolf"),
        std::string::npos)
        << r.err;
}

TEST_F(AudioCommandTest, KilledWhileTheSoundmodemStartsLeavesNoFolder) {
    // Killed before the soundmodem has read its configuration: nothing of it
    // may stay in the temporary folder, since nothing is left to remove it.
    for (int round = 0; round < 2; ++round) {
        quint16 port = 0;
        {
            QUdpSocket probe;
            probe.bind(QHostAddress::LocalHost, 0);
            port = probe.localPort();
        }
        QProcess tool;
        prepare(tool);
        tool.start(
            QStringLiteral(TARVIK_DECODE_TOOL),
            {QStringLiteral("--audio-udp"), QString::number(port), QStringLiteral("--no-archive")});
        ASSERT_TRUE(tool.waitForStarted());
        QByteArray err;
        ASSERT_TRUE(waitFor([&] {
            tool.waitForReadyRead(20);
            err += tool.readAllStandardError();
            return err.contains("starting direwolf");
        })) << err.toStdString();
        ::kill(static_cast<pid_t>(tool.processId()), SIGKILL);
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(leftFolders(), QStringList()) << round;
    }
}

TEST_F(AudioCommandTest, UdpAudioUntilSigtermOrKillLeavesNoSoundmodemAndNoFolder) {
    const testing::Recording recording =
        testing::writeRecording(path("udp.wav"), testing::passFrames(2), 1200, 48000, 0.3);
    ASSERT_EQ(recording.frames.size(), 2u);
    int rate = 0;
    const std::vector<std::int16_t> samples = testing::readMono(path("udp.wav"), rate);

    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer holds a signal back until its thread next calls into
        // the C library from code it watches; the tool's event loop waits in
        // GLib, which the suppressions tell it to ignore, so SIGTERM waits
        // for the next event. Without ThreadSanitizer it ends the wait at once.
        if (signal == SIGTERM) continue;
#endif
        quint16 port = 0;
        {
            QUdpSocket probe;
            probe.bind(QHostAddress::LocalHost, 0);
            port = probe.localPort();
        }
        QProcess tool;
        prepare(tool);
        tool.start(
            QStringLiteral(TARVIK_DECODE_TOOL),
            {QStringLiteral("--audio-udp"), QString::number(port), QStringLiteral("--no-archive")});
        ASSERT_TRUE(tool.waitForStarted());
        QByteArray err;
        ASSERT_TRUE(waitFor([&] {
            tool.waitForReadyRead(50);
            err += tool.readAllStandardError();
            return err.contains("receiving from UDP port");
        })) << err.toStdString();
        const qint64 modem = childModem(tool.processId());
        ASSERT_NE(modem, 0);
        // The audio at the pace of real time, 20 ms a datagram.
        QUdpSocket socket;
        const std::size_t step = static_cast<std::size_t>(rate) / 50;
        for (std::size_t i = 0; i < samples.size(); i += step) {
            const std::size_t n = std::min(step, samples.size() - i);
            socket.writeDatagram(reinterpret_cast<const char*>(&samples[i]),
                                 static_cast<qint64>(n * 2), QHostAddress::LocalHost, port);
            QThread::msleep(20);
        }
        QByteArray out;
        ASSERT_TRUE(waitFor([&] {
            tool.waitForReadyRead(50);
            out += tool.readAllStandardOutput();
            return out.count('\n') >= 2;
        })) << err.toStdString();
        const std::vector<nlohmann::json> lines = parse(out);
        const std::vector<std::string> want = expectedLines(recording.frames);
        ASSERT_EQ(lines.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(lines[i]["hex"], want[i]);

        ::kill(static_cast<pid_t>(tool.processId()), signal);
        ASSERT_TRUE(tool.waitForFinished(30000));
        if (signal == SIGTERM) {
            EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        }
        EXPECT_TRUE(processGone(modem));
        EXPECT_EQ(leftFolders(), QStringList());
    }
}

}  // namespace
}  // namespace tarvik
