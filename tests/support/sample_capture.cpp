#include "sample_capture.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

namespace tarvik::testing {
namespace {

constexpr double kEpoch2017 = 3697574400;  // 2017-03-04 00:00:00 in seconds after 1900

struct Pass {
    std::mt19937 random;
    double seconds = kEpoch2017 + 10 * 3600 + 15 * 60;
    double uptime = 86400 * 3 + 5000;

    explicit Pass(std::uint32_t seed) : random(seed) {}

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }
    // Temperatures come in half degrees.
    double halfDegrees(double lo, double hi) { return std::round(uniform(lo, hi) * 2) / 2; }

    std::string timeText() const {
        const auto s = static_cast<long long>(seconds - kEpoch2017);
        char text[32];
        std::snprintf(text, sizeof text, "2017-03-04 %02lld:%02lld:%02lld", (s / 3600) % 24,
                      (s / 60) % 60, s % 60);
        return text;
    }

    ChannelValues beacon(std::size_t i, std::size_t total) {
        ChannelValues v{};
        const bool safe = i > total / 2 && i < total / 2 + total / 10;  // a spell in safe mode
        v[0] = 30;
        v[1] = static_cast<double>(i % 7 == 0 ? 3 : 0);
        v[2] = uptime;
        v[3] = std::round(seconds);
        v[4] = safe ? 0x95 : 0x5F;  // NOMINAL: bits 7,6 = 01
        v[5] = std::round(uniform(78, 96));
        v[6] = std::round(uniform(75, 95));
        v[7] = std::round(uniform(7400, 8300));
        v[8] = std::round(uniform(-250, 400));
        v[9] = halfDegrees(8, 24);
        v[10] = std::round(uniform(7400, 8300));
        v[11] = std::round(uniform(-250, 400));
        v[12] = halfDegrees(8, 24);
        v[13] = std::round(uniform(900, 2600));
        v[14] = halfDegrees(10, 30);
        for (int c = 15; c <= 20; ++c) v[static_cast<std::size_t>(c)] = halfDegrees(-35, 60);
        return v;
    }

    ChannelValues mem() {
        ChannelValues v{};
        v[21] = 30;
        v[22] = 600;
        v[25] = 3600;
        v[28] = 7200;
        // The times of the last scans and events are read as a 32-bit count
        // divided by 60, in seconds after 1900: nothing later than April 1902
        // fits, so no time of a 2017 pass can be sent in them (counts of this
        // pass's time read as 1901, which looks like a fault). This pass's
        // memory has recorded no scan or event yet, as after a reset: 0,
        // and the boxes stay blank.
        for (int c : {23, 24, 26, 27, 29, 30}) v[static_cast<std::size_t>(c)] = 0;
        return v;
    }

    ChannelValues adcs() {
        ChannelValues v{};
        v[31] = 60;
        v[32] = std::round(uniform(40, 90));
        v[33] = std::round(uniform(20, 60));
        v[34] = std::round(uniform(3280, 3320));
        v[35] = std::round(uniform(4980, 5020));
        v[36] = std::round(uptime - 4000);
        v[37] = std::round(seconds);
        v[38] = 6;
        v[39] = std::round(seconds - 86400 * 2);
        // A unit quaternion.
        double q[4];
        double norm = 0;
        for (double& x : q) {
            x = uniform(-1, 1);
            norm += x * x;
        }
        for (int k = 0; k < 4; ++k) v[static_cast<std::size_t>(40 + k)] = q[k] / std::sqrt(norm);
        for (int c = 44; c <= 46; ++c) v[static_cast<std::size_t>(c)] = uniform(-0.05, 0.05);
        for (int c = 47; c <= 49; ++c) v[static_cast<std::size_t>(c)] = uniform(-0.02, 0.02);
        for (int c = 50; c <= 52; ++c) v[static_cast<std::size_t>(c)] = uniform(10, 25);
        for (int c = 53; c <= 61; ++c) v[static_cast<std::size_t>(c)] = uniform(-45, 45);
        for (int face = 0; face < 6; ++face) {
            const std::size_t c = 62 + 3 * static_cast<std::size_t>(face);
            v[c] = uniform(0, 1);
            v[c + 1] = std::round(uniform(0, 180));
            v[c + 2] = std::round(uniform(0, 180));
        }
        v[80] = 0.3;
        v[81] = uniform(0, 1) < 0.3 ? 1 : 0;
        v[82] = std::round(seconds - 2000);
        v[83] = std::round(seconds - 600);
        v[84] = std::round(seconds - 1990);
        v[85] = std::round(seconds - 610);
        v[86] = std::round(uniform(2000, 4000));
        for (int face = 0; face < 6; ++face) {
            const std::size_t c = 87 + 2 * static_cast<std::size_t>(face);
            v[c] = uniform(-20, 50);
            v[c + 1] = std::round(uptime - 100 * face);
        }
        for (int c = 99; c <= 104; ++c) v[static_cast<std::size_t>(c)] = static_cast<double>((c + static_cast<int>(seconds) / 60) % 3);
        return v;
    }
};

// 0, 2: beacon; 1, 3: ADCS; 4: MEM. An ADCS-heavy pass has eight ADCS frames
// to each beacon and MEM frame, as long captures of ADCS campaigns do.
int pattern(std::size_t i, const PassOptions& options) {
    if (!options.adcsHeavy) return static_cast<int>(i % 5);
    const std::size_t k = i % 10;
    return k == 0 ? 0 : k == 9 ? 4 : 1;
}

// Calls `frame(bytes)` for each data frame and `stamp(text)` for each timestamp.
void walkPass(const PassOptions& options, const std::function<void(const Bytes&)>& frame,
              const std::function<void(const std::string&)>& stamp, Pass& pass) {
    static const char* kBulletins[] = {"TARVIK-2 QSL via bureau. 73 de the TARVIK-2 team",
                                       "Safe mode test on orbit 1234, all nominal again"};
    int bulletin = 0;
    for (std::size_t i = 0; i < options.frames; ++i) {
        if (options.timestampEvery != 0 && i % options.timestampEvery == 0) {
            // Every third stamp lacks "UTC", as some ground stations write it.
            const bool utc = (i / options.timestampEvery) % 3 != 2;
            stamp(pass.timeText() + (utc ? " UTC;station QS1GS" : " local"));
        }
        if (options.bulletins && bulletin < 2 && i == (options.frames / 3) * static_cast<std::size_t>(bulletin + 1)) {
            frame(bulletinFrame(kBulletins[bulletin++]));
        }
        switch (pattern(i, options)) {
            case 0:
            case 2:
                frame(packetFrame(RecordGroup::Beacon, pass.beacon(i, options.frames)));
                break;
            case 1:
            case 3:
                frame(packetFrame(RecordGroup::Adcs, pass.adcs()));
                break;
            default:
                frame(packetFrame(RecordGroup::Mem, pass.mem()));
                break;
        }
        pass.seconds += 10;
        pass.uptime += 10;
    }
}

}  // namespace

Bytes syntheticCapture(const PassOptions& options) {
    Bytes out;
    Pass pass(options.seed);
    walkPass(
        options, [&out](const Bytes& f) { append(out, kissEncode(f)); },
        [&out](const std::string& text) { append(out, kissTimestamp(text)); }, pass);
    return out;
}

std::string syntheticServerLog(const PassOptions& options, const std::string& lineEnd) {
    std::string out;
    Pass pass(options.seed);
    walkPass(
        options, [&](const Bytes& f) { out += serverLogLine(pass.timeText(), f) + lineEnd; },
        [](const std::string&) {}, pass);
    return out;
}

}  // namespace tarvik::testing
