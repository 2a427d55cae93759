// Adding a large capture to a fresh archive, then adding it again:
//   archive_bench [frames] [folder]
// The capture is a synthetic pass (a frame every 10 s, timestamp frames
// with and without UTC); the archive is made in `folder` (default: /tmp).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive_reading.h"
#include "file_adding.h"
#include "kiss_reader.h"
#include "sample_capture.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts processor time of every thread of the process, so a read spread over threads can show
// more processor than wall seconds; for example, 2 s and 500,000,000 ns give 2.5.
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// An archive made before against the capture it was made of, opened for
// reading as the window opens it: wall and processor seconds of each way.
int compareReads(const std::filesystem::path& archivePath, const std::filesystem::path& capture,
                 int rounds) {
    tarvik::FrameArchive archive;
    // Opened read-only; if it fails, the error is printed and 1 is returned before any round runs.
    if (auto opened = archive.open(archivePath, tarvik::ArchiveAccess::Read); !opened) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return 1;
    }
    tarvik::ReadListener quiet;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        double cpu = cpuSeconds();
        {
            // The store lives in its own block, so it is destroyed before the time is printed and
            // its freeing counts in the capture's seconds; the same holds for fromArchive below.
            tarvik::RecordStore fromFile;
            tarvik::readKissFile(capture, fromFile, quiet);
        }
        std::printf("round %d: capture %.3f s (cpu %.3f)", round + 1, secondsSince(start),
                    cpuSeconds() - cpu);
        start = std::chrono::steady_clock::now();
        cpu = cpuSeconds();
        // Summing the byte counts gives the scan a result that is used, so the pass over the
        // frames cannot be skipped as having no effect.
        std::size_t scanned = 0;
        (void)archive.forEachFrame({}, [&scanned](const tarvik::ArchivedFrameView& frame) {
            scanned += frame.bytes.size();
            return true;
        });
        std::printf(", scan %.3f s (cpu %.3f)", secondsSince(start), cpuSeconds() - cpu);
        start = std::chrono::steady_clock::now();
        cpu = cpuSeconds();
        {
            tarvik::RecordStore fromArchive;
            tarvik::readArchive(archive, {}, fromArchive, quiet);
        }
        std::printf(", archive %.3f s (cpu %.3f)\n", secondsSince(start), cpuSeconds() - cpu);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // archive_bench --read ARCHIVE CAPTURE [rounds]: reading only.
    if (argc >= 4 && std::string_view(argv[1]) == "--read") {
        // Rounds default to 3; a count that atoi cannot read gives 0, so no round runs and 0 is
        // returned.
        return compareReads(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 3);
    }
    // A frame count that strtoull cannot read gives 0 frames.
    const std::size_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    std::string name =
        (argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path()) /
        "archive_bench_XXXXXX";
    // mkdtemp replaces the six X's in place, which is why the name is a writable std::string;
    // nothing is made or removed when it fails.
    if (::mkdtemp(name.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::filesystem::path folder = name;
    tarvik::testing::PassOptions options;
    options.frames = frames;
    const tarvik::testing::Bytes capture = tarvik::testing::syntheticCapture(options);
    const auto capturePath = folder / "pass.kss";
    // The capture goes to disk because addFileToArchive and readKissFile both take a path.
    std::ofstream(capturePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(capture.data()),
               static_cast<std::streamsize>(capture.size()));

    tarvik::FrameArchive archive;
    if (auto opened = archive.open(folder / "archive.sqlite", tarvik::ArchiveAccess::ReadWrite);
        !opened) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return 1;
    }
    int rc = 0;
    double firstSeconds = 0;
    // Both rounds add the same file to the same archive, so the second shows the cost of adding
    // frames the archive already holds.
    for (const char* round : {"first add", "second add"}) {
        const auto start = std::chrono::steady_clock::now();
        const tarvik::FileAddResult added = tarvik::addFileToArchive(archive, capturePath, "QS1GS");
        const double seconds = secondsSince(start);
        if (!added) {
            std::fprintf(stderr, "%s\n", added.error.c_str());
            rc = 1;
            // Leaving with rc at 1 skips the read back, but the archive is still closed, the sizes
            // are printed and the folder is handled.
            break;
        }
        std::printf("%s: %s; %.3f s, %.0f frames/s", round,
                    tarvik::addCountsText(added.counts).c_str(), seconds,
                    static_cast<double>(added.counts.read) / seconds);
        // firstSeconds is 0 only in the first round; for example, 4.0 s then 0.5 s prints 8.0
        // times faster.
        if (firstSeconds > 0) std::printf(", %.1f times faster", firstSeconds / seconds);
        std::printf("\n");
        firstSeconds = seconds;
    }
    if (rc == 0) {
        // Reading back: the whole archive against the capture it came from,
        // both decoded into a store as the window's open does.
        tarvik::ReadListener quiet;
        auto start = std::chrono::steady_clock::now();
        tarvik::RecordStore fromFile;
        tarvik::readKissFile(capturePath, fromFile, quiet);
        const double fileSeconds = secondsSince(start);
        start = std::chrono::steady_clock::now();
        std::size_t scanned = 0;
        archive.forEachFrame({}, [&scanned](const tarvik::ArchivedFrameView& frame) {
            scanned += frame.bytes.size();
            return true;
        });
        std::printf("scan of the archive alone: %.3f s (%zu bytes)\n", secondsSince(start),
                    scanned);
        start = std::chrono::steady_clock::now();
        tarvik::RecordStore fromArchive;
        std::uint64_t read = 0;
        // read receives the number of frames taken from the archive, printed beside the records
        // they decoded into.
        tarvik::readArchive(archive, {}, fromArchive, quiet, &read);
        const double archiveSeconds = secondsSince(start);
        const auto records = [](const tarvik::RecordStore& store) {
            return static_cast<unsigned long long>(store.count(tarvik::RecordGroup::Beacon) +
                                                   store.count(tarvik::RecordGroup::Mem) +
                                                   store.count(tarvik::RecordGroup::Adcs));
        };
        // The last figure is archive seconds over capture seconds; for example, 3.0 s against 1.5
        // s prints 2.00.
        std::printf(
            "read back: capture %.3f s (%llu records), archive %.3f s (%llu frames, %llu "
            "records), %.2f times the capture\n",
            fileSeconds, records(fromFile), archiveSeconds, static_cast<unsigned long long>(read),
            records(fromArchive), archiveSeconds / fileSeconds);
    }
    archive.close();
    // Sizes are in millions of bytes, taken after the archive is closed.
    std::printf("capture %.1f MB, archive %.1f MB\n", static_cast<double>(capture.size()) / 1e6,
                static_cast<double>(std::filesystem::file_size(folder / "archive.sqlite")) / 1e6);
    // TARVIK_KEEP_ARCHIVE=1 leaves the folder for a look with sqlite3.
    if (const char* keep = std::getenv("TARVIK_KEEP_ARCHIVE"); keep != nullptr && *keep == '1') {
        std::printf("kept in %s\n", folder.c_str());
    } else {
        // Removes the whole folder: the capture, the archive and anything else made in it.
        std::filesystem::remove_all(folder);
    }
    return rc;
}
