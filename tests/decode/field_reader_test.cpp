/*
 * Checks the little-endian field readers, the 1-to-512 bounds of FrameBuffer, and the text helpers
 * for addresses, hex dumps, characters and hex numbers. Each test lays bytes at chosen positions
 * with bufferWith, then calls one reader or helper at a position and compares the result. A reader
 * returns an empty optional when any byte it needs falls outside positions 1 to 512.
 */
#include "field_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarvik {
namespace {

// Writes the bytes at consecutive positions, starting at position. A position the buffer does not
// hold is dropped by set, as the clear test shows for 600.
FrameBuffer bufferWith(int position, std::vector<std::uint8_t> bytes) {
    FrameBuffer frame;
    for (std::size_t i = 0; i < bytes.size(); ++i) frame.set(position + static_cast<int>(i), bytes[i]);
    return frame;
}

using Reader = std::optional<double> (*)(const FrameBuffer&, int);

// One table row holds a reader, the bytes it reads from position 100, and the value it must
// return. name labels a failure.
struct ReaderCase {
    const char* name;
    Reader reader;
    std::vector<std::uint8_t> bytes;
    double expected;
};

TEST(FieldReader, ReadsLittleEndianValues) {
    const ReaderCase cases[] = {
        {"U8 FF", readU8, {0xFF}, 255},
        {"S8 80", readS8, {0x80}, -128},
        {"S8 7F", readS8, {0x7F}, 127},
        {"U16 FF 7F", readU16, {0xFF, 0x7F}, 32767},
        // The full range: 32768 and above are real readings, not "no value".
        {"U16 00 80", readU16, {0x00, 0x80}, 32768},
        {"U16 FF FF", readU16, {0xFF, 0xFF}, 65535},
        {"S16 00 80", readS16, {0x00, 0x80}, -32768},
        {"S16 FF FF", readS16, {0xFF, 0xFF}, -1},
        {"S16 D3 FE", readS16, {0xD3, 0xFE}, -301},
        {"U32 FF FF FF FF", readU32, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        {"U32 E8 03 00 00", readU32, {0xE8, 0x03, 0x00, 0x00}, 1000},
        {"S32 FF FF FF FF", readS32, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {"S32 00 00 00 80", readS32, {0x00, 0x00, 0x00, 0x80}, -2147483648.0},
        {"F32 1.0", readF32, {0x00, 0x00, 0x80, 0x3F}, 1.0},
        {"F32 -1.5", readF32, {0x00, 0x00, 0xC0, 0xBF}, -1.5},
    };
    // Position 100 sits well inside the buffer, so every reader here has all of its bytes and must
    // return a value.
    for (const ReaderCase& c : cases) {
        const FrameBuffer frame = bufferWith(100, c.bytes);
        const auto value = c.reader(frame, 100);
        ASSERT_TRUE(value.has_value()) << c.name;
        EXPECT_EQ(*value, c.expected) << c.name;
    }
}

TEST(FieldReader, NoValueOutsideTheBuffer) {
    const FrameBuffer frame;
    // Valid positions run from 1 to 512. A U16 at 512 would need 513, and so would an F32 at 510.
    // An S32 at 509 ends exactly on 512. An empty buffer still reads zeros inside that range.
    EXPECT_FALSE(readU8(frame, 0).has_value());
    EXPECT_FALSE(readU8(frame, 513).has_value());
    EXPECT_TRUE(readU8(frame, 512).has_value());
    EXPECT_FALSE(readU16(frame, 512).has_value());
    EXPECT_FALSE(readF32(frame, 510).has_value());
    EXPECT_TRUE(readS32(frame, 509).has_value());
}

TEST(FieldReader, F32KeepsNaNAndInfinity) {
    // The bit patterns for NaN and minus infinity come back as those values rather than as no
    // value.
    EXPECT_TRUE(std::isnan(*readF32(bufferWith(1, {0x00, 0x00, 0xC0, 0x7F}), 1)));
    EXPECT_EQ(*readF32(bufferWith(1, {0x00, 0x00, 0x80, 0xFF}), 1), -INFINITY);
}

TEST(FrameBuffer, ClearedBufferForgetsALongerFrame) {
    FrameBuffer frame;
    for (int p = 1; p <= 512; ++p) frame.set(p, 0xAA);
    frame.set(600, 0xBB);  // dropped
    // After clear every position reads 0 again, so a shorter frame that follows cannot show bytes
    // 41 to 512 of the earlier one.
    frame.clear();
    for (int p = 1; p <= 40; ++p) frame.set(p, 1);
    for (int p = 41; p <= 512; ++p) ASSERT_EQ(frame.at(p), 0) << p;
    EXPECT_EQ(frame.at(40), 1);
}

TEST(FieldReader, AddressText) {
    // The expected suffixes follow bits 1 to 4 of the seventh byte. 0x64 gives 2 and 0x7E gives
    // 15. 0x60 and 0xE1 both give 0, which the text leaves out.
    const struct {
        std::uint8_t ssidByte;
        const char* expected;
    } cases[] = {{0x64, "AB1CD-2"}, {0x60, "AB1CD"}, {0xE1, "AB1CD"}, {0x7E, "AB1CD-15"}};
    for (const auto& c : cases) {
        const FrameBuffer frame = bufferWith(9, {0x82, 0x84, 0x62, 0x86, 0x88, 0x40, c.ssidByte});
        EXPECT_EQ(addressText(frame, 9), c.expected);
    }
    // An empty buffer gives six NUL characters, not an empty string. Six 0x40 bytes give an empty
    // text.
    EXPECT_EQ(addressText(FrameBuffer{}, 9), std::string(6, '\0'));
    EXPECT_EQ(addressText(bufferWith(9, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x60}), 9), "");
}

TEST(FieldReader, HexAndCharTexts) {
    EXPECT_EQ(hexByteText(10), "0A");
    EXPECT_EQ(hexByteText(255), "FF");
    const FrameBuffer frame = bufferWith(18, {0x0A, 0xFF, 'h', 'i', 0x00, 0xB5});
    // Both ends are inclusive, and each byte is two uppercase digits and a space. A start past the
    // end gives nothing. An end past 512 is clipped, so 511 to 600 yields the two unset bytes at
    // 511 and 512.
    EXPECT_EQ(hexDumpText(frame, 18, 19), "0A FF ");
    EXPECT_EQ(hexDumpText(frame, 19, 18), "");
    EXPECT_EQ(hexDumpText(frame, 511, 600), "00 00 ");
    EXPECT_EQ(charText(frame, 20, 23), std::string("hi\0\xB5", 4));  // NUL stays; Latin-1 byte
    EXPECT_EQ(charText(frame, 20, 19), "");
    // The end is clipped to 512 here too, leaving one character.
    EXPECT_EQ(charText(frame, 512, 100000).size(), 1u);
}

TEST(FieldReader, HexTextValue) {
    const struct {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"1f", 31}, {"A", 10},  {"1G", 1},    {"", 0},      {"0X", 0},    {"0x", 0},
        {"&H", 0},  {"G1", 0},  {"0x1F", 31}, {"&hff", 255}, {" A", 10},   {"A\t", 10},
        {"ff", 255}, {"7FFFFFFF", 2147483647}, {"FFFFFFFF", -1}, {"123456789", 0x23456789},
    };
    // Parsing skips surrounding blanks, accepts an optional 0x or &H prefix in either case, and
    // stops at the first non-hex digit, so 1G is 1 and G1 is 0. A prefix alone gives 0. Results
    // wrap to 32 bits: FFFFFFFF is -1, and the nine digits 123456789 keep only the low eight,
    // 0x23456789.
    for (const auto& c : cases) EXPECT_EQ(hexTextValue(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tarvik
