// The level of a sound card's or UDP audio's input before reception starts,
// on the soundmodem's scale (audio_settings.h), so the operator can set it
// before a pass: the card read through arecord, UDP audio on its port.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class QUdpSocket;

namespace tarvik {

// The soundmodem's level of 16-bit samples: their peak-to-peak swing, where
// full scale (±32768) reads 200 and a sine at a quarter of it 50. 0 for none.
int levelOfSamples(std::span<const std::int16_t> samples);

// Cuts a stream of raw 16-bit little-endian mono samples into blocks of
// about 100 ms and tells the level of the last block completed.
class LevelBlocks {
  public:
    explicit LevelBlocks(int rate);
    // The level of the last block `bytes` completed, or -1 when none.
    int feed(const QByteArray& bytes);

  private:
    std::size_t blockSamples_;
    std::vector<std::int16_t> block_;
    int oddByte_ = -1;  // a sample's first byte whose second has not come yet
};

// Reads one input until stopped or destroyed; the card or port is free
// again once stop() returns.
class InputLevelProbe : public QObject {
    Q_OBJECT
  public:
    explicit InputLevelProbe(QObject* parent = nullptr);
    ~InputLevelProbe() override;

    // An ALSA capture device ("default", "plughw:CARD=CODEC,DEV=0") as raw
    // mono samples at `rate` a second.
    void listenToCard(const QString& device, int rate);
    // SDR audio (16-bit mono) arriving on `port` of every address.
    void listenToUdp(quint16 port, int rate);
    void stop();

    // For tests: arecord's process id, 0 when none runs.
    qint64 processId() const;

  signals:
    void levelChanged(int level);
    // The input cannot be read: "The sound card cannot be read: audio open
    // error: Device or resource busy".
    void failed(const QString& reason);

  private:
    void readCard();
    void cardEnded();
    void readUdp();

    std::unique_ptr<QProcess> arecord_;
    std::unique_ptr<QUdpSocket> socket_;
    std::unique_ptr<LevelBlocks> blocks_;
    QByteArray errors_;
};

}  // namespace tarvik
