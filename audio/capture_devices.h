// The sound cards an operator can choose to receive from: each ALSA capture
// device with the words the system describes it in ("USB Audio CODEC, USB
// Audio"), read from "arecord -L" without waiting on the caller's thread.
#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <memory>

namespace tarvik {

struct CaptureDevice {
    QString name;         // what ALSA opens: "default", "plughw:CARD=CODEC,DEV=0"
    QString description;  // what the operator knows it as; the name when nothing better is known
    bool operator==(const CaptureDevice&) const = default;
};

// The capture devices of "arecord -L" text, the ones an operator most likely
// wants first ("default", sound servers, then each card with conversions);
// devices that only play (null, surround*, dmix, hdmi, iec958 …) are left out.
// `cards` (the text of /proc/asound/cards) names a card whose entry has no
// description of its own.
QList<CaptureDevice> captureDevicesOfListing(const QString& listing, const QString& cards);

// The same from the kernel's tables when arecord is missing: /proc/asound/pcm
// ("00-01: USB Audio : USB Audio : playback 1 : capture 1") as "plughw:0,1",
// "default" first.
QList<CaptureDevice> captureDevicesOfPcmTable(const QString& pcm, const QString& cards);

// Lists the capture devices once: arecord runs as a process of its own and
// `listed` comes when it ends (or at once from the kernel's tables when
// arecord cannot run).
class CaptureDeviceListing : public QObject {
    Q_OBJECT
  public:
    explicit CaptureDeviceListing(QObject* parent = nullptr);
    ~CaptureDeviceListing() override;
    void start();

  signals:
    void listed(const QList<CaptureDevice>& devices);

  private:
    void fromKernelTables();
    std::unique_ptr<QProcess> arecord_;
};

}  // namespace tarvik
