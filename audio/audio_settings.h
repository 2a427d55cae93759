// What audio reception listens to and how: a sound card, SDR audio over UDP
// or a recording, the modem, the channel of a stereo source; and the texts
// the soundmodem's configuration and output are made of and read from.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tarvik {

enum class AudioChannel { Left, Right, Both };

struct AudioSettings {
    enum class Kind { Device, Udp, File };
    Kind kind = Kind::Device;
    QString device;          // ALSA capture device ("plughw:1,0", "default")
    quint16 udpPort = 7355;  // where SDR programs send their audio
    int rate = 48000;        // samples a second of a sound card or UDP audio
    QString file;            // WAV, FLAC, OGG
    // UTC seconds of a recording's first sample; none: taken from the file's
    // name where it has one, else its frames carry no time.
    std::optional<std::int64_t> startTime;
    int modem = 1200;  // bits a second: 300, 1200, 2400, 4800, 9600, ...
    AudioChannel channel = AudioChannel::Left;
    bool stereo = false;  // a sound card's two channels (recordings: their own count)

    // "sound card plughw:1,0", "UDP port 7355", "pass.wav", for the state text.
    QString name() const;
    bool operator==(const AudioSettings&) const = default;
};

// The modems offered: 1200 bd AFSK first, then the others the soundmodem has.
const QList<int>& audioModems();
// "1200 bd AFSK", "9600 bd G3RUH", ...
QString modemName(int modem);
// "left", "right", "both", and back (nothing for another word).
QString channelName(AudioChannel channel);
std::optional<AudioChannel> channelOfName(const QString& name);

// The start time (UTC seconds) SDR programs write into a recording's name:
// "gqrx_20170304_101500_145825000.wav",
// "SDRSharp_20170304_101500Z_145825000Hz_AF.wav" (HDSDR alike),
// "audio_145825000Hz_10-15-00_04-03-2017.wav" (or with the date first).
// Nothing when the name has none or an impossible one.
std::optional<std::int64_t> startTimeOfFileName(const QString& fileName);

// The soundmodem's configuration for a source whose samples come from
// `inputDevice` ("stdin", "UDP:7355", an ALSA name), KISS served on
// `kissPort`, no AGW port, no transmitter.
QString soundmodemConfig(const AudioSettings& settings, const QString& inputDevice,
                         quint16 kissPort, int rate, int channels);

// How loud the audio is, on the soundmodem's scale: the audio's
// peak-to-peak swing, where a sine reaching full scale reads 198 (200 at
// most) and one at a quarter of it 50. The soundmodem asks for about 50 and
// calls anything over 110 too high; near 200 the peaks are cut off.
enum class AudioLevel { Unknown, Low, Ok, High, Clipping };
AudioLevel levelVerdict(int level);
// "audio level 50 (ok)", "audio level 2 (too low)", "audio level 150 (too high)",
// "audio level 199 (clipping)".
QString levelText(int level);
inline constexpr int kLowLevel = 5;         // below: hardly any signal
inline constexpr int kHighLevel = 111;      // at or above: the soundmodem's "too high"
inline constexpr int kClippingLevel = 190;  // at or above: peaks within 5% of full scale
inline constexpr int kFullScaleLevel = 200;

// The level in a line of the soundmodem's output, of `channel` (0 left, 1
// right) where the line names channels: a heard frame's "audio level = 50(26/25)"
// or the statistics' "receive audio level CH0 50 CH1 12". Nothing in other lines.
std::optional<int> levelOfOutputLine(const QString& line, int channel);
// The KISS port in "Ready to accept KISS TCP client application 0 on port 8001 ...".
std::optional<quint16> kissPortOfOutputLine(const QString& line);

// The command that installs the soundmodem, for the texts that miss it.
inline constexpr const char* kSoundmodemInstall = "sudo apt-get install direwolf";
inline constexpr const char* kSoundmodemProgram = "direwolf";

}  // namespace tarvik
