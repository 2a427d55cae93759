/*
 * Checks how a state byte becomes the NOMINAL or SAFE mode text and the seven lamp greens, across
 * every byte value, and how a channel reading becomes a state byte at all.
 */
#include "status_bits.h"

#include <gtest/gtest.h>

#include <limits>

#include "value_formatter.h"

namespace tarvik {
namespace {

struct StateCase {
    quint8 state;
    const char* mode;
    // Green lamps in Lamp order: Radio A, Radio B, Power A, Power B, MCU A, MCU B, ADCS.
    std::array<bool, kLampCount> green;
};

TEST(StatusBitsTest, StateBytesGiveModeAndLamps) {
    const StateCase cases[] = {
        // 01001011: radio A, power A and MCU B on, power B and ADCS off.
        {75, "NOMINAL Mode", {true, false, true, false, false, true, false}},
        {64, "NOMINAL Mode", {false, true, false, false, true, false, false}},
        {192, "SAFE Mode", {false, true, false, false, true, false, false}},
        {128, "SAFE Mode", {false, true, false, false, true, false, false}},
        {0, "SAFE Mode", {false, true, false, false, true, false, false}},
        {0b0001'0110, "SAFE Mode", {false, true, true, true, true, false, true}},
        {0b0110'1001, "NOMINAL Mode", {true, false, false, false, false, true, false}},
    };
    for (const StateCase& c : cases) {
        const StatusBits bits = decodeStatusBits(c.state);
        // The byte is streamed as an int so that a failing row names its number rather than a raw
        // character.
        EXPECT_EQ(bits.modeText(), QString::fromLatin1(c.mode)) << int{c.state};
        EXPECT_EQ(bits.green, c.green) << int{c.state};
    }
}

TEST(StatusBitsTest, OneLampOfEachPairIsGreenAndModeFollowsFirstTwoBits) {
    // Walks all 256 bytes: whatever the lower bits, exactly one lamp of the radio pair and one of
    // the MCU pair is green, and only a leading 01 gives NOMINAL, so 64 (01000000) is NOMINAL
    // while 128 and 192 are SAFE.
    for (int state = 0; state < 256; ++state) {
        const StatusBits bits = decodeStatusBits(static_cast<quint8>(state));
        EXPECT_NE(bits.isGreen(Lamp::RadioA), bits.isGreen(Lamp::RadioB)) << state;
        EXPECT_NE(bits.isGreen(Lamp::McuA), bits.isGreen(Lamp::McuB)) << state;
        EXPECT_EQ(bits.nominal, BitText(static_cast<quint8>(state)).startsWith(u"01")) << state;
    }
}

TEST(StatusBitsTest, LampColours) {
    // 75 has radio A green and ADCS off, so one lamp of each colour is checked.
    const StatusBits bits = decodeStatusBits(75);
    EXPECT_EQ(bits.colour(Lamp::RadioA), (LampColour{0, 255, 0}));
    EXPECT_EQ(bits.colour(Lamp::Adcs), (LampColour{255, 0, 0}));
    EXPECT_EQ(kLampGrey, (LampColour{192, 192, 192}));
}

TEST(StatusBitsTest, StateByteOfTakesOnlyWholeBytes) {
    const struct {
        double v;
        quint8 expected;
    } cases[] = {
        {75, 75},
        {0, 0},
        {255, 255},
        {256, 0},
        {-1, 0},
        {64.5, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    // Only finite whole values from 0 to 255 pass through; a fraction such as 64.5, an
    // out-of-range value, NaN or infinity all give 0.
    for (const auto& c : cases) EXPECT_EQ(stateByteOf(c.v), c.expected) << c.v;
}

}  // namespace
}  // namespace tarvik
