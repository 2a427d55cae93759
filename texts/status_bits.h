// The state byte of a beacon as the status panel shows it: the operating mode
// and seven lamps.
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

namespace tarvik {

struct LampColour {
    int red;
    int green;
    int blue;
    friend constexpr bool operator==(const LampColour&, const LampColour&) = default;
};

inline constexpr LampColour kLampGreen{0, 255, 0};
inline constexpr LampColour kLampRed{255, 0, 0};
// Before the first frame is shown.
inline constexpr LampColour kLampGrey{192, 192, 192};

// The lamps in the window's order, left to right.
enum class Lamp { RadioA, RadioB, PowerA, PowerB, McuA, McuB, Adcs };
inline constexpr int kLampCount = 7;

struct StatusBits {
    bool nominal = false;
    std::array<bool, kLampCount> green{};  // indexed by Lamp; a lamp not green is red

    // "NOMINAL Mode" or "SAFE Mode".
    QString modeText() const;
    bool isGreen(Lamp lamp) const { return green[static_cast<std::size_t>(lamp)]; }
    LampColour colour(Lamp lamp) const { return isGreen(lamp) ? kLampGreen : kLampRed; }
};

// Bits 7 and 6 give the mode (only 0 then 1 is nominal); bit 4 the ADCS lamp,
// bits 2 and 1 the power lamps; bit 3 picks radio A over B and bit 0 MCU B
// over A, so exactly one lamp of each of these pairs is green.
StatusBits decodeStatusBits(quint8 state);

// The state channel's value as a byte. The decoder only ever stores whole
// numbers 0..255 there; anything else reads as 0 rather than a wrapped byte.
quint8 stateByteOf(double channelValue);

}  // namespace tarvik
