// Recordings of the satellite's frames made with the soundmodem's own
// generator: each frame at a known place in the audio, so a test knows when
// every frame ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_builder.h"

namespace tarvik::testing {

// TNC-2 monitor text for gen_packets: every byte of the information field
// that is not a letter or a digit as <0xNN>.
std::string monitorLine(const Bytes& frame);

// A pass's frames: beacons, MEM packets, a bulletin, bytes KISS must escape.
std::vector<Bytes> passFrames(int count);

struct PlacedFrame {
    Bytes frame;        // as built; the soundmodem's copy ends in the line's LF
    double endSeconds;  // where its audio ends in the recording
};

struct Recording {
    std::vector<PlacedFrame> frames;
    double seconds = 0;
};

// Writes `frames` to `path` (WAV or FLAC by its extension) at `baud` and
// `rate`, `gapSeconds` of silence before each. With `stereo`, the frames are
// on the right channel and the left one is silent. Noise (`noisePercent` of
// full scale, 0 for none) is added over everything. Empty frames on failure.
Recording writeRecording(const std::filesystem::path& path, const std::vector<Bytes>& frames,
                         int baud, int rate, double gapSeconds, bool stereo = false,
                         double noisePercent = 0);

// `source`'s audio made `gain` times louder into `target`: an OGG/Vorbis
// file keeps samples past full scale as they are, a WAV file (16-bit) has
// them clipped. The loudest sample written (1 is full scale), or a negative
// number on failure.
double writeLouder(const std::filesystem::path& source, const std::filesystem::path& target,
                   double gain);

// The samples of a mono recording, for sending it as UDP audio.
std::vector<std::int16_t> readMono(const std::filesystem::path& path, int& rate);

// Why the soundmodem's tests cannot run here, or empty.
std::string missingSoundmodem();

}  // namespace tarvik::testing
