// What the archive's reading and adding share about its rows: how digests
// are stored and compared, and how a lock held by another program is told.
#pragma once

#include <sqlite3.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>

#include "frame_archive.h"

namespace tarvik::archive_rows {

inline std::int64_t stored(std::uint64_t digest) { return std::bit_cast<std::int64_t>(digest); }

// The frame index keeps 31 bits of a frame's digest: 4 bytes a row where 64
// bits would take 8, and the few frames that share them are told apart by
// their bytes anyway.
inline std::int64_t frameDigest(std::span<const std::uint8_t> bytes) {
    return static_cast<std::int64_t>(byteDigest(bytes) >> 33);
}

inline bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

inline bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

inline std::int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tarvik::archive_rows
