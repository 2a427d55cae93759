// A synthetic network of ground stations for the archive at scale.
//   archive_network make FOLDER FRAMES [STATIONS]
//     Writes one capture a station a day into FOLDER until about FRAMES
//     distinct frames are heard. The satellite sends a beacon every 2 s;
//     stations in pairs hear the same passes, 3 minutes apart, so a pass's
//     middle is heard twice; each station misses one frame in ten.
//   archive_network query ARCHIVE [STATION]
//     Times what the window and the tool ask of a large archive: the
//     summary, the day list, one day of frames, one day of a station's
//     frames, and one station's frames over the archive's last week.
// The adds themselves are timed as whole processes:
//   /usr/bin/time -v tarvik2-decode --archive A --archive-add FOLDER/*.kss
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "frame_archive.h"
#include "sample_capture.h"
#include "time_text.h"

namespace {

using tarvik::testing::Bytes;

constexpr std::int64_t kStart = 1'577'836'800;  // 2020-01-01 00:00:00 UTC
constexpr std::int64_t kOrbit = 6000;
constexpr std::int64_t kPass = 600;
constexpr std::int64_t kFrameEvery = 2;

std::uint32_t hash(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::uint32_t>(x);
}

// The beacon the satellite sends at `time`: values that change with it.
Bytes beaconAt(std::int64_t time) {
    tarvik::ChannelValues values{};
    values[5] = static_cast<double>(time % 100);
    values[7] = static_cast<double>((time / 100) % 100);
    Bytes frame = tarvik::testing::packetFrame(tarvik::RecordGroup::Beacon, values);
    for (int i = 0; i < 4; ++i) {
        tarvik::testing::putByte(frame, 40 + i, static_cast<std::uint8_t>(time >> (8 * i)));
    }
    return frame;
}

int make(const std::filesystem::path& folder, std::uint64_t frames, int stations) {
    std::filesystem::create_directories(folder);
    std::uint64_t distinct = 0, receptions = 0, bytes = 0;
    for (std::int64_t day = 0; distinct < frames; ++day) {
        const std::int64_t midnight = kStart + day * 86400;
        for (int station = 0; station < stations; ++station) {
            char call[16];
            std::snprintf(call, sizeof call, "QS%dNW", station + 1);
            Bytes capture;
            for (std::int64_t orbit = midnight / kOrbit; orbit * kOrbit < midnight + 86400;
                 ++orbit) {
                if ((orbit + station / 2) % 3 != 0) continue;
                const std::int64_t begin =
                    orbit * kOrbit + (station / 2) * 1000 + (station % 2) * 180;
                for (std::int64_t t = begin; t < begin + kPass; t += kFrameEvery) {
                    if (t < midnight || t >= midnight + 86400) continue;
                    if (hash(static_cast<std::uint64_t>(t) * 31 + station) % 10 == 0) continue;
                    const std::string stamp = tarvik::utcTimestampText(t) + ";" + call;
                    tarvik::testing::append(capture, tarvik::testing::kissTimestamp(stamp));
                    tarvik::testing::append(capture, tarvik::testing::kissEncode(beaconAt(t)));
                    ++receptions;
                    // The first of a pair hears the pass's first 3 minutes alone.
                    const bool heardFirst = station % 2 == 0 ? true : t >= begin + kPass - 180;
                    if (heardFirst) ++distinct;
                }
            }
            char name[64];
            std::snprintf(name, sizeof name, "%s_%05lld.kss", call, static_cast<long long>(day));
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(capture.data()),
                       static_cast<std::streamsize>(capture.size()));
            bytes += capture.size();
        }
    }
    std::printf("about %llu frames, %llu receptions, %.1f MB of captures in %s\n",
                static_cast<unsigned long long>(distinct),
                static_cast<unsigned long long>(receptions), static_cast<double>(bytes) / 1e6,
                folder.c_str());
    return 0;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

int query(const std::filesystem::path& path, const std::string& station) {
    tarvik::FrameArchive archive;
    auto start = std::chrono::steady_clock::now();
    if (auto opened = archive.open(path, tarvik::ArchiveAccess::Read); !opened) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return 1;
    }
    std::printf("open: %.1f ms\n", millisecondsSince(start));
    start = std::chrono::steady_clock::now();
    tarvik::ArchiveSummary summary;
    if (auto read = archive.summary(summary); !read) {
        std::fprintf(stderr, "%s\n", read.error.c_str());
        return 1;
    }
    std::printf("summary: %.1f ms (%llu frames, %llu receptions, %llu days)\n",
                millisecondsSince(start), static_cast<unsigned long long>(summary.frames),
                static_cast<unsigned long long>(summary.receptions),
                static_cast<unsigned long long>(summary.days));
    start = std::chrono::steady_clock::now();
    std::vector<tarvik::ArchiveDay> days;
    if (auto read = archive.days(days); !read) {
        std::fprintf(stderr, "%s\n", read.error.c_str());
        return 1;
    }
    std::printf("day list: %.1f ms (%zu station days)\n", millisecondsSince(start), days.size());
    if (!summary.lastTime) return 0;
    const std::int64_t lastDay = *summary.lastTime - *summary.lastTime % 86400;
    for (const auto& [what, since, who] :
         {std::tuple{"one day", lastDay, std::string()},
          std::tuple{"one day of a station", lastDay, station},
          std::tuple{"a week of a station", lastDay - 6 * 86400, station}}) {
        tarvik::ArchiveRange range;
        range.since = since;
        range.until = lastDay + 86399;
        range.station = who;
        std::uint64_t frames = 0;
        start = std::chrono::steady_clock::now();
        (void)archive.forEachFrame(range, [&frames](const tarvik::ArchivedFrameView&) {
            ++frames;
            return true;
        });
        std::printf("%s: %.1f ms (%llu frames)\n", what, millisecondsSince(start),
                    static_cast<unsigned long long>(frames));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view verb = argc > 1 ? argv[1] : "";
    if (verb == "make" && argc >= 4) {
        return make(argv[2], std::strtoull(argv[3], nullptr, 10),
                    argc > 4 ? std::atoi(argv[4]) : 8);
    }
    if (verb == "query" && argc >= 3) return query(argv[2], argc > 3 ? argv[3] : "QS1NW");
    std::fprintf(stderr,
                 "usage: archive_network make FOLDER FRAMES [STATIONS]\n"
                 "       archive_network query ARCHIVE [STATION]\n");
    return 2;
}
