// Reads one file with the decoding core and reports what it holds:
//   read_once kss|log <file>
// Peak memory: run it under /usr/bin/time -v.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "kiss_reader.h"
#include "server_log_reader.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read_once kss|log <file>\n");
        return 2;
    }
    tarvik::RecordStore store;
    // A plain ReadListener with nothing overridden, given to whichever reader runs.
    tarvik::ReadListener quiet;
    const auto start = std::chrono::steady_clock::now();
    // Only "log" picks the server log reader; any other first argument, not just "kss", reads the
    // file as KISS.
    const tarvik::ReadResult result = std::strcmp(argv[1], "log") == 0
                                          ? tarvik::readServerLogFile(argv[2], store, quiet)
                                          : tarvik::readKissFile(argv[2], store, quiet);
    const bool ok = result.opened;
    // The time covers the read alone, not the counting and printing after it.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t records = store.count(tarvik::RecordGroup::Beacon) +
                                store.count(tarvik::RecordGroup::Mem) +
                                store.count(tarvik::RecordGroup::Adcs);
    // On failure the reader's reason stands where "read" would; the store's bytes are divided by
    // 1e6, so MB here is decimal.
    std::printf("%s: %s, %.3f s, %zu records, store %.1f MB, bulletins %zu bytes\n", argv[2],
                ok ? "read" : result.reason.c_str(), seconds, records,
                static_cast<double>(store.memoryBytes()) / 1e6,
                store.bulletins().size());
    // Exits 1 only when the file could not be opened.
    return ok ? 0 : 1;
}
