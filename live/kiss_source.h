// A TNC handing over KISS frames as they are received: over TCP as a client
// (software modems serve KISS on a port) or over a serial port. Every piece of
// the stream goes to a LiveStream with the time it arrived. A lost or failed
// connection is retried with a growing pause, 1 s doubling up to 30 s; what was
// received stays, and a recording goes on in the same file. A connection
// attempt that gets no answer is given up after 10 s and retried alike.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "live_stream.h"

class QIODevice;
class QTcpSocket;
class QSerialPort;

namespace tarvik {

struct KissSourceSettings {
    enum class Kind { Tcp, Serial };
    Kind kind = Kind::Tcp;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 8001;  // the port software TNCs serve KISS on
    QString device;
    qint32 baud = 9600;

    // "127.0.0.1:8001" or "/dev/ttyUSB0 at 9600 Bd", for the state text.
    QString name() const;

    bool operator==(const KissSourceSettings&) const = default;
};

class KissSource : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Connecting, Connected, Waiting };

    KissSource(LiveStream& stream, QObject* parent = nullptr);
    ~KissSource() override;

    void start(const KissSourceSettings& settings);
    void stop();

    State state() const { return state_; }
    // "connected to 127.0.0.1:8001", "127.0.0.1:8001: Connection refused;
    // waiting to reconnect in 4 s", "serial port /dev/ttyUSB0 is gone; waiting for it", ...
    QString stateText() const;
    // The same in a few words, for a narrow place: "connected", "reconnect in 4 s".
    QString shortStateText() const;
    // Why the source is waiting or stopped, empty when it is not.
    const QString& reason() const { return detail_; }
    // Pause before the next attempt, for tests.
    int retryPauseMs() const { return pauseMs_; }
    // How long a connection attempt may go unanswered; tests shorten it.
    void setConnectTimeoutMs(int ms) { connectTimeoutMs_ = ms; }

    static constexpr int kFirstPauseMs = 1000;
    static constexpr int kLongestPauseMs = 30000;
    static constexpr int kConnectTimeoutMs = 10000;

signals:
    // On every change of state (not on each tick of a countdown).
    void stateChanged(const QString& text);
    // Once a second while waiting: the countdown in stateText() moved on.
    void countdownTicked();
    // Bytes were decoded into the store (new records may be there).
    void received();
    // The recording could not be written; reception goes on.
    void recordingFailed();

private:
    void connectNow();
    void onReadable();
    void onLost(const QString& reason);
    void setState(State state, const QString& detail = {});
    void closeDevice();
    // The reason of a serial port's failure; notes whether the port is gone.
    QString serialFailure(int error);
    qint64 secondsLeft() const;

    LiveStream& stream_;
    KissSourceSettings settings_;
    State state_ = State::Stopped;
    QString detail_;
    std::unique_ptr<QIODevice> device_;
    QTimer retry_;
    QTimer countdown_;  // refreshes "reconnect in N s" once a second
    QTimer connectTimer_;
    int connectTimeoutMs_ = kConnectTimeoutMs;
    int pauseMs_ = kFirstPauseMs;
    bool recordingFailed_ = false;
    bool serialOpened_ = false;  // the serial port was open since start()
    bool serialGone_ = false;    // ... and has gone away since
};

}  // namespace tarvik
