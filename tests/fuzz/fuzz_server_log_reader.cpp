// Any bytes as a server log, through the file path (both line-end readings).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "server_log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The directory is created once per process and named by its pid, so parallel fuzzing
    // processes never share input.log.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("tarvik_fuzz_log_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    const std::filesystem::path path = dir / "input.log";
    // The file is truncated and rewritten on every run, so no earlier input remains in it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    tarvik::RecordStore store;
    tarvik::ReadListener quiet;
    // The file was just written, so failing to open it traps.
    if (!tarvik::readServerLogFile(path, store, quiet).opened) __builtin_trap();
    for (tarvik::RecordGroup g : tarvik::kAllGroups) {
        // Every record is read back only to catch crashes; the results are discarded.
        for (std::size_t n = 1; n <= store.count(g); ++n) (void)store.recordAt(g, n);
    }
    // Also straight from memory, as one line.
    tarvik::decodeServerLogLine({reinterpret_cast<const char*>(data), size}, store, quiet);
    return 0;
}
