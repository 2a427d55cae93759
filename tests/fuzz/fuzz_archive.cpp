// Any bytes as an archive file: opened for reading, it is refused with a
// reason or read (summary, days, frames of ranges, the last pass, its records
// decoded) without crashing. Opened for adding, a file refused, or one that
// reading found damaged, keeps every byte it had.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "archive_reading.h"
#include "frame_archive.h"

namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
    static const fs::path dir = [] {
        const fs::path d =
            fs::temp_directory_path() / ("tarvik_fuzz_archive_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::vector<char> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads what a reader of the archive reads; false when reading found it damaged.
bool readAll(tarvik::FrameArchive& archive) {
    tarvik::ArchiveSummary summary;
    (void)archive.summary(summary);
    std::vector<tarvik::ArchiveDay> days;
    (void)archive.days(days);
    std::optional<tarvik::ArchiveRange> pass;
    (void)archive.lastPass(600, pass);

    std::vector<tarvik::ArchiveRange> ranges{{}};
    if (summary.firstTime) ranges.push_back({summary.firstTime, summary.firstTime, {}});
    if (pass) ranges.push_back(*pass);
    if (!days.empty())
        ranges.push_back({days.front().day, days.front().day + 86399, days.front().station});
    for (const tarvik::ArchiveRange& range : ranges) {
        std::uint64_t count = 0;
        (void)archive.receptionCount(range, count);
        // Every byte handed over is read: a span past what SQLite holds shows.
        std::uint64_t sum = 0;
        (void)archive.forEachFrame(range, [&sum](const tarvik::ArchivedFrameView& frame) {
            for (const std::uint8_t b : frame.bytes) sum += b;
            sum += frame.station.size();
            return true;
        });
        if (sum == ~std::uint64_t{0}) __builtin_trap();
        tarvik::RecordStore store;
        tarvik::ReadListener quiet;
        (void)tarvik::readArchive(archive, range, store, quiet);
    }
    std::vector<tarvik::ArchivedFrame> frames;
    if (summary.firstTime && summary.lastTime)
        (void)archive.readFrames(*summary.firstTime, *summary.lastTime + 1, {}, frames);
    return static_cast<bool>(archive.check());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path path = folder() / "archive.sqlite";
    std::error_code ec;
    for (const char* end : {"", "-wal", "-shm", "-journal"}) fs::remove(path.string() + end, ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    bool damaged = false;
    {
        tarvik::FrameArchive archive;
        if (archive.open(path, tarvik::ArchiveAccess::Read)) damaged = !readAll(archive);
    }

    const std::vector<char> before = bytesOf(path);
    tarvik::FrameArchive archive;
    const tarvik::ArchiveResult opened = archive.open(path, tarvik::ArchiveAccess::ReadWrite);
    archive.close();
    if (damaged && opened) __builtin_trap();  // damage found by reading must stop adding
    if (!opened && bytesOf(path) != before) __builtin_trap();
    return 0;
}
