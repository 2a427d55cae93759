// Reads a KISS capture: FEND-delimited frames with FESC escapes; command byte 9
// marks a timestamp text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "frame_buffer.h"
#include "read_listener.h"
#include "read_result.h"
#include "record_store.h"

namespace tarvik {

// Reads the whole file. A file that cannot be opened yields nothing, and the
// result says why; after a read error what was read stays decoded. A large
// regular file is decoded in parts side by side, one per processor, unless the
// listener watches frames; the store and the listener's timestamps end up as
// one pass would leave them, and the event loop keeps getting its chances.
ReadResult readKissFile(const std::filesystem::path& path, RecordStore& store,
                        ReadListener& listener);
// The same with at most `parts` parts of at least `minPartBytes` each.
ReadResult readKissFileInParts(const std::filesystem::path& path, RecordStore& store,
                               ReadListener& listener, unsigned parts,
                               std::uint64_t minPartBytes);

// Cuts a byte stream into frames and decodes them into the store. Feed it the
// stream in pieces of any size, then call finish() once at the end of input.
class KissFramer {
public:
    KissFramer(RecordStore& store, ReadListener& listener);
    void feed(std::span<const std::uint8_t> bytes);
    void finish();

    // Live sources: data frames completed from now on are stamped with this
    // time (the readers' text form) instead of the last timestamp frame's.
    void setReceptionTime(std::string time) { receptionTime_ = std::move(time); }
    // Forgets a frame in flight (a live source went away mid-frame); the next
    // FEND opens a frame.
    void dropFrame();
    // What was thrown away so far: noise before the first FEND, bad escapes,
    // bytes past a frame's 512th.
    const DroppedInput& dropped() const { return dropped_; }

private:
    void completeFrame();

    RecordStore& store_;
    ReadListener& listener_;
    FrameBuffer frame_;
    std::int64_t n_ = 0;     // position of the byte being stored; never wraps
    bool inFrame_ = false;   // a FEND has opened the current frame
    bool skipping_ = false;  // discarding bytes before the first FEND
    bool escape_ = false;
    bool afterFesc_ = false;  // the last byte was a FESC
    DroppedInput dropped_;
    std::optional<std::string> receptionTime_;
};

// A timestamp frame of exactly eight bytes that are not all printable, read as
// a big-endian count of milliseconds since 1970-01-01 UTC between 1990 and
// 2100: its time in the readers' text form. Any other frame: nothing.
std::optional<std::string> binaryTimestampText(const FrameBuffer& frame, std::int64_t n);


// The same over a buffer held in memory; returns what was thrown away.
DroppedInput readKissBytes(std::span<const std::uint8_t> bytes, RecordStore& store,
                           ReadListener& listener);

}  // namespace tarvik
