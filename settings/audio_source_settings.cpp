/*
 * Reads and writes the audio source settings under the "audio" keys. load starts from a default
 * AudioSettings and replaces a field only when the stored value is acceptable. Numbers go through
 * wholeIn with a range and the current default as fallback, the modem must be one audioModems()
 * offers, and the channel name must parse. save writes all eight keys in their text forms.
 */
#include "audio_source_settings.h"

#include <QSettings>

#include "setting_values.h"

namespace tarvik {
namespace {

const QString kKind = QStringLiteral("audio/kind");
const QString kDevice = QStringLiteral("audio/device");
const QString kUdpPort = QStringLiteral("audio/udpPort");
const QString kRate = QStringLiteral("audio/rate");
const QString kFile = QStringLiteral("audio/file");
const QString kModem = QStringLiteral("audio/modem");
const QString kChannel = QStringLiteral("audio/channel");
const QString kStereo = QStringLiteral("audio/stereo");

const QString kDeviceKind = QStringLiteral("device");
const QString kUdpKind = QStringLiteral("udp");
const QString kFileKind = QStringLiteral("file");

}  // namespace

AudioSourceSettings AudioSourceSettings::load(const QSettings& settings) {
    AudioSourceSettings loaded;
    AudioSettings& s = loaded.source;
    // Any kind text other than "udp" or "file", a missing key included, chooses the sound card.
    const QString kind = settings.value(kKind).toString();
    s.kind = kind == kUdpKind    ? AudioSettings::Kind::Udp
             : kind == kFileKind ? AudioSettings::Kind::File
                                 : AudioSettings::Kind::Device;
    s.device = settings.value(kDevice).toString();
    s.udpPort = static_cast<quint16>(wholeIn(settings, kUdpPort, 1, 65535, s.udpPort));
    s.rate = static_cast<int>(wholeIn(settings, kRate, 8000, 192000, s.rate));
    s.file = settings.value(kFile).toString();
    // A missing or out-of-range modem gives 0 here; only a number audioModems() contains replaces
    // the default, so an unknown modem keeps it.
    if (const auto modem = static_cast<int>(wholeIn(settings, kModem, 1, 1000000, 0));
        audioModems().contains(modem))
        s.modem = modem;
    s.channel = channelOfName(settings.value(kChannel).toString()).value_or(s.channel);
    // Only the exact text "true" turns stereo on; anything else, a missing key included, is off.
    s.stereo = settings.value(kStereo).toString() == QLatin1String("true");
    return loaded;
}

void AudioSourceSettings::save(QSettings& settings) const {
    settings.setValue(kKind, source.kind == AudioSettings::Kind::Udp    ? kUdpKind
                             : source.kind == AudioSettings::Kind::File ? kFileKind
                                                                        : kDeviceKind);
    settings.setValue(kDevice, source.device);
    settings.setValue(kUdpPort, source.udpPort);
    settings.setValue(kRate, source.rate);
    settings.setValue(kFile, source.file);
    settings.setValue(kModem, source.modem);
    // The channel is stored by name, the form channelOfName reads back on load.
    settings.setValue(kChannel, channelName(source.channel));
    settings.setValue(kStereo, source.stereo);
}

}  // namespace tarvik
