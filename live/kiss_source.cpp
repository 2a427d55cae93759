#include "kiss_source.h"

#include <QDateTime>
#include <QSerialPort>
#include <QTcpSocket>
#include <algorithm>
#include <vector>

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace tarvik {
namespace {

// A dead peer (a pulled cable, a TNC host that went down) is noticed within
// about two minutes; hours of silence between passes are answered probes,
// never a failure.
void keepAlive(QTcpSocket& socket) {
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(__linux__)
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0) return;
    const int idle = 60, interval = 15, count = 4;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
}

}  // namespace

QString KissSourceSettings::name() const {
    if (kind == Kind::Tcp) return QStringLiteral("%1:%2").arg(host).arg(port);
    return QStringLiteral("%1 at %2 Bd").arg(device).arg(baud);
}

KissSource::KissSource(LiveStream& stream, QObject* parent) : QObject(parent), stream_(stream) {
    retry_.setSingleShot(true);
    retry_.setTimerType(Qt::PreciseTimer);
    connect(&retry_, &QTimer::timeout, this, &KissSource::connectNow);
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &KissSource::countdownTicked);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (state_ != State::Connecting) return;
        // A listener that never completes the handshake (a host that drops
        // the attempt, a TNC that hangs) is treated as a lost connection.
        onLost(QStringLiteral("no answer within %1 s")
                   .arg(QString::number(connectTimeoutMs_ / 1000.0)));
    });
}

KissSource::~KissSource() { stop(); }

void KissSource::start(const KissSourceSettings& settings) {
    stop();
    settings_ = settings;
    pauseMs_ = kFirstPauseMs;
    recordingFailed_ = false;
    serialOpened_ = false;
    serialGone_ = false;
    connectNow();
}

void KissSource::stop() {
    retry_.stop();
    countdown_.stop();
    connectTimer_.stop();
    if (device_) {
        closeDevice();
        stream_.connectionLost();
    }
    if (state_ != State::Stopped) setState(State::Stopped);
}

void KissSource::closeDevice() {
    connectTimer_.stop();
    if (!device_) return;
    device_->disconnect(this);
    device_->close();
    // Deleting from inside one of its own signals is not safe.
    device_.release()->deleteLater();
}

QString KissSource::stateText() const {
    const QString name = settings_.name();
    switch (state_) {
        case State::Stopped:
            return detail_.isEmpty() ? QStringLiteral("not receiving")
                                     : QStringLiteral("not receiving (%1)").arg(detail_);
        case State::Connecting:
            return QStringLiteral("connecting to %1").arg(name);
        case State::Connected:
            return QStringLiteral("connected to %1").arg(name);
        case State::Waiting:
            if (serialGone_) return detail_;
            return QStringLiteral("%1: %2; waiting to reconnect in %3 s")
                .arg(name, detail_)
                .arg(secondsLeft());
    }
    return {};
}

QString KissSource::shortStateText() const {
    switch (state_) {
        case State::Stopped:
            return QStringLiteral("not receiving");
        case State::Connecting:
            return QStringLiteral("connecting");
        case State::Connected:
            return QStringLiteral("connected");
        case State::Waiting:
            if (serialGone_) return QStringLiteral("waiting for %1").arg(settings_.device);
            return QStringLiteral("reconnect in %1 s").arg(secondsLeft());
    }
    return {};
}

qint64 KissSource::secondsLeft() const {
    const qint64 left = std::max<qint64>(0, retry_.remainingTime());
    // Nearest whole second (the timer may run a little long), at least 1 while waiting.
    return std::max<qint64>(1, (left + 500) / 1000);
}

void KissSource::setState(State state, const QString& detail) {
    if (state == state_ && detail == detail_) return;
    state_ = state;
    detail_ = detail;
    emit stateChanged(stateText());
}

void KissSource::connectNow() {
    countdown_.stop();
    setState(State::Connecting);
    if (settings_.kind == KissSourceSettings::Kind::Tcp) {
        auto* socket = new QTcpSocket;
        device_.reset(socket);
        connect(socket, &QTcpSocket::connected, this, [this, socket] {
            connectTimer_.stop();
            keepAlive(*socket);
            pauseMs_ = kFirstPauseMs;
            setState(State::Connected);
        });
        connect(socket, &QTcpSocket::readyRead, this, &KissSource::onReadable);
        connect(socket, &QTcpSocket::disconnected, this,
                [this] { onLost(QStringLiteral("connection closed")); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            // What arrived before the error is still to be read.
            onReadable();
            onLost(socket->errorString());
        });
        connectTimer_.start(connectTimeoutMs_);
        socket->connectToHost(settings_.host, settings_.port, QIODevice::ReadOnly);
        return;
    }
    auto* port = new QSerialPort;
    device_.reset(port);
    port->setPortName(settings_.device);
    port->setBaudRate(settings_.baud);
    connect(port, &QSerialPort::readyRead, this, &KissSource::onReadable);
    connect(port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
        onReadable();
        onLost(serialFailure(e));
    });
    if (port->open(QIODevice::ReadOnly)) {
        pauseMs_ = kFirstPauseMs;
        serialOpened_ = true;
        serialGone_ = false;
        setState(State::Connected);
    } else if (device_) {
        onLost(serialFailure(port->error()));
    }
}

QString KissSource::serialFailure(int error) {
    const auto e = static_cast<QSerialPort::SerialPortError>(error);
    // An unplugged adapter: the open port reads the end of its stream or
    // fails (Qt's words for it are then those of some earlier system call,
    // which mislead), and reopening finds no device file. It is waited for,
    // with one text however often it is looked for.
    serialGone_ =
        serialOpened_ && (e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                          e == QSerialPort::DeviceNotFoundError);
    if (serialGone_) {
        return QStringLiteral("serial port %1 is gone; waiting for it").arg(settings_.device);
    }
    return device_ ? device_->errorString() : QString();
}

void KissSource::onReadable() {
    // A port that failed to open has nothing to read.
    if (!device_ || !device_->isOpen()) return;
    // The time the bytes arrived, taken before they are decoded.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<char> buffer(1 << 16);
    bool any = false;
    for (;;) {
        const qint64 got = device_->read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got <= 0) break;
        any = true;
        const bool recorded = stream_.feed(
            {reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(got)}, now);
        if (!recorded && !recordingFailed_) {
            recordingFailed_ = true;
            emit recordingFailed();
        }
    }
    if (any) emit received();
}

void KissSource::onLost(const QString& reason) {
    if (!device_ || state_ == State::Waiting) return;
    closeDevice();
    stream_.connectionLost();
    emit received();
    retry_.start(pauseMs_);
    pauseMs_ = std::min(pauseMs_ * 2, kLongestPauseMs);
    countdown_.start();
    setState(State::Waiting, reason);
}

}  // namespace tarvik
