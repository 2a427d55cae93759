/*
 * Builds the audio the soundmodem tests decode. Each frame becomes one TNC-2 monitor line, runs
 * through the gen_packets tool into its own temporary WAV, and comes back as samples. Those
 * samples are joined with silence, optional seeded noise and an optional silent left channel,
 * while noting where each frame's audio ends. readMono reads any recording back to one channel,
 * writeLouder rescales a recording into a new file, and missingSoundmodem reports which needed
 * tool is absent.
 */
#include "test_audio.h"

#include <sndfile.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

namespace tarvik::testing {

std::string monitorLine(const Bytes& frame) {
    std::string line = std::string(kSatelliteCall) + ">" + std::string(kDownlinkDestination) + ":";
    for (std::size_t i = 16; i < frame.size(); ++i) {  // the information field: from position 18
        const std::uint8_t b = frame[i];
        // Letters and digits pass unchanged. Every other byte, spaces included, becomes <0xNN>
        // with lowercase hex; for example 0xC0 becomes <0xc0>.
        if (std::isalnum(b)) {
            line.push_back(static_cast<char>(b));
        } else {
            char hex[8];
            // The eight-byte buffer fits the six characters of "<0xNN>" and the terminator.
            std::snprintf(hex, sizeof hex, "<0x%02x>", b);
            line += hex;
        }
    }
    return line;
}

// Frames whose index leaves 1 when divided by 3 are MEM packets, the rest beacons. Charge and
// uptime rise with the index, so no two frames are alike.
std::vector<Bytes> passFrames(int count) {
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i) {
        ChannelValues v{};
        v[5] = 5.25 + i;  // battery charge
        v[2] = 1000 + i;  // uptime
        Bytes f = packetFrame(i % 3 == 1 ? RecordGroup::Mem : RecordGroup::Beacon, v);
        // Frame 2 carries the KISS frame-end byte and the escape byte inside its data, to test
        // escaping.
        if (i == 2) {
            putByte(f, 40, 0xC0);  // KISS must escape these
            putByte(f, 41, 0xDB);
        }
        frames.push_back(f);
    }
    // With more than four frames, the fifth (index 4) becomes the bulletin.
    if (count > 4) frames[4] = bulletinFrame("CQ CQ de TARVIK2");
    return frames;
}

namespace {

// Each frame is generated in its own temporary folder, which is removed when dir goes out of
// scope. A run that does not finish within 60 s or exits non-zero yields no samples, and the
// file's rate is ignored.
std::vector<std::int16_t> generated(const Bytes& frame, int baud, int rate) {
    QTemporaryDir dir;
    const std::filesystem::path work = dir.path().toStdString();
    std::ofstream(work / "frame.txt") << monitorLine(frame) << '\n';
    QProcess gen;
    gen.setWorkingDirectory(dir.path());
    gen.start(
        QStringLiteral("gen_packets"),
        {QStringLiteral("-B"), QString::number(baud), QStringLiteral("-r"), QString::number(rate),
         QStringLiteral("-o"), QStringLiteral("f.wav"), QStringLiteral("frame.txt")});
    if (!gen.waitForFinished(60000) || gen.exitCode() != 0) return {};
    int got = 0;
    return readMono(work / "f.wav", got);
}

}  // namespace

// An open failure returns no samples and leaves rate untouched. A multichannel file keeps the
// first sample of each frame.
std::vector<std::int16_t> readMono(const std::filesystem::path& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    rate = info.samplerate;
    if (info.channels == 1) return samples;
    std::vector<std::int16_t> mono;
    for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(info.channels))
        mono.push_back(samples[i]);
    return mono;
}

// The track gets a gap before every frame and one after the last. At 48000 Hz with a 0.5 s gap, a
// frame of 9600 samples ends at (24000 + 9600) / 48000 = 0.7 s. Any generator failure returns an
// empty Recording.
Recording writeRecording(const std::filesystem::path& path, const std::vector<Bytes>& frames,
                         int baud, int rate, double gapSeconds, bool stereo, double noisePercent) {
    Recording recording;
    std::vector<std::int16_t> track;
    const auto gap = static_cast<std::size_t>(gapSeconds * rate);
    for (const Bytes& f : frames) {
        const std::vector<std::int16_t> audio = generated(f, baud, rate);
        if (audio.empty()) return {};
        track.insert(track.end(), gap, 0);
        track.insert(track.end(), audio.begin(), audio.end());
        recording.frames.push_back({f, static_cast<double>(track.size()) / rate});
    }
    track.insert(track.end(), gap, 0);
    if (noisePercent > 0) {
        // The fixed seed makes the noise the same in every run. At 10 %, its standard deviation is
        // about 3277.
        std::mt19937 random(2017);
        std::normal_distribution<double> noise(0, 32767 * noisePercent / 100);
        for (auto& s : track)
            s = static_cast<std::int16_t>(std::clamp(s + noise(random), -32768.0, 32767.0));
    }
    const int channels = stereo ? 2 : 1;
    std::vector<std::int16_t> out;
    for (std::int16_t s : track) {
        // In stereo, each frame holds a zero on the left followed by the signal on the right.
        if (stereo) out.push_back(0);
        out.push_back(s);
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = (path.extension() == ".flac" ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    // The file is written under a .part name and renamed only once closed, so the final path never
    // holds a half-written file.
    const std::filesystem::path part = path.string() + ".part";
    SNDFILE* file = sf_open(part.c_str(), SFM_WRITE, &info);
    if (!file) return {};
    // The count is in frames, each one sample per channel, so track.size() covers both channels of
    // out.
    sf_writef_short(file, out.data(), static_cast<sf_count_t>(track.size()));
    sf_close(file);
    std::filesystem::rename(part, path);
    recording.seconds = static_cast<double>(track.size()) / rate;
    return recording;
}

// Samples are scaled to ±1 of full scale. Only a WAV target is clamped, and loudest is taken after
// the clamp, so for a WAV it never exceeds 1. With gain 4, 16384 becomes 2.0 in OGG but
// 32767/32768 in WAV.
double writeLouder(const std::filesystem::path& source, const std::filesystem::path& target,
                   double gain) {
    int rate = 0;
    const std::vector<std::int16_t> samples = readMono(source, rate);
    if (samples.empty()) return -1;
    const bool ogg = target.extension() == ".ogg";
    std::vector<float> louder;
    louder.reserve(samples.size());
    double loudest = 0;
    for (const std::int16_t s : samples) {
        double v = s / 32768.0 * gain;
        if (!ogg) v = std::clamp(v, -1.0, 32767 / 32768.0);
        louder.push_back(static_cast<float>(v));
        loudest = std::max(loudest, std::abs(v));
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = ogg ? SF_FORMAT_OGG | SF_FORMAT_VORBIS : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const std::filesystem::path part = target.string() + ".part";
    SNDFILE* file = sf_open(part.c_str(), SFM_WRITE, &info);
    if (!file) return -1;
    const sf_count_t written =
        sf_writef_float(file, louder.data(), static_cast<sf_count_t>(louder.size()));
    sf_close(file);
    // A short write leaves the .part file in place and the target unwritten.
    if (written != static_cast<sf_count_t>(louder.size())) return -1;
    std::filesystem::rename(part, target);
    return loudest;
}

// The two tools are checked in order and only the first missing one is reported. An empty string
// means both were found.
std::string missingSoundmodem() {
    for (const char* tool : {"direwolf", "gen_packets"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            return std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
        }
    }
    return {};
}

}  // namespace tarvik::testing
