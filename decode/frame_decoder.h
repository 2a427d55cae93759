// Turns one KISS frame into at most one record or bulletin of the store.
#pragma once

#include <cstdint>

#include "frame_buffer.h"
#include "record_store.h"
#include "record_types.h"

namespace tarvik {

// By the two type bytes at positions 21 and 22; both must match.
PacketKind classifyFrame(const FrameBuffer& frame);

// Accepts frames from source callsign QS0TRV (any SSID) whose command byte is
// not 9; n is the position of the closing FEND, so the frame ends at n - 1.
void decodeKissFrame(const FrameBuffer& frame, std::int64_t n, RecordStore& store);

}  // namespace tarvik
