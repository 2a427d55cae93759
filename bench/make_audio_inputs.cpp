// Recordings for bench/audio_bench.sh: the sample pass's frames made audio
// with the soundmodem's generator at 1200 and 9600 bd, with Gaussian noise
// at several levels, and a ten-minute 1200 bd recording.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kiss_reader.h"
#include "test_audio.h"

namespace {

class Frames : public tarvik::ReadListener {
  public:
    bool watchesFrames() const override { return true; }
    void satelliteFrame(std::span<const std::uint8_t> frame, std::string_view, bool) override {
        tarvik::testing::Bytes f(frame.begin(), frame.end());
        // What the generator's monitor line can carry.
        if (tarvik::testing::monitorLine(f).size() <= 399) frames.push_back(f);
    }
    std::vector<tarvik::testing::Bytes> frames;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_audio_inputs SAMPLE.kss FOLDER\n");
        return 2;
    }
    tarvik::RecordStore store;
    Frames listener;
    if (!tarvik::readKissFile(argv[1], store, listener).opened) return 1;
    const std::filesystem::path folder = argv[2];
    std::vector<tarvik::testing::Bytes> pass(
        listener.frames.begin(),
        listener.frames.begin() + std::min<std::size_t>(100, listener.frames.size()));
    // Noise in percent of full scale (the signal peaks at a quarter of it): from clean
    // to where hardly a frame gets through.
    const std::pair<int, std::vector<int>> runs[] = {{1200, {0, 10, 15, 20, 25, 30}},
                                                     {9600, {0, 10, 12, 14, 16, 18}}};
    for (const auto& [baud, noises] : runs) {
        for (const int noise : noises) {
            const std::string name =
                "pass-" + std::to_string(baud) + "-noise" + std::to_string(noise) + ".wav";
            const auto r = tarvik::testing::writeRecording(folder / name, pass, baud, 48000, 0.3,
                                                           false, noise);
            if (r.frames.empty()) return 1;
            std::printf("%s %zu frames %.1f s\n", name.c_str(), r.frames.size(), r.seconds);
        }
    }
    // Ten minutes: the pass's frames with 5 s between them, over and over.
    std::vector<tarvik::testing::Bytes> long_;
    while (long_.size() < 115) long_.insert(long_.end(), pass.begin(), pass.end());
    long_.resize(115);
    const auto r = tarvik::testing::writeRecording(folder / "ten-minutes-1200.wav", long_, 1200,
                                                   48000, 4.8, false, 10);
    if (r.frames.empty()) return 1;
    std::printf("ten-minutes-1200.wav %zu frames %.1f s\n", r.frames.size(), r.seconds);
    return 0;
}
