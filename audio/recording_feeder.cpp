#include "recording_feeder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tarvik {

struct RecordingFeeder::SndFile {
    SNDFILE* handle = nullptr;
    ~SndFile() {
        if (handle) sf_close(handle);
    }
};

std::int16_t sixteenBitSample(float sample) {
    // libsndfile reads 16-bit audio as the sample over 32768: this is its
    // inverse, exact for those, and clips what lies past full scale.
    if (std::isnan(sample)) return 0;
    const float scaled = std::nearbyint(sample * 32768.0f);
    if (scaled < -32768.0f) return -32768;
    if (scaled > 32767.0f) return 32767;
    return static_cast<std::int16_t>(scaled);
}

bool processIsIdle(pid_t pid) {
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::filesystem::directory_iterator it(tasks, ec);
    if (ec) return true;
    for (const auto& task : it) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The state follows the command name, which is in parentheses and may hold any character.
        const auto close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size()) continue;
        const char state = text[close + 2];
        if (state != 'S' && state != 'Z' && state != 'X' && state != 'I') return false;
    }
    return true;
}

std::unique_ptr<RecordingFeeder> RecordingFeeder::open(const std::string& path,
                                                       AudioChannel channel, std::string& reason) {
    std::unique_ptr<RecordingFeeder> feeder(new RecordingFeeder);
    feeder->file_ = std::make_unique<SndFile>();
    SF_INFO info{};
    feeder->file_->handle = sf_open(path.c_str(), SFM_READ, &info);
    if (!feeder->file_->handle) {
        reason = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.samplerate < 8000 || info.channels < 1) {
        reason = "not audio the soundmodem can take (" + std::to_string(info.samplerate) +
                 " samples a second)";
        return nullptr;
    }
    if (channel == AudioChannel::Right && info.channels < 2) {
        reason = "the recording has one channel only";
        return nullptr;
    }
    feeder->channel_ = channel;
    feeder->rate_ = info.samplerate;
    feeder->channels_ = info.channels;
    feeder->frames_ = info.frames;
    return feeder;
}

RecordingFeeder::~RecordingFeeder() { stop(); }

double RecordingFeeder::seconds() const {
    return rate_ > 0 ? static_cast<double>(frames_) / rate_ : 0.0;
}

void RecordingFeeder::start(int audioFd, int kissFd, pid_t modemPid, KissHandler onKiss,
                            EndHandler onEnd) {
    audioFd_ = audioFd;
    kissFd_ = kissFd;
    modemPid_ = modemPid;
    onKiss_ = std::move(onKiss);
    onEnd_ = std::move(onEnd);
#if defined(F_SETPIPE_SZ)
    // Little audio in flight: the soundmodem is never far ahead of or behind what was written.
    ::fcntl(audioFd_, F_SETPIPE_SZ, 4096);
#endif
    thread_ = std::thread([this] { run(); });
}

void RecordingFeeder::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (audioFd_ >= 0) ::close(audioFd_);
    if (kissFd_ >= 0) ::close(kissFd_);
    audioFd_ = kissFd_ = -1;
}

bool RecordingFeeder::writeAll(const std::vector<std::int16_t>& samples) {
    const char* p = reinterpret_cast<const char*>(samples.data());
    std::size_t left = samples.size() * sizeof(std::int16_t);
    while (left > 0 && !stopping_) {
        pollfd pfd{audioFd_, POLLOUT, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;  // a stop is looked at every tenth of a second
        const ssize_t n = ::write(audioFd_, p, left);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return left == 0;
}

void RecordingFeeder::waitUntilDone() {
    // The soundmodem has taken the piece when the pipe is empty, and has
    // demodulated it and passed the frames on when all its threads sleep.
    // A soundmodem that never seems idle is not waited for past two seconds.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!stopping_ && std::chrono::steady_clock::now() < giveUp) {
        int queued = 0;
        if (::ioctl(audioFd_, FIONREAD, &queued) == 0 && queued == 0 && processIsIdle(modemPid_))
            return;
        ::usleep(200);
    }
}

void RecordingFeeder::readKiss(double seconds, bool untilEnd) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 14];
    for (;;) {
        if (stopping_) return;
        pollfd pfd{kissFd_, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, untilEnd ? 100 : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            if (untilEnd) continue;
            break;
        }
        const ssize_t n = ::recv(kissFd_, buffer, sizeof buffer, 0);
        if (n <= 0) break;  // the soundmodem closed its side
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (!bytes.empty()) onKiss_(std::move(bytes), seconds);
}

void RecordingFeeder::run() {
    // A soundmodem that died makes writes fail, not this process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    const int piece = pieceFrames();
    // Read as float: compressed recordings (Vorbis, MP3) hold samples past
    // full scale, which libsndfile's reading as integers wraps to the other
    // end of the range instead of clipping them.
    std::vector<float> read(static_cast<std::size_t>(piece) * channels_);
    std::vector<std::int16_t> mono(static_cast<std::size_t>(piece));
    std::int64_t fed = 0;
    std::string reason;
    while (!stopping_) {
        const sf_count_t got = sf_readf_float(file_->handle, read.data(), piece);
        if (got <= 0) break;
        mono.resize(static_cast<std::size_t>(got));
        for (sf_count_t i = 0; i < got; ++i) {
            const float* frame = &read[static_cast<std::size_t>(i * channels_)];
            float sample = 0;
            switch (channel_) {
                case AudioChannel::Left:
                    sample = frame[0];
                    break;
                case AudioChannel::Right:
                    sample = frame[1];
                    break;
                case AudioChannel::Both:
                    for (int c = 0; c < channels_; ++c) sample += frame[c];
                    sample /= static_cast<float>(channels_);
                    break;
            }
            mono[i] = sixteenBitSample(sample);
        }
        if (!writeAll(mono)) {
            if (!stopping_) reason = "the soundmodem stopped taking audio";
            break;
        }
        fed += got;
        waitUntilDone();
        readKiss(static_cast<double>(fed) / rate_, false);
    }
    if (stopping_) return;
    // The end of its audio makes the soundmodem pass on what it holds and quit.
    ::close(audioFd_);
    audioFd_ = -1;
    readKiss(static_cast<double>(fed) / rate_, true);
    if (!stopping_) onEnd_(reason);
}

}  // namespace tarvik
