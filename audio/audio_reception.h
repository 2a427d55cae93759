// Reception from audio: the soundmodem (direwolf) started for a source with a
// configuration made for it, its KISS frames going to a LiveStream exactly as
// a TNC's do. Live audio (a sound card, SDR audio over UDP) stamps frames with
// their arrival; a recording is fed as fast as the soundmodem takes it and
// stamps each frame with the recording's start plus the frame's place in the
// audio, or with no time when the start is not known. The soundmodem never
// outlives this program on Linux; when it dies during live audio it is
// started again after the pause a lost TNC connection waits.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

#include "audio_settings.h"
#include "live_stream.h"

class QTcpSocket;
class QTemporaryDir;

namespace tarvik {

class RecordingFeeder;
class KissChannelFilter;

class AudioReception : public QObject {
    Q_OBJECT
  public:
    enum class State { Stopped, Starting, Receiving, Waiting, Finished };

    AudioReception(LiveStream& stream, QObject* parent = nullptr);
    ~AudioReception() override;

    // False, with reason(), when reception cannot start: no soundmodem
    // installed, a recording that cannot be read.
    bool start(const AudioSettings& settings);
    void stop();

    State state() const { return state_; }
    // "receiving from UDP port 7355 (1200 bd AFSK)", "direwolf stopped (...);
    // starting again in 4 s", "pass.wav read to its end", ...
    QString stateText() const;
    // The same in a few words: "receiving", "restart in 4 s".
    QString shortStateText() const;
    const QString& reason() const { return detail_; }
    const AudioSettings& settings() const { return settings_; }
    // The soundmodem's last audio level, -1 before any.
    int level() const { return level_; }
    // A recording's start time in use (from the settings or the file's
    // name); nothing for live audio or a recording whose start is unknown.
    std::optional<std::int64_t> startTime() const { return startTime_; }
    // For tests: the soundmodem's process id (0 when none runs), the
    // folder of its configuration while it exists (none on Linux, where it
    // is kept in memory), the pause before a restart.
    qint64 modemProcessId() const;
    QString workFolder() const;
    int retryPauseMs() const { return pauseMs_; }

  signals:
    void stateChanged(const QString& text);
    void countdownTicked();
    // Frames were decoded into the store.
    void received();
    void recordingFailed();
    void levelChanged(int level);
    // A recording was read to its end, or could not be (state Stopped, reason()).
    void finished();

  private:
    void launch();
    void onOutput();
    void onKissPort(quint16 port);
    void onModemFinished();
    void onLiveReadable();
    void feedKiss(const QByteArray& bytes, std::optional<std::int64_t> time);
    void modemLost(const QString& reason);
    void endRecording(const QString& reason);
    void setState(State state, const QString& detail = {});
    void shutDown();
    qint64 secondsLeft() const;

    LiveStream& stream_;
    AudioSettings settings_;
    State state_ = State::Stopped;
    QString detail_;
    int level_ = -1;
    std::optional<std::int64_t> startTime_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QProcess> modem_;
    std::unique_ptr<QTcpSocket> socket_;
    std::unique_ptr<RecordingFeeder> feeder_;
    std::unique_ptr<KissChannelFilter> filter_;
    int audioWriteFd_ = -1;  // the recording's way into the soundmodem, until the feeder takes it
    QByteArray outputLine_;
    QStringList lastLines_;  // the soundmodem's last words, for the reason it stopped
    QTimer retry_;
    QTimer countdown_;
    QTimer startTimer_;  // a soundmodem that never serves KISS is given up
    int pauseMs_ = 1000;
    bool recordingFailed_ = false;
    bool stopping_ = false;
    quint64 generation_ = 0;  // the feeder's reports of an earlier start are dropped
};

}  // namespace tarvik
