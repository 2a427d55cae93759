// Turns one KISS frame into at most one record or bulletin of the store.
#pragma once

#include <cstdint>

#include "frame_buffer.h"
#include "record_store.h"
#include "record_types.h"

namespace tarvik {

// By the two type bytes at positions 21 and 22; both must match.
PacketKind classifyFrame(const FrameBuffer& frame);

// What became of a frame handed to the decoder.
enum class FrameOutcome {
    Foreign,  // not the satellite's (or a timestamp frame): ignored
    Ignored,  // the satellite's, of a kind that adds nothing
    Kept,     // became a record or a bulletin
};

// Accepts frames from the satellite's source callsign (any SSID) whose command byte is
// not 9; n is the position of the closing FEND, so the frame ends at n - 1.
FrameOutcome decodeKissFrame(const FrameBuffer& frame, std::int64_t n, RecordStore& store);

}  // namespace tarvik
