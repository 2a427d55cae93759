/*
 * Runs the soundmodem as a child process for one audio source and passes its KISS frames to the
 * LiveStream. launch() writes a configuration, starts the process and waits for its output to name
 * a KISS port. onKissPort() then connects a QTcpSocket for live audio; for a recording on Linux,
 * it hands a raw socket and the pipe into the soundmodem's stdin to the RecordingFeeder. Every
 * frame goes through feedKiss(), which filters it and stamps it with its arrival time or its place
 * in the recording. shutDown() tears everything down and bumps generation_, so callbacks queued by
 * an earlier run drop themselves; live losses lead to a doubling retry, and recordings end through
 * endRecording().
 */
#include "audio_reception.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "kiss_channel_filter.h"
#include "kiss_source.h"
#include "recording_feeder.h"

#if defined(__linux__)
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tarvik {

#if defined(__linux__)
namespace {

// A single write() may take fewer bytes than asked, so the loop repeats. An interrupted call is
// retried, and a zero or failing write returns false after part of the data may already be
// written.
bool writeWhole(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace
#endif

// retry_ fires launch() once after modemLost's pause, and countdown_ ticks each second so the
// remaining seconds can be redrawn.
AudioReception::AudioReception(LiveStream& stream, QObject* parent)
    : QObject(parent), stream_(stream) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &AudioReception::launch);
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &AudioReception::countdownTicked);
    startTimer_.setSingleShot(true);
    connect(&startTimer_, &QTimer::timeout, this, [this] {
        modemLost(QStringLiteral("%1 served no KISS port").arg(kSoundmodemProgram));
    });
}

AudioReception::~AudioReception() { stop(); }

bool AudioReception::start(const AudioSettings& settings) {
    // Stopping first means a second start never leaves an old process or feeder running; the
    // backoff, level and failure flag start fresh.
    stop();
    settings_ = settings;
    pauseMs_ = KissSource::kFirstPauseMs;
    recordingFailed_ = false;
    level_ = -1;
    startTime_.reset();
    // A missing program becomes Stopped with an install hint; without this check, live audio would
    // go round modemLost's retry after each failed start.
    if (QStandardPaths::findExecutable(QString::fromLatin1(kSoundmodemProgram)).isEmpty()) {
        setState(State::Stopped, QStringLiteral("%1 is not installed; install it with: %2")
                                     .arg(kSoundmodemProgram, kSoundmodemInstall));
        return false;
    }
    if (settings_.kind == AudioSettings::Kind::File) {
        std::string reason;
        // The recording is opened here only as a test, and the feeder returned is dropped;
        // launch() opens it again.
        if (!RecordingFeeder::open(settings_.file.toStdString(), settings_.channel, reason)) {
            setState(State::Stopped,
                     QStringLiteral("%1: %2").arg(settings_.file, QString::fromStdString(reason)));
            return false;
        }
        // A start time in the settings wins over one read from the file name; when both are
        // absent, frames go in untimed.
        startTime_ =
            settings_.startTime ? settings_.startTime : startTimeOfFileName(settings_.file);
    }
    launch();
    // launch() can fail before returning. For live audio that leaves Waiting, which still counts
    // as started; a failed recording leaves Stopped.
    return state_ != State::Stopped;
}

void AudioReception::stop() {
    retry_.stop();
    countdown_.stop();
    // connectionLost is told only if something ran, so stopping an idle reception reports no loss.
    const bool running = modem_ || feeder_;
    shutDown();
    if (running) stream_.connectionLost();
    // Finished is kept, so a recording read to its end still says so after stop().
    if (state_ != State::Stopped && state_ != State::Finished) setState(State::Stopped);
}

void AudioReception::shutDown() {
    // Bumped first: every queued feeder report and socket-error timer compares it and drops
    // itself.
    ++generation_;
    startTimer_.stop();
    // stopping_ keeps onModemFinished from treating the process's end during this teardown as a
    // loss.
    stopping_ = true;
    if (modem_) {
        modem_->disconnect(this);
        // The feeder may wait in a write the soundmodem no longer takes: it goes first.
        modem_->terminate();
    }
    if (feeder_) feeder_->stop();
    feeder_.reset();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        // The socket is handed to the event loop to delete instead of being destroyed here.
        socket_.release()->deleteLater();
    }
    if (modem_) {
        // Terminate was sent above. After 3 s comes a kill and up to 3 s more of waiting, so
        // shutDown can block the calling thread for about 6 s.
        if (!modem_->waitForFinished(3000)) {
            modem_->kill();
            modem_->waitForFinished(3000);
        }
        modem_.reset();
    }
#if defined(__linux__)
    // The pipe's write end, if the feeder never took it.
    if (audioWriteFd_ >= 0) ::close(audioWriteFd_);
#endif
    audioWriteFd_ = -1;
    // Destroying the QTemporaryDir removes the folder and the configuration in it.
    folder_.reset();
    filter_.reset();
    outputLine_.clear();
    stopping_ = false;
}

qint64 AudioReception::modemProcessId() const { return modem_ ? modem_->processId() : 0; }

QString AudioReception::workFolder() const { return folder_ ? folder_->path() : QString(); }

qint64 AudioReception::secondsLeft() const {
    // Rounded to the nearest second and never shown as 0: 1499 ms gives 1, 1500 gives 2, and 200
    // gives 1.
    const qint64 left = std::max<qint64>(0, retry_.remainingTime());
    return std::max<qint64>(1, (left + 500) / 1000);
}

QString AudioReception::stateText() const {
    const QString what =
        QStringLiteral("%1 (%2)").arg(settings_.name(), modemName(settings_.modem));
    switch (state_) {
        case State::Stopped:
            return detail_.isEmpty() ? QStringLiteral("not receiving")
                                     : QStringLiteral("not receiving (%1)").arg(detail_);
        case State::Starting:
            return QStringLiteral("starting %1 for %2").arg(kSoundmodemProgram, what);
        case State::Receiving:
            // A recording with no known start says so, because its frames go in through
            // feedUntimed.
            if (settings_.kind == AudioSettings::Kind::File && !startTime_) {
                return QStringLiteral(
                           "reading %1; its start time is not known, so its frames carry no time")
                    .arg(what);
            }
            return QStringLiteral("%1 %2").arg(settings_.kind == AudioSettings::Kind::File
                                                   ? QStringLiteral("reading")
                                                   : QStringLiteral("receiving from"),
                                               what);
        case State::Waiting:
            return QStringLiteral("%1; starting again in %2 s").arg(detail_).arg(secondsLeft());
        case State::Finished:
            return QStringLiteral("%1 read to its end").arg(settings_.name());
    }
    return {};
}

QString AudioReception::shortStateText() const {
    switch (state_) {
        case State::Stopped:
            return QStringLiteral("not receiving");
        case State::Starting:
            return QStringLiteral("starting");
        case State::Receiving:
            return settings_.kind == AudioSettings::Kind::File ? QStringLiteral("reading")
                                                               : QStringLiteral("receiving");
        case State::Waiting:
            return QStringLiteral("restart in %1 s").arg(secondsLeft());
        case State::Finished:
            return QStringLiteral("read to its end");
    }
    return {};
}

void AudioReception::setState(State state, const QString& detail) {
    // An unchanged state and detail emit nothing, so repeated calls do not repeat stateChanged.
    if (state == state_ && detail == detail_) return;
    state_ = state;
    detail_ = detail;
    emit stateChanged(stateText());
}

void AudioReception::launch() {
    countdown_.stop();
    const bool file = settings_.kind == AudioSettings::Kind::File;
    int rate = settings_.rate;
    // Only a sound card read on its right channel or both is opened in stereo; UDP audio and a
    // left-channel card are mono.
    int channels =
        settings_.kind == AudioSettings::Kind::Device && settings_.channel != AudioChannel::Left
            ? 2
            : 1;
    if (file) {
        std::string reason;
        feeder_ = RecordingFeeder::open(settings_.file.toStdString(), settings_.channel, reason);
        if (!feeder_) {
            endRecording(QString::fromStdString(reason));
            return;
        }
        rate = feeder_->rate();
        channels = 1;  // the feeder makes it mono
    }
    filter_ =
        std::make_unique<KissChannelFilter>(channels == 2 ? settings_.channel : AudioChannel::Left);

    // A free port on loopback for the soundmodem's KISS.
    quint16 port = 0;
    {
        // The probe is closed when this block ends, which frees the port for the soundmodem; a
        // port of 0 means none was found.
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0)) port = probe.serverPort();
    }
    // A recording comes in on stdin through the pipe, UDP audio as UDP:<port>, and a sound card by
    // its device name.
    const QString input = file ? QStringLiteral("stdin")
                          : settings_.kind == AudioSettings::Kind::Udp
                              ? QStringLiteral("UDP:%1").arg(settings_.udpPort)
                              : settings_.device;
    const QByteArray configText = soundmodemConfig(settings_, input, port, rate, channels).toUtf8();
    QString configPath;
    bool configWritten = false;
#if defined(__linux__)
    // The configuration lives in memory only, handed to the soundmodem as a
    // descriptor it inherits: nothing on disk that a killed run could leave.
    const int configFd = ::memfd_create("direwolf.conf", MFD_CLOEXEC);
    // configFd stays close-on-exec until the child clears the flag. /proc/self/fd/N then names,
    // inside the soundmodem, the same descriptor it inherited.
    if (configFd >= 0) {
        configWritten = writeWhole(configFd, configText);
        configPath = QStringLiteral("/proc/self/fd/%1").arg(configFd);
    }
#else
    folder_ =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tarvik2-audio-XXXXXX"));
    configPath = folder_->filePath(QStringLiteral("direwolf.conf"));
    QSaveFile config(configPath);
    // QSaveFile writes to a temporary file and renames it only on commit(), so no half-written
    // configuration is ever under that name.
    configWritten = folder_->isValid() && config.open(QIODevice::WriteOnly) &&
                    config.write(configText) == configText.size() && config.commit();
#endif
    // Either failure ends a recording for good, while for live audio it goes the way of a lost
    // soundmodem, to a retry.
    if (port == 0 || !configWritten) {
#if defined(__linux__)
        if (configFd >= 0) ::close(configFd);
#endif
        const QString why = port == 0 ? QStringLiteral("no free port on loopback")
                                      : QStringLiteral("the configuration cannot be written");
        if (file) {
            endRecording(why);
        } else {
            modemLost(why);
        }
        return;
    }

    modem_ = std::make_unique<QProcess>();
    // Merging stderr into stdout lets onOutput see the soundmodem's error messages.
    modem_->setProcessChannelMode(QProcess::MergedChannels);
    int audioRead = -1;
#if defined(__linux__)
    if (file) {
        int fds[2];
        // Both ends are close-on-exec; the read end reaches the child only as stdin through dup2,
        // whose copy does not keep that flag.
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            audioRead = fds[0];
            audioWriteFd_ = fds[1];
        }
    }
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec.
    modem_->setChildProcessModifier([parent, audioRead, configFd] {
        // The soundmodem ends with this program, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If this program died before prctl took effect, the child is already reparented and would
        // never get the signal, so it quits.
        if (::getppid() != parent) ::_exit(1);
        if (audioRead >= 0) ::dup2(audioRead, 0);
        // Its configuration's descriptor stays open through exec, in the soundmodem alone.
        ::fcntl(configFd, F_SETFD, 0);
    });
#endif
    connect(modem_.get(), &QProcess::readyReadStandardOutput, this, &AudioReception::onOutput);
    connect(modem_.get(), &QProcess::finished, this, &AudioReception::onModemFinished);
    // A process that fails to start emits no finished(), so that case is forwarded here.
    connect(modem_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) onModemFinished();
    });
    lastLines_.clear();
    setState(State::Starting);
    // If no KISS port is announced within 10 s, startTimer_ reports the soundmodem as lost.
    startTimer_.start(10000);
    modem_->start(
        QStandardPaths::findExecutable(QString::fromLatin1(kSoundmodemProgram)),
        {QStringLiteral("-c"), configPath, QStringLiteral("-t"), QStringLiteral("0"),
         QStringLiteral("-a"), QStringLiteral("1"), QStringLiteral("-q"), QStringLiteral("d")});
#if defined(__linux__)
    // The child holds its own copies. Closing the read end here lets the soundmodem see end of
    // input once the feeder closes the write end.
    if (audioRead >= 0) ::close(audioRead);
    ::close(configFd);
#endif
}

void AudioReception::onOutput() {
    if (!modem_) return;
    // Output comes in arbitrary chunks; outputLine_ keeps an unfinished last line until its
    // newline arrives.
    outputLine_ += modem_->readAllStandardOutput();
    for (qsizetype end; (end = outputLine_.indexOf('\n')) >= 0;) {
        const QString line = QString::fromLocal8Bit(outputLine_.left(end)).trimmed();
        outputLine_.remove(0, end + 1);
        if (line.isEmpty()) continue;
        // What tells why it could not go on; not its notes, levels and frames.
        static const QRegularExpression trouble(
            QStringLiteral("error|could not|cannot|can't|failed"),
            QRegularExpression::CaseInsensitiveOption);
        if (trouble.match(line).hasMatch()) {
            lastLines_.append(line);
            // Only the three latest trouble lines are kept, and only the last is added to a
            // reason.
            if (lastLines_.size() > 3) lastLines_.removeFirst();
        }
        // The soundmodem numbers channels from 0: right is 1, while left and both read channel 0's
        // level.
        const int channel = settings_.channel == AudioChannel::Right ? 1 : 0;
        if (const auto level = levelOfOutputLine(line, channel)) {
            level_ = *level;
            emit levelChanged(level_);
        } else if (const auto port = kissPortOfOutputLine(line);
                   port && state_ == State::Starting) {
            // Once a client is connected the soundmodem offers the port to the next: that is not
            // for us.
            onKissPort(*port);
        }
    }
}

void AudioReception::onKissPort(quint16 port) {
    startTimer_.stop();
    // The soundmodem has read its configuration: where it was a file,
    // nothing is left on disk, whatever happens to this program later.
    folder_.reset();
    if (settings_.kind != AudioSettings::Kind::File) {
        socket_ = std::make_unique<QTcpSocket>();
        connect(socket_.get(), &QTcpSocket::connected, this, [this] {
            // A successful connection resets the backoff, so only failures in a row lengthen the
            // pause.
            pauseMs_ = KissSource::kFirstPauseMs;
            setState(State::Receiving);
        });
        connect(socket_.get(), &QTcpSocket::readyRead, this, &AudioReception::onLiveReadable);
        connect(socket_.get(), &QTcpSocket::errorOccurred, this, [this] {
            onLiveReadable();
            // A soundmodem that died closes the connection first: its end, told a
            // moment later, says more than the closed connection.
            const QString why =
                QStringLiteral("KISS from %1: %2").arg(kSoundmodemProgram, socket_->errorString());
            // The captured generation stops this delayed report from acting on a run that was torn
            // down or restarted meanwhile.
            const quint64 generation = generation_;
            QTimer::singleShot(500, this, [this, generation, why] {
                if (generation == generation_) modemLost(why);
            });
        });
        socket_->connectToHost(QHostAddress::LocalHost, port, QIODevice::ReadOnly);
        return;
    }
#if defined(__linux__)
    const int kiss = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (kiss < 0 ||
        ::connect(kiss, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A failed KISS connection ends the recording instead of retrying.
        if (kiss >= 0) ::close(kiss);
        endRecording(QStringLiteral("no KISS connection to %1").arg(kSoundmodemProgram));
        return;
    }
    setState(State::Receiving);
    const quint64 generation = generation_;
    // The write end now belongs to the feeder, and clearing audioWriteFd_ keeps shutDown from
    // closing it too.
    const int audio = audioWriteFd_;
    audioWriteFd_ = -1;
    // The start is copied so the callback, which runs off this thread, reads no member.
    const std::optional<std::int64_t> start = startTime_;
    feeder_->start(
        audio, kiss, static_cast<pid_t>(modem_->processId()),
        [this, generation, start](std::vector<std::uint8_t> bytes, double seconds) {
            std::optional<std::int64_t> time;
            // Fractions are cut off: a start of 1000 and a frame 12.7 s into the audio give 1012.
            if (start) time = *start + static_cast<std::int64_t>(seconds);
            // The bytes go over whole: nothing of them stays shared with this thread.
            QMetaObject::invokeMethod(
                this,
                [this, generation, bytes = std::move(bytes), time] {
                    // Reports from an earlier start are dropped here, on this thread, where
                    // generation_ can be read.
                    if (generation != generation_) return;
                    // The soundmodem writes a frame's line (with its level)
                    // before the frame's KISS: read it first, whatever order
                    // the two came in here.
                    if (modem_) {
                        modem_->waitForReadyRead(0);
                        onOutput();
                    }
                    feedKiss(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qsizetype>(bytes.size())),
                             time);
                },
                Qt::QueuedConnection);
        },
        [this, generation](std::string reason) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, reason] {
                    if (generation == generation_) endRecording(QString::fromStdString(reason));
                },
                Qt::QueuedConnection);
        });
#endif
}

// Live frames are stamped with the clock when they are read.
void AudioReception::onLiveReadable() {
    if (!socket_) return;
    const QByteArray bytes = socket_->readAll();
    if (!bytes.isEmpty()) feedKiss(bytes, QDateTime::currentSecsSinceEpoch());
}

void AudioReception::feedKiss(const QByteArray& bytes, std::optional<std::int64_t> time) {
    // Without a filter the bytes pass unchanged; if nothing is kept, neither received() nor a
    // failure is signalled.
    const QByteArray kept = filter_ ? filter_->feed(bytes) : bytes;
    if (kept.isEmpty()) return;
    const std::span<const std::uint8_t> span(
        reinterpret_cast<const std::uint8_t*>(kept.constData()),
        static_cast<std::size_t>(kept.size()));
    const bool recorded = time ? stream_.feed(span, *time) : stream_.feedUntimed(span);
    // recordingFailed is emitted at most once per start(), the only place the flag is cleared.
    if (!recorded && !recordingFailed_) {
        recordingFailed_ = true;
        emit recordingFailed();
    }
    emit received();
}

void AudioReception::onModemFinished() {
    // A recording's end during Receiving is left to the feeder's report, so only a soundmodem that
    // ends while Starting counts here.
    if (stopping_ || !modem_) return;
    if (settings_.kind == AudioSettings::Kind::File) {
        // The feeder ends the reading once it has every frame; a soundmodem
        // that ended before is a failure the feeder reports.
        if (state_ == State::Starting) {
            QString why = QStringLiteral("%1 stopped").arg(kSoundmodemProgram);
            if (!lastLines_.isEmpty()) why += QStringLiteral(": %1").arg(lastLines_.last());
            endRecording(why);
        }
        return;
    }
    QString why;
    // The reason says whether the process never started, crashed or was killed, or exited with a
    // code; the last trouble line is added when there is one.
    if (modem_->error() == QProcess::FailedToStart) {
        why = QStringLiteral("%1 could not be started").arg(kSoundmodemProgram);
    } else if (modem_->exitStatus() == QProcess::CrashExit) {
        why = QStringLiteral("%1 stopped (it was killed or crashed)").arg(kSoundmodemProgram);
    } else {
        why = QStringLiteral("%1 stopped (exit status %2)")
                  .arg(kSoundmodemProgram)
                  .arg(modem_->exitCode());
    }
    if (!lastLines_.isEmpty()) why += QStringLiteral(": %1").arg(lastLines_.last());
    modemLost(why);
}

void AudioReception::modemLost(const QString& reason) {
    // A loss reported twice, by the socket's delayed timer and the process's end, leads to one
    // retry: the first report leaves Waiting with no process.
    if (state_ == State::Waiting && !modem_) return;
    if (settings_.kind == AudioSettings::Kind::File) {
        endRecording(reason);
        return;
    }
    shutDown();
    stream_.connectionLost();
    emit received();
    retry_.start(pauseMs_);
    // Each pause doubles up to kLongestPauseMs: a first pause of 1000 ms gives waits of 1000,
    // 2000, 4000 ms and so on.
    pauseMs_ = std::min(pauseMs_ * 2, KissSource::kLongestPauseMs);
    countdown_.start();
    setState(State::Waiting, reason);
}

void AudioReception::endRecording(const QString& reason) {
    shutDown();
    stream_.connectionLost();
    // An empty reason means the recording was read to its end (Finished); any other reason means
    // it stopped short. finished() is emitted either way.
    setState(reason.isEmpty() ? State::Finished : State::Stopped, reason);
    emit finished();
}

}  // namespace tarvik
