/*
 * Stateless helpers for audio reception. They name sources, modems and channels, read a
 * recording's UTC start from its file name, write the soundmodem's configuration text, judge audio
 * levels, and pick levels and KISS ports out of the soundmodem's output lines. The only state is
 * static regular expressions and the modem list, each built on first use.
 */
#include "audio_settings.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

namespace tarvik {

QString AudioSettings::name() const {
    switch (kind) {
        case Kind::Device:
            return QStringLiteral("sound card %1").arg(device);
        case Kind::Udp:
            return QStringLiteral("UDP port %1").arg(udpPort);
        case Kind::File:
            return QFileInfo(file).fileName();
    }
    return {};
}

const QList<int>& audioModems() {
    static const QList<int> modems{1200, 300, 2400, 4800, 9600, 19200};
    return modems;
}

// Any rate other than 300, 1200, 2400 or 4800 is named G3RUH, including rates not in
// audioModems().
QString modemName(int modem) {
    switch (modem) {
        case 300:
        case 1200:
            return QStringLiteral("%1 bd AFSK").arg(modem);
        case 2400:
            return QStringLiteral("2400 bd QPSK");
        case 4800:
            return QStringLiteral("4800 bd 8PSK");
        default:
            return QStringLiteral("%1 bd G3RUH").arg(modem);
    }
}

QString channelName(AudioChannel channel) {
    switch (channel) {
        case AudioChannel::Left:
            return QStringLiteral("left");
        case AudioChannel::Right:
            return QStringLiteral("right");
        case AudioChannel::Both:
            return QStringLiteral("both");
    }
    return {};
}

// The inverse of channelName with an exact, case-sensitive match, so "Left" gives nothing.
std::optional<AudioChannel> channelOfName(const QString& name) {
    for (AudioChannel c : {AudioChannel::Left, AudioChannel::Right, AudioChannel::Both}) {
        if (name == channelName(c)) return c;
    }
    return std::nullopt;
}

namespace {

// The fields are taken as UTC. QDate and QTime reject impossible fields, such as month 13 or hour
// 25, so the result is nothing instead of a wrapped time.
std::optional<std::int64_t> utcSeconds(int year, int month, int day, int hour, int minute,
                                       int second) {
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
}

}  // namespace

std::optional<std::int64_t> startTimeOfFileName(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    // The captures are digit runs of fixed length, so toInt cannot fail on them.
    const auto n = [](const QRegularExpressionMatch& m, int i) { return m.captured(i).toInt(); };
    // gqrx "gqrx_YYYYMMDD_hhmmss_FREQ", SDRSharp and HDSDR "..._YYYYMMDD_hhmmssZ_...".
    static const QRegularExpression compact(
        QStringLiteral("^(?:gqrx|SDRSharp|HDSDR)_(\\d{4})(\\d{2})(\\d{2})_(\\d{2})(\\d{2})(\\d{2})"
                       "Z?(?:[_.]|$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Requiring _, . or the end right after the time (with an optional Z) keeps longer digit runs
    // from matching.
    if (const auto m = compact.match(name); m.hasMatch()) {
        return utcSeconds(n(m, 1), n(m, 2), n(m, 3), n(m, 4), n(m, 5), n(m, 6));
    }
    // SDR++ "audio_FREQHz_hh-mm-ss_DD-MM-YYYY" and the date first.
    static const QRegularExpression timeFirst(QStringLiteral(
        "^audio_.*?(?:^|_)(\\d{2})-(\\d{2})-(\\d{2})_(\\d{2})-(\\d{2})-(\\d{4})(?:[_.]|$)"));
    if (const auto m = timeFirst.match(name); m.hasMatch()) {
        // Captures 1 to 6 are hh, mm, ss, DD, MM, YYYY, hence the reversed order passed on as
        // year, month, day, hour, minute, second.
        return utcSeconds(n(m, 6), n(m, 5), n(m, 4), n(m, 1), n(m, 2), n(m, 3));
    }
    static const QRegularExpression dateFirst(QStringLiteral(
        "^audio_.*?(?:^|_)(\\d{2})-(\\d{2})-(\\d{4})_(\\d{2})-(\\d{2})-(\\d{2})(?:[_.]|$)"));
    if (const auto m = dateFirst.match(name); m.hasMatch()) {
        // Here the captures are DD, MM, YYYY, hh, mm, ss.
        return utcSeconds(n(m, 3), n(m, 2), n(m, 1), n(m, 4), n(m, 5), n(m, 6));
    }
    return std::nullopt;
}

QString soundmodemConfig(const AudioSettings& settings, const QString& inputDevice,
                         quint16 kissPort, int rate, int channels) {
    QString text;
    // No transmitter: the output goes to ALSA's null device.
    text += QStringLiteral("ADEVICE %1 null\n").arg(inputDevice);
    text += QStringLiteral("ACHANNELS %1\n").arg(channels);
    text += QStringLiteral("ARATE %1\n").arg(rate);
    // 1200 bd: two demodulators, each with several slicers, on every sample
    // (the soundmodem's own choice is one demodulator, and it thins the
    // samples out above 40 kHz when given two): the most frames at 22050,
    // 44100 and 48000 Hz with noise (bench/audio_profiles.sh).
    const QString demodulator = settings.modem == 1200 ? QStringLiteral(" DE+ /1") : QString();
    // There is one CHANNEL and MODEM pair per input channel, numbered from 0. For example, two
    // channels at 9600 give CHANNEL 0, MODEM 9600, CHANNEL 1, MODEM 9600, each on its own line.
    for (int c = 0; c < channels; ++c) {
        text +=
            QStringLiteral("CHANNEL %1\nMODEM %2%3\n").arg(c).arg(settings.modem).arg(demodulator);
    }
    text += QStringLiteral("AGWPORT 0\nKISSPORT %1\n").arg(kissPort);
    return text;
}

// Negative means no level yet. Clipping is tested before High, so a level at or above
// kClippingLevel is never reported merely as High.
AudioLevel levelVerdict(int level) {
    if (level < 0) return AudioLevel::Unknown;
    if (level < kLowLevel) return AudioLevel::Low;
    if (level >= kClippingLevel) return AudioLevel::Clipping;
    if (level >= kHighLevel) return AudioLevel::High;
    return AudioLevel::Ok;
}

QString levelText(int level) {
    switch (levelVerdict(level)) {
        case AudioLevel::Unknown:
            return QStringLiteral("audio level unknown");
        case AudioLevel::Low:
            return QStringLiteral("audio level %1 (too low)").arg(level);
        case AudioLevel::Ok:
            return QStringLiteral("audio level %1 (ok)").arg(level);
        case AudioLevel::High:
            return QStringLiteral("audio level %1 (too high)").arg(level);
        case AudioLevel::Clipping:
            return QStringLiteral("audio level %1 (clipping)").arg(level);
    }
    return {};
}

// There are two forms: a frame's "audio level = N(" is taken whatever its channel, while a
// statistics line gives only the asked channel's value. For example, "receive audio level CH0 45
// CH1 12" with channel 1 gives 12.
std::optional<int> levelOfOutputLine(const QString& line, int channel) {
    // Digits too many for a number are no level, and no channel either.
    const auto number = [](const QString& digits) -> std::optional<int> {
        bool ok = false;
        const int n = digits.toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    };
    static const QRegularExpression heard(QStringLiteral("audio level = (\\d+)\\("));
    if (const auto m = heard.match(line); m.hasMatch()) return number(m.captured(1));
    static const QRegularExpression statistics(
        QStringLiteral("receive audio level((?: CH\\d+ \\d+)+)"));
    if (const auto m = statistics.match(line); m.hasMatch()) {
        static const QRegularExpression each(QStringLiteral("CH(\\d+) (\\d+)"));
        for (auto it = each.globalMatch(m.captured(1)); it.hasNext();) {
            const auto c = it.next();
            // A channel number that does not parse is nullopt and never equals the asked channel.
            if (number(c.captured(1)) == channel) return number(c.captured(2));
        }
    }
    return std::nullopt;
}

std::optional<quint16> kissPortOfOutputLine(const QString& line) {
    static const QRegularExpression ready(
        QStringLiteral("Ready to accept KISS TCP client application \\d+ on port (\\d+)"));
    const auto m = ready.match(line);
    if (!m.hasMatch()) return std::nullopt;
    // A number no port can be is no port, not the one its low bits name.
    bool ok = false;
    // toUInt fails on overflow, and the range check rejects 0; 70000 gives nothing, not 4464.
    const uint port = m.captured(1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) return std::nullopt;
    return static_cast<quint16>(port);
}

}  // namespace tarvik
