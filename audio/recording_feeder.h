// A recording fed to the soundmodem as fast as it takes it: the samples are
// decoded here (WAV, FLAC, OGG ...), made mono from the chosen channel and
// written as 16-bit samples into the soundmodem's standard input, a tenth of
// a second at a time. After each piece the feeder waits until the soundmodem
// has taken and demodulated all of it before it reads the KISS frames that
// came out, so every frame is known to end within that tenth of a second of
// audio: its place in the recording, and so its time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_settings.h"

namespace tarvik {

class RecordingFeeder {
  public:
    // KISS bytes that came out of the audio up to `seconds` into the recording.
    using KissHandler = std::function<void(std::vector<std::uint8_t> bytes, double seconds)>;
    // The end: every sample was fed and every frame read (an empty reason), or why not.
    using EndHandler = std::function<void(std::string reason)>;

    // Nothing, with the reason, when the file cannot be read as audio.
    static std::unique_ptr<RecordingFeeder> open(const std::string& path, AudioChannel channel,
                                                 std::string& reason);
    ~RecordingFeeder();

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    double seconds() const;

    // Feeds `audioFd` (the write end of the soundmodem's standard input,
    // taken over and closed at the end) and reads `kissFd` (a connected KISS
    // socket, taken over too) on a thread of its own; the handlers are
    // called there. `modemPid` is watched to know when it has done its work.
    void start(int audioFd, int kissFd, pid_t modemPid, KissHandler onKiss, EndHandler onEnd);
    // Ends feeding early and waits for the thread; the handlers are not called any more.
    void stop();

    // Samples a piece holds: a tenth of a second.
    int pieceFrames() const { return rate_ / 10; }

  private:
    RecordingFeeder() = default;
    void run();
    bool writeAll(const std::vector<std::int16_t>& samples);
    void waitUntilDone();
    void readKiss(double seconds, bool untilEnd);

    struct SndFile;
    std::unique_ptr<SndFile> file_;
    AudioChannel channel_ = AudioChannel::Left;
    int rate_ = 0;
    int channels_ = 0;
    std::int64_t frames_ = 0;
    int audioFd_ = -1;
    int kissFd_ = -1;
    pid_t modemPid_ = 0;
    KissHandler onKiss_;
    EndHandler onEnd_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A sample read as float (full scale at ±1) as the soundmodem takes it:
// 16 bits, clipped at full scale.
std::int16_t sixteenBitSample(float sample);

// True when every thread of process `pid` sleeps: whatever it was given is
// dealt with. True too when the system does not tell.
bool processIsIdle(pid_t pid);

}  // namespace tarvik
