// A TNC handing over KISS frames as they are received: over TCP as a client
// (software modems serve KISS on a port) or over a serial port. Every piece of
// the stream goes to a LiveStream with the time it arrived. A lost or failed
// connection is retried with a growing pause, 1 s doubling up to 30 s; what was
// received stays, and a recording goes on in the same file.
#pragma once

#include <QElapsedTimer>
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
    // "connected to 127.0.0.1:8001", "waiting to reconnect in 4 s (Connection refused)", ...
    QString stateText() const;
    // Pause before the next attempt, for tests.
    int retryPauseMs() const { return pauseMs_; }

    static constexpr int kFirstPauseMs = 1000;
    static constexpr int kLongestPauseMs = 30000;

signals:
    void stateChanged(const QString& text);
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

    LiveStream& stream_;
    KissSourceSettings settings_;
    State state_ = State::Stopped;
    QString detail_;
    std::unique_ptr<QIODevice> device_;
    QTimer retry_;
    QTimer countdown_;  // refreshes "reconnect in N s" once a second
    QElapsedTimer waited_;
    int pauseMs_ = kFirstPauseMs;
    bool recordingFailed_ = false;
};

}  // namespace tarvik
