/*
 * Reads little-endian integers and floats at 1-based positions of a FrameBuffer and builds the
 * address, hex and character texts the decoder shows. Each reader first checks with fits that the
 * whole field lies within 1..kSize and gives no value otherwise. The integer readers share
 * littleEndian, which sums bytes as doubles. The hex dump functions all funnel into writeHexDump,
 * which copies entries from a compile-time table of per-byte texts.
 */
#include "field_reader.h"

#include <array>
#include <cstring>

namespace tarvik {
namespace {

// A field of width w at p covers p..p+w-1. Example: p = 511 with width 4 ends at 514 and fails for
// a 512-byte frame.
bool fits(int p, int width) { return p >= 1 && p + width - 1 <= FrameBuffer::kSize; }

// b0 + 256 b1 + ...; for a signed read the top byte counts negative when its top bit is set.
double littleEndian(const FrameBuffer& frame, int p, int width, bool isSigned) {
    double value = 0;
    double weight = 1;
    for (int i = 0; i < width; ++i) {
        int b = frame.at(p + i);
        // Only the top byte carries the sign. Example: signed bytes 0xFE 0xFF give 254 first, then
        // 255 - 256 = -1 weighted by 256, so 254 - 256 = -2.
        if (isSigned && i == width - 1 && b > 127) b -= 256;
        value += b * weight;
        weight *= 256;
    }
    return value;
}

}  // namespace

std::optional<double> readU8(const FrameBuffer& frame, int p) {
    if (!fits(p, 1)) return std::nullopt;
    return littleEndian(frame, p, 1, false);
}
std::optional<double> readS8(const FrameBuffer& frame, int p) {
    if (!fits(p, 1)) return std::nullopt;
    return littleEndian(frame, p, 1, true);
}
std::optional<double> readU16(const FrameBuffer& frame, int p) {
    if (!fits(p, 2)) return std::nullopt;
    return littleEndian(frame, p, 2, false);
}
std::optional<double> readS16(const FrameBuffer& frame, int p) {
    if (!fits(p, 2)) return std::nullopt;
    return littleEndian(frame, p, 2, true);
}
std::optional<double> readU32(const FrameBuffer& frame, int p) {
    if (!fits(p, 4)) return std::nullopt;
    return littleEndian(frame, p, 4, false);
}
std::optional<double> readS32(const FrameBuffer& frame, int p) {
    if (!fits(p, 4)) return std::nullopt;
    return littleEndian(frame, p, 4, true);
}
std::optional<double> readF32(const FrameBuffer& frame, int p) {
    if (!fits(p, 4)) return std::nullopt;
    std::uint32_t bits = 0;
    // Walks from p + 3 down to p, so the byte at p ends up lowest, matching littleEndian.
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | frame.at(p + i);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return static_cast<double>(f);  // NaN and infinities are kept as they are
}

std::string addressText(const FrameBuffer& frame, int first) {
    std::string text;
    // Each callsign byte is shifted right one bit to recover its character.
    for (int i = 0; i < 6; ++i) text.push_back(static_cast<char>(frame.at(first + i) >> 1));
    const auto begin = text.find_first_not_of(' ');
    // An all-blank callsign becomes empty. Otherwise blanks are trimmed at both ends, the end
    // first so that begin is still valid.
    if (begin == std::string::npos) {
        text.clear();
    } else {
        text.erase(text.find_last_not_of(' ') + 1);
        text.erase(0, begin);
    }
    // Bits 1..4 of the byte after the callsign. Example: 0x64 & 0x1E = 4, and 4 / 2 = 2 gives
    // "-2"; an SSID of 0 adds nothing.
    const int ssid = (frame.at(first + 6) & 0x1E) / 2;
    if (ssid > 0) {
        text.push_back('-');
        text += std::to_string(ssid);
    }
    return text;
}

std::string hexByteText(std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

namespace {

// "0A " of each byte, in four bytes so that one word is copied per byte.
struct HexTexts {
    std::array<std::array<char, 4>, 256> text{};
};
constexpr HexTexts kHexTexts = [] {
    constexpr char kDigits[] = "0123456789ABCDEF";
    HexTexts t;
    for (std::size_t b = 0; b < 256; ++b) t.text[b] = {kDigits[b >> 4], kDigits[b & 0x0F], ' ', ' '};
    return t;
}();

}  // namespace

// Each copy writes four characters but advances three, so the next entry overwrites the spare
// blank. The last copy leaves one character past the returned end, which is why the buffer needs 3
// * count + 1 characters.
char* writeHexDump(char* p, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(p, kHexTexts.text[bytes[i]].data(), 4);
        p += 3;
    }
    return p;
}

void appendHexDump(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    const std::size_t start = out.size();
    // Grows by the extra character writeHexDump may touch, then trims to its returned end.
    // Example: count 2 reserves 7 characters and keeps 6.
    out.resize(start + 3 * count + 1);
    char* const end = writeHexDump(out.data() + start, bytes, count);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string hexDumpText(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    appendHexDump(text, bytes, count);
    return text;
}

std::string hexDumpText(const FrameBuffer& frame, int first, int last) {
    std::string text;
    // Positions are clamped to 1..kSize, so out-of-range ends shrink the dump rather than read
    // outside the frame.
    if (first < 1) first = 1;
    if (last > FrameBuffer::kSize) last = FrameBuffer::kSize;
    for (int p = first; p <= last; ++p) {
        const std::uint8_t b = frame.at(p);
        appendHexDump(text, &b, 1);
    }
    return text;
}

std::string charText(const FrameBuffer& frame, int first, long long last) {
    std::string text;
    if (first < 1) first = 1;
    if (last > FrameBuffer::kSize) last = FrameBuffer::kSize;
    // The text length is last - first + 1 bytes copied verbatim, so NUL bytes stay in the string.
    if (last >= first) text.assign(reinterpret_cast<const char*>(frame.data(first)), static_cast<std::size_t>(last - first + 1));
    return text;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::int32_t hexTextValue(std::string_view text) {
    std::string_view digits = text;
    if (text.size() >= 2) {
        const char a = text[0];
        const char b = text[1];
        // Either prefix is dropped. Example: "&H1A" reads 26, and "0xFFFFFFFF" reads -1 after the
        // cast.
        if ((a == '0' && (b == 'x' || b == 'X')) || (a == '&' && (b == 'h' || b == 'H'))) {
            digits = text.substr(2);
        }
    }
    // Longer texts than a pair keep their low 32 bits, read as two's complement.
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c == ' ' || c == '\t') continue;
        const int d = hexDigitValue(c);
        // Reading stops at the first character that is not a hex digit, blank or tab. Earlier
        // shifts drop bits above 32 without error.
        if (d < 0) break;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace tarvik
