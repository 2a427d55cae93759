// Builds test frames from channel values: the AX.25 bytes of a satellite packet,
// their KISS encoding, or a server-log line, so tests state values, not hex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record_types.h"
#include "satellite_frames.h"

namespace tarvik::testing {

using Bytes = std::vector<std::uint8_t>;

// AX.25 frame bytes as they lie from position 2 on: addresses, control, PID,
// information field. Type bytes go to positions 21 and 22.
// By default the satellite's own.
struct FrameHeader {
    std::string destination{kDownlinkDestination};
    std::uint8_t destinationSsid = kDestinationSsidByte;
    std::string source{kSatelliteCall};
    std::uint8_t sourceSsid = kSourceSsidByte;
    std::uint8_t control = kControlByte;
    std::uint8_t pid = kProtocolIdByte;
};

// A frame with the header and the two type bytes; `length` is the number of
// frame bytes (positions 2 .. length + 1), at least 21.
Bytes emptyFrame(std::uint8_t typeA, std::uint8_t typeB, std::size_t length,
                 const FrameHeader& header = {});

// The packet of a group with every channel of the group encoded from `values`
// (scales undone, rounded to the field's integer).
Bytes packetFrame(RecordGroup group, const ChannelValues& values, const FrameHeader& header = {});

// A beacon whose battery charge (channel 5) is `charge`, every other channel 0.
Bytes beaconWithCharge(double charge);

// A bulletin packet whose text starts at position 32.
Bytes bulletinFrame(std::string_view text, const FrameHeader& header = {});

// Writes byte b at FrameBuffer position p of a frame built above (p >= 2), growing it.
void putByte(Bytes& frame, int position, std::uint8_t b);

// FEND, command byte, escaped frame, FEND.
Bytes kissEncode(const Bytes& frame, std::uint8_t command = 0);
// A timestamp frame (command byte 9) carrying `text`.
Bytes kissTimestamp(std::string_view text);
// Appends b to a.
void append(Bytes& a, const Bytes& b);

// A server-log line: 19 characters of time, a blank, the frame in upper-case hex.
std::string serverLogLine(std::string_view time, const Bytes& frame);

// Frame length in bytes of each packet: the last field ends at position 58, 65 or 251.
std::size_t packetLength(RecordGroup group);

}  // namespace tarvik::testing
