// Any text as a frame file and as an input whose format is told by content:
// nothing may crash, and every record read must be readable back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "frame_file_reader.h"
#include "input_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_frames_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    (void)tarvik::detectInputFormat({data, size});
    tarvik::RecordStore store;
    tarvik::ReadListener quiet;
    if (!tarvik::readFrameFile(path, store, quiet).opened) __builtin_trap();
    for (tarvik::RecordGroup g : tarvik::kAllGroups) {
        for (std::size_t n = 1; n <= store.count(g); ++n) {
            const tarvik::TelemetryRecord r = store.recordAt(g, n);
            if (r.hexDump.size() % 3 != 0) __builtin_trap();
        }
    }
    return 0;
}
