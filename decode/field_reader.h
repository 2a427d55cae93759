// Little-endian field readers over a FrameBuffer and the small text
// conversions the readers and the decoder share. Texts are Latin-1 bytes,
// one character per byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame_buffer.h"

namespace tarvik {

// Each reader gives no value only for a field that does not lie within 1..512.
std::optional<double> readU8(const FrameBuffer& frame, int p);
std::optional<double> readS8(const FrameBuffer& frame, int p);
// The full 0..65535: voltages and wheel speeds above 32767 are real readings.
std::optional<double> readU16(const FrameBuffer& frame, int p);
std::optional<double> readS16(const FrameBuffer& frame, int p);
std::optional<double> readU32(const FrameBuffer& frame, int p);
std::optional<double> readS32(const FrameBuffer& frame, int p);
std::optional<double> readF32(const FrameBuffer& frame, int p);

// AX.25 address whose six callsign bytes start at `first`, SSID byte after them:
// "AB1CD-2", or "AB1CD" for SSID 0.
std::string addressText(const FrameBuffer& frame, int first);

// Two upper-case hex digits.
std::string hexByteText(std::uint8_t b);

// "0A FF " for positions first..last; empty when last < first; positions above 512 add nothing.
std::string hexDumpText(const FrameBuffer& frame, int first, int last);
// Same text for a run of bytes.
std::string hexDumpText(const std::uint8_t* bytes, std::size_t count);
void appendHexDump(std::string& out, const std::uint8_t* bytes, std::size_t count);
// The same text written at p, which has room for 3 * count + 1 characters;
// returns the end of the text.
char* writeHexDump(char* p, const std::uint8_t* bytes, std::size_t count);

// One character per byte, unshifted; NUL stays; positions above 512 add nothing.
std::string charText(const FrameBuffer& frame, int first, long long last);

// Hex text to number: optional "0x"/"&H" prefix, the leading run of hex digits,
// blanks and tabs ignored; anything unreadable gives 0. Never fails.
std::int32_t hexTextValue(std::string_view text);

// The value of one hex digit of either case, or -1.
int hexDigitValue(char c);

}  // namespace tarvik
