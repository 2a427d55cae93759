// Against the real soundmodem: recordings made with its generator, UDP audio
// sent on loopback at the pace of real time, ALSA's null capture device.
#include "audio_reception.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <csignal>
#include <fstream>
#include <functional>

#include "record_store.h"
#include "test_audio.h"
#include "time_text.h"

namespace tarvik {
namespace {

using testing::Bytes;

// One frame as the listener received it: its bytes, and its timestamp text, which is empty when
// the frame carries no time.
struct Heard {
    Bytes frame;
    std::string time;
};

// Collects every satellite frame the stream passes on, in arrival order, so tests can compare them
// with the frames written into the recording; the fixture shares one listener, so tests clear
// heard before each run.
class HeardFrames : public ReadListener {
  public:
    bool watchesFrames() const override { return true; }
    // Copies the span and the view into owned values, since heard is read long after the call
    // returns.
    void satelliteFrame(std::span<const std::uint8_t> frame, std::string_view timestamp,
                        bool) override {
        heard.push_back({Bytes(frame.begin(), frame.end()), std::string(timestamp)});
    }
    std::vector<Heard> heard;
};

// Runs the Qt event loop in slices of up to 50 ms until done() holds or limitMs runs out, then
// asks done() once more so a condition met in the last slice still counts; the reception's signals
// and the connected lambdas run only while events are processed here.
bool waitFor(const std::function<bool()>& done, int limitMs = 120000) {
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

bool processGone(qint64 pid) {
    // Signal 0 sends nothing and only checks the process exists; kill fails once the pid is gone,
    // so this polls for up to 20 s.
    return waitFor([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 20000);
}

// The soundmodem's temporary folders left in this run's temporary folder.
QStringList leftFolders() {
    // Matches folders named tarvik2-audio- plus six characters in Qt's temporary path; an empty
    // list means the run left nothing behind.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("tarvik2-audio-??????")}, QDir::Dirs);
}

// What the soundmodem hands on: the frame as the generator sent it, a
// command (the destination's C bit set), its information field ended by the
// line's LF.
Bytes asHeard(Bytes frame) {
    frame[6] |= 0x80;
    frame.push_back(0x0A);
    return frame;
}

// Each test gets its own QTemporaryDir for recordings, removed with the fixture, and a LiveStream
// that hands decoded frames to listener.
class AudioReceptionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips with the helper's message when the soundmodem is not available, rather than
        // failing.
        if (const std::string missing = testing::missingSoundmodem(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(dir.isValid());
    }
    std::filesystem::path path(const char* name) const {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }

    QTemporaryDir dir;
    RecordStore store;
    HeardFrames listener;
    // Declared after store and listener because members are built in declaration order and the
    // stream is built from both.
    LiveStream stream{store, listener};
};

// Six recordings cover mono and stereo, WAV and FLAC, both modem speeds, several sample rates,
// each channel choice, and start times given or taken from the file name; each must yield all six
// frames in order.
TEST_F(AudioReceptionTest, RecordingsGiveEveryFrameWithItsBytesAndItsPlaceInTheAudioAsTime) {
    const std::int64_t start = *utcSecondsOfDateTime("2017-03-04 10:15:00");
    struct Case {
        const char* file;
        int baud;
        int rate;
        bool stereo;
        AudioChannel channel;
        bool startOption;  // else from the file's name
    };
    const Case cases[] = {
        {"pass-1200.wav", 1200, 44100, false, AudioChannel::Left, true},
        {"gqrx_20170304_101500_145825000.wav", 1200, 48000, false, AudioChannel::Left, false},
        {"pass-1200-right.flac", 1200, 48000, true, AudioChannel::Right, true},
        {"pass-1200-both.wav", 1200, 22050, true, AudioChannel::Both, true},
        {"pass-9600.wav", 9600, 48000, false, AudioChannel::Left, true},
        {"SDRSharp_20170304_101500Z_145825000Hz_AF.flac", 9600, 96000, false, AudioChannel::Left,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const testing::Recording recording = testing::writeRecording(
            path(c.file), testing::passFrames(6), c.baud, c.rate, 1.3, c.stereo);
        ASSERT_EQ(recording.frames.size(), 6u);

        // The fixture's listener outlives each case, so frames from the previous case are dropped
        // first.
        listener.heard.clear();
        // A fresh reception per case, so each case starts and finishes its own soundmodem.
        AudioReception reception(stream);
        AudioSettings settings;
        settings.kind = AudioSettings::Kind::File;
        settings.file = QString::fromStdString(path(c.file).string());
        settings.modem = c.baud;
        settings.channel = c.channel;
        if (c.startOption) settings.startTime = start;
        bool finished = false;
        QObject::connect(&reception, &AudioReception::finished, [&] { finished = true; });
        qint64 pid = 0;
        // Keeps the last nonzero soundmodem id seen on any state change, so it is still known
        // after the run finishes for the check that the process has ended.
        QObject::connect(&reception, &AudioReception::stateChanged, [&] {
            if (reception.modemProcessId() != 0) pid = reception.modemProcessId();
        });
        ASSERT_TRUE(reception.start(settings)) << reception.reason().toStdString();
        ASSERT_TRUE(waitFor([&] { return finished; }));
        EXPECT_EQ(reception.state(), AudioReception::State::Finished)
            << reception.stateText().toStdString();
        // Whether given as an option or read from the file name, the start must come out the same,
        // since both kinds of case are checked against start.
        EXPECT_EQ(reception.startTime(), std::optional<std::int64_t>(start));

        // Counts are compared first so the loop below indexes both lists within range.
        ASSERT_EQ(listener.heard.size(), recording.frames.size());
        for (std::size_t i = 0; i < recording.frames.size(); ++i) {
            EXPECT_EQ(listener.heard[i].frame, asHeard(recording.frames[i].frame)) << i;
            // An empty optional means the timestamp text could not be read as a UTC time.
            const auto time = utcSecondsOfReadersTime(listener.heard[i].time);
            ASSERT_TRUE(time) << listener.heard[i].time;
            // Within a second of where the frame ends in the audio.
            EXPECT_LE(std::abs(static_cast<double>(*time - start) - recording.frames[i].endSeconds),
                      1.0)
                << i << " " << listener.heard[i].time << " ends at "
                << recording.frames[i].endSeconds << " s";
        }
        // Zero would mean no state change ever reported a running soundmodem.
        ASSERT_NE(pid, 0);
        EXPECT_TRUE(processGone(pid));
        EXPECT_EQ(leftFolders(), QStringList());
    }
}

// With no start time given and none in the file's name, frames still come through, each with an
// empty timestamp.
TEST_F(AudioReceptionTest, RecordingWithoutStartTimeGivesFramesWithoutTimeAndSaysSo) {
    const testing::Recording recording =
        testing::writeRecording(path("pass.wav"), testing::passFrames(2), 1200, 48000, 0.5);
    ASSERT_EQ(recording.frames.size(), 2u);
    AudioReception reception(stream);
    AudioSettings settings;
    settings.kind = AudioSettings::Kind::File;
    settings.file = QString::fromStdString(path("pass.wav").string());
    QStringList states;
    QObject::connect(&reception, &AudioReception::stateChanged,
                     [&](const QString& text) { states << text; });
    bool finished = false;
    QObject::connect(&reception, &AudioReception::finished, [&] { finished = true; });
    ASSERT_TRUE(reception.start(settings));
    ASSERT_TRUE(waitFor([&] { return finished; }));
    ASSERT_EQ(listener.heard.size(), 2u);
    for (const Heard& h : listener.heard) EXPECT_EQ(h.time, "");
    // The note about the missing time arrives through stateChanged; the final state text then only
    // names the file and says it was read to its end.
    EXPECT_TRUE(states.join('\n').contains(
        QStringLiteral("its start time is not known, so its frames carry no time")))
        << states.join('\n').toStdString();
    EXPECT_EQ(reception.stateText(), QStringLiteral("pass.wav read to its end"));
}

// Stopping a file reception before its end must end the soundmodem and remove its temporary
// folder.
TEST_F(AudioReceptionTest, StoppedInTheMiddleLeavesNoProcessAndNoFolder) {
    const testing::Recording recording =
        testing::writeRecording(path("long.wav"), testing::passFrames(3), 1200, 48000, 20);
    ASSERT_EQ(recording.frames.size(), 3u);
    AudioReception reception(stream);
    AudioSettings settings;
    settings.kind = AudioSettings::Kind::File;
    settings.file = QString::fromStdString(path("long.wav").string());
    ASSERT_TRUE(reception.start(settings));
    // Read right after start(), so a soundmodem id is expected as soon as start() returns true.
    const qint64 pid = reception.modemProcessId();
    ASSERT_NE(pid, 0);
    // Waiting for Receiving makes stop() interrupt decoding rather than startup.
    ASSERT_TRUE(waitFor([&] { return reception.state() == AudioReception::State::Receiving; }));
    reception.stop();
    // Checked at once, without waiting, so the state must change within stop() itself.
    EXPECT_EQ(reception.state(), AudioReception::State::Stopped);
    EXPECT_TRUE(processGone(pid));
    EXPECT_EQ(leftFolders(), QStringList());
}

// Both failures must show as start() returning false and as a reason in stateText.
TEST_F(AudioReceptionTest, UnreadableRecordingAndMissingSoundmodemAreToldAndStartNothing) {
    // A file that begins like WAV but holds no audio.
    std::ofstream(path("not-audio.wav")) << "RIFF but not really";
    AudioReception reception(stream);
    AudioSettings settings;
    settings.kind = AudioSettings::Kind::File;
    settings.file = QString::fromStdString(path("not-audio.wav").string());
    EXPECT_FALSE(reception.start(settings));
    EXPECT_TRUE(reception.stateText().startsWith(QStringLiteral("not receiving (") + settings.file))
        << reception.stateText().toStdString();

    // PATH is pointed at the test's folder, which holds no direwolf, and restored before the
    // checks so later tests see the real one; the same settings switched to UDP make the program
    // lookup the failing step.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit());
    settings.kind = AudioSettings::Kind::Udp;
    EXPECT_FALSE(reception.start(settings));
    qputenv("PATH", path);
    EXPECT_EQ(reception.stateText(),
              QStringLiteral("not receiving (direwolf is not installed; install it with: sudo "
                             "apt-get install direwolf)"));
    // No soundmodem id remains after either failed start.
    EXPECT_EQ(reception.modemProcessId(), 0);
}

// Sends mono samples to 127.0.0.1:port as SDR programs do, 20 ms a datagram, at the pace of real
// time.
void sendUdpAudio(const std::vector<std::int16_t>& samples, int rate, quint16 port) {
    QUdpSocket socket;
    // Samples per datagram, a fiftieth of a second: 48000 Hz gives 960 samples, 1920 bytes of
    // 16-bit audio; the last datagram may be shorter.
    const std::size_t step = static_cast<std::size_t>(rate) / 50;
    QElapsedTimer clock;
    clock.start();
    for (std::size_t i = 0; i < samples.size(); i += step) {
        const std::size_t n = std::min(step, samples.size() - i);
        socket.writeDatagram(reinterpret_cast<const char*>(&samples[i]), static_cast<qint64>(n * 2),
                             QHostAddress::LocalHost, port);
        // Milliseconds from the first send to the end of the samples sent so far, e.g. 960 * 1000
        // / 48000 = 20 after the first datagram at 48000 Hz; the loop below holds the pace to that
        // while still processing events.
        const qint64 due = static_cast<qint64>((i + n) * 1000 / static_cast<std::size_t>(rate));
        while (clock.elapsed() < due) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

quint16 freeUdpPort() {
    QUdpSocket probe;
    // Port 0 lets the system choose a free port; the probe closes when it goes out of scope,
    // leaving the port for the reception to bind.
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Live UDP audio stamps frames with the wall clock, and a killed soundmodem is started again after
// a pause and then receives as before.
TEST_F(AudioReceptionTest,
       UdpAudioGivesFramesWithTheirArrivalAndTheSoundmodemIsRestartedWhenItDies) {
    const testing::Recording recording =
        testing::writeRecording(path("udp.wav"), testing::passFrames(3), 1200, 48000, 0.4);
    ASSERT_EQ(recording.frames.size(), 3u);
    int rate = 0;
    const std::vector<std::int16_t> samples = testing::readMono(path("udp.wav"), rate);

    AudioReception reception(stream);
    AudioSettings settings;
    settings.kind = AudioSettings::Kind::Udp;
    settings.udpPort = freeUdpPort();
    settings.rate = rate;
    QStringList states;
    QObject::connect(&reception, &AudioReception::stateChanged,
                     [&](const QString& text) { states << text; });
    ASSERT_TRUE(reception.start(settings));
    ASSERT_TRUE(waitFor([&] { return reception.state() == AudioReception::State::Receiving; }))
        << states.join('\n').toStdString();
    EXPECT_EQ(reception.stateText(),
              QStringLiteral("receiving from UDP port %1 (1200 bd AFSK)").arg(settings.udpPort));

    // The first round decodes, then kills the soundmodem and waits for its restart; the second
    // round checks that the new soundmodem decodes the same audio, and the break skips a second
    // kill.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        listener.heard.clear();
        // Whole seconds taken before sending and after the last frame bound every frame's
        // timestamp, since live frames take their time of arrival.
        const std::int64_t before = QDateTime::currentSecsSinceEpoch();
        sendUdpAudio(samples, rate, settings.udpPort);
        ASSERT_TRUE(
            waitFor([&] { return listener.heard.size() >= recording.frames.size(); }, 20000));
        const std::int64_t after = QDateTime::currentSecsSinceEpoch();
        ASSERT_EQ(listener.heard.size(), recording.frames.size());
        for (std::size_t i = 0; i < recording.frames.size(); ++i) {
            EXPECT_EQ(listener.heard[i].frame, asHeard(recording.frames[i].frame)) << i;
            const auto time = utcSecondsOfReadersTime(listener.heard[i].time);
            ASSERT_TRUE(time) << listener.heard[i].time;
            EXPECT_GE(*time, before);
            EXPECT_LE(*time, after);
        }
        // A real signal was heard, so the reported level must be above the low mark.
        EXPECT_GT(reception.level(), kLowLevel);
        if (round == 1) break;

        // The soundmodem dies: reception waits the pause of a lost TNC and starts it again.
        const qint64 pid = reception.modemProcessId();
        ASSERT_NE(pid, 0);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        // Waiting is the state between the process dying and its restart; its text names the cause
        // and the pause.
        ASSERT_TRUE(waitFor([&] { return reception.state() == AudioReception::State::Waiting; }));
        EXPECT_TRUE(reception.stateText().startsWith(
            QStringLiteral("direwolf stopped (it was killed or crashed)")))
            << reception.stateText().toStdString();
        EXPECT_TRUE(reception.stateText().endsWith(QStringLiteral("; starting again in 1 s")))
            << reception.stateText().toStdString();
        EXPECT_EQ(reception.shortStateText(), QStringLiteral("restart in 1 s"));
        ASSERT_TRUE(waitFor([&] { return reception.state() == AudioReception::State::Receiving; }));
        // A different id shows that a new process was started.
        EXPECT_NE(reception.modemProcessId(), pid);
    }
    // Taken before stop() so processGone can check that the last soundmodem ended.
    const qint64 pid = reception.modemProcessId();
    reception.stop();
    EXPECT_TRUE(processGone(pid));
    EXPECT_EQ(leftFolders(), QStringList());
}

// ALSA's null device gives only silence, so the reported level must be judged low; where the
// device cannot run, the test skips instead of failing.
TEST_F(AudioReceptionTest, SoundCardPathRunsOnAlsasNullDeviceAndCallsItsSilenceTooLow) {
    AudioReception reception(stream);
    AudioSettings settings;
    settings.kind = AudioSettings::Kind::Device;
    settings.device = QStringLiteral("null");
    ASSERT_TRUE(reception.start(settings));
    if (!waitFor([&] { return reception.state() == AudioReception::State::Receiving; }, 20000)) {
        GTEST_SKIP() << "ALSA's null capture device does not run here: "
                     << reception.stateText().toStdString();
    }
    EXPECT_EQ(reception.stateText(),
              QStringLiteral("receiving from sound card null (1200 bd AFSK)"));
    // The soundmodem's statistics come once a second.
    ASSERT_TRUE(waitFor([&] { return reception.level() >= 0; }, 20000));
    EXPECT_EQ(levelVerdict(reception.level()), AudioLevel::Low);
    const qint64 pid = reception.modemProcessId();
    reception.stop();
    EXPECT_TRUE(processGone(pid));
    EXPECT_EQ(leftFolders(), QStringList());
}

// start() still returns true for a card that cannot be opened; the failure shows later, when the
// soundmodem exits and reception waits to retry.
TEST_F(AudioReceptionTest, ASoundCardThatCannotBeOpenedIsToldInTheWaitBeforeTheNextStart) {
    AudioReception reception(stream);
    AudioSettings settings;
    settings.kind = AudioSettings::Kind::Device;
    settings.device = QStringLiteral("plughw:9,0");  // no tenth card
    ASSERT_TRUE(reception.start(settings));
    ASSERT_TRUE(waitFor([&] { return reception.state() == AudioReception::State::Waiting; }, 20000))
        << reception.stateText().toStdString();
    // The wait's text carries the exit status and the soundmodem's own message about the device,
    // followed by the pause.
    const QString text = reception.stateText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("direwolf stopped (exit status ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "): Could not open audio device plughw:9,0 for input; starting again in 1 s")))
        << text.toStdString();
    EXPECT_EQ(reception.retryPauseMs(), 2000);  // the next wait is longer, as for a TNC
    reception.stop();
    EXPECT_EQ(leftFolders(), QStringList());
}

}  // namespace
}  // namespace tarvik
