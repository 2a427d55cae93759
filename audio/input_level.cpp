/*
 * Measures the input level before reception starts. Raw 16-bit mono samples, from arecord's stdout
 * or from UDP datagrams, are cut by LevelBlocks into blocks a tenth of the rate long, and each
 * read that completes a block makes InputLevelProbe emit levelChanged with the level of the last
 * completed block. listenToCard and listenToUdp each call stop() first, so only one input is read
 * at a time. arecord's error output is kept so that cardEnded can report its last line through
 * failed.
 */
#include "input_level.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUdpSocket>
#include <algorithm>
#include <cmath>

namespace tarvik {

int levelOfSamples(std::span<const std::int16_t> samples) {
    // A single sample, or any constant signal, gives swing 0 and so level 0.
    if (samples.empty()) return 0;
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    // The soundmodem scales samples to ±2 and reads the swing times 50.
    const double swing = (static_cast<double>(*high) - *low) / 16384.0;
    return static_cast<int>(std::lround(swing * 50.0));
}

LevelBlocks::LevelBlocks(int rate)
    : blockSamples_(static_cast<std::size_t>(std::max(rate, 10) / 10)) {
    block_.reserve(blockSamples_);
}

int LevelBlocks::feed(const QByteArray& bytes) {
    int level = -1;
    const auto put = [&](std::uint8_t lowByte, std::uint8_t highByte) {
        // Little-endian: the bytes 0x00 0x80 make 0x8000, which is -32768.
        block_.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(lowByte) |
                                                   static_cast<std::uint16_t>(highByte << 8)));
        // When one feed completes several blocks, later ones overwrite `level`, so only the last
        // is returned.
        if (block_.size() == blockSamples_) {
            level = levelOfSamples(block_);
            block_.clear();
        }
    };
    qsizetype i = 0;
    // A byte left over from the previous feed pairs with this feed's first byte, so a read that
    // ends mid-sample does not shift every later sample by one byte.
    if (oddByte_ >= 0 && !bytes.isEmpty()) {
        put(static_cast<std::uint8_t>(oddByte_), static_cast<std::uint8_t>(bytes.at(0)));
        oddByte_ = -1;
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2)
        put(static_cast<std::uint8_t>(bytes.at(i)), static_cast<std::uint8_t>(bytes.at(i + 1)));
    if (i < bytes.size()) oddByte_ = static_cast<std::uint8_t>(bytes.at(i));
    return level;
}

InputLevelProbe::InputLevelProbe(QObject* parent) : QObject(parent) {}

InputLevelProbe::~InputLevelProbe() { stop(); }

void InputLevelProbe::listenToCard(const QString& device, int rate) {
    stop();
    // A fresh LevelBlocks drops the previous input's partial block and odd byte.
    blocks_ = std::make_unique<LevelBlocks>(rate);
    const QString program = QStandardPaths::findExecutable(QStringLiteral("arecord"));
    if (program.isEmpty()) {
        emit failed(QStringLiteral("arecord is not installed; install it with: "
                                   "sudo apt-get install alsa-utils"));
        return;
    }
    arecord_ = std::make_unique<QProcess>();
    connect(arecord_.get(), &QProcess::readyReadStandardOutput, this, &InputLevelProbe::readCard);
    connect(arecord_.get(), &QProcess::readyReadStandardError, this,
            [this] { errors_ = (errors_ + arecord_->readAllStandardError()).right(4096); });
    connect(arecord_.get(), &QProcess::finished, this, &InputLevelProbe::cardEnded);
    connect(arecord_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A start failure is reported through cardEnded, the same path as a process that has
        // ended.
        if (error == QProcess::FailedToStart) cardEnded();
    });
    // The device is one argument of its own: no shell reads it.
    arecord_->start(program, {QStringLiteral("-q"), QStringLiteral("-D"), device,
                              QStringLiteral("-f"), QStringLiteral("S16_LE"), QStringLiteral("-c"),
                              QStringLiteral("1"), QStringLiteral("-r"), QString::number(rate),
                              QStringLiteral("-t"), QStringLiteral("raw")});
}

void InputLevelProbe::listenToUdp(quint16 port, int rate) {
    stop();
    blocks_ = std::make_unique<LevelBlocks>(rate);
    socket_ = std::make_unique<QUdpSocket>();
    connect(socket_.get(), &QUdpSocket::readyRead, this, &InputLevelProbe::readUdp);
    if (!socket_->bind(QHostAddress::AnyIPv4, port)) {
        const QString reason = QStringLiteral("UDP port %1 cannot be listened to: %2")
                                   .arg(port)
                                   .arg(socket_->errorString());
        // The socket is dropped before `failed` is emitted, so readUdp finds no socket to read.
        socket_.reset();
        emit failed(reason);
    }
}

void InputLevelProbe::stop() {
    if (arecord_) {
        // The card must be free for the soundmodem when this returns.
        arecord_->disconnect(this);
        arecord_->kill();
        // A killed process ends at once; waited for, the card is free
        // before the soundmodem opens it.
        arecord_->waitForFinished(1000);
        arecord_.reset();
    }
    socket_.reset();
    // Clearing errors_ leaves a later card's reason with only its own output.
    errors_.clear();
}

qint64 InputLevelProbe::processId() const {
    // Gives 0 as soon as the process has ended, even before cardEnded has run.
    return arecord_ && arecord_->state() != QProcess::NotRunning ? arecord_->processId() : 0;
}

void InputLevelProbe::readCard() {
    // A card faster than real time (a file behind ALSA) still gives one
    // level a read, not one a block.
    const int level = blocks_->feed(arecord_->readAllStandardOutput());
    if (level >= 0) emit levelChanged(level);
}

void InputLevelProbe::cardEnded() {
    // Returns when stop() or an earlier call has already let go of the process.
    if (!arecord_) return;
    QString reason;
    if (arecord_->error() == QProcess::FailedToStart) {
        reason = QStringLiteral("arecord could not be started: %1").arg(arecord_->errorString());
    } else {
        errors_ += arecord_->readAllStandardError();
        // "arecord: main:831: audio open error: Device or resource busy": the
        // operator needs the words after the program's place in its source.
        QString last = QString::fromLocal8Bit(errors_.trimmed().split('\n').last().trimmed());
        // Strips "arecord:" and an optional "word:number:" place, leaving the message itself; an
        // empty stderr leaves nothing, and the generic reason is used.
        static const QRegularExpression where(QStringLiteral("^arecord:\\s*(?:\\S+:\\d+:\\s*)?"));
        last.remove(where);
        reason = last.isEmpty() ? QStringLiteral("The sound card stopped giving samples.")
                                : QStringLiteral("The sound card cannot be read: %1").arg(last);
    }
    arecord_->disconnect(this);
    // The process may be the one emitting the signal that led here, so it is deleted once control
    // returns to the event loop; release() nulls arecord_, so stop() and processId() skip it.
    arecord_.release()->deleteLater();
    errors_.clear();
    emit failed(reason);
}

void InputLevelProbe::readUdp() {
    int level = -1;
    // Every pending datagram is drained in one call, and at most one level is emitted for all of
    // them.
    while (socket_ && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        if (const int l = blocks_->feed(datagram.data()); l >= 0) level = l;
    }
    if (level >= 0) emit levelChanged(level);
}

}  // namespace tarvik
