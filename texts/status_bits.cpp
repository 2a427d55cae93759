/*
 * Turns a beacon's state byte into an operating mode and seven lamp states, each lamp true for
 * green and false for red, and converts a stored channel value into that byte.
 */
#include "status_bits.h"

namespace tarvik {

QString StatusBits::modeText() const {
    return nominal ? QStringLiteral("NOMINAL Mode") : QStringLiteral("SAFE Mode");
}

StatusBits decodeStatusBits(quint8 state) {
    auto bit = [state](int n) { return ((state >> n) & 1) != 0; };
    StatusBits s;
    // Only bit 7 clear with bit 6 set is nominal: 0x40 is nominal, while 0xC0, 0x80 and 0x00 are
    // safe.
    s.nominal = !bit(7) && bit(6);
    auto set = [&s](Lamp lamp, bool green) { s.green[static_cast<std::size_t>(lamp)] = green; };
    set(Lamp::Adcs, bit(4));
    set(Lamp::RadioA, bit(3));
    set(Lamp::RadioB, !bit(3));
    set(Lamp::PowerB, bit(2));
    set(Lamp::PowerA, bit(1));
    set(Lamp::McuB, bit(0));
    set(Lamp::McuA, !bit(0));
    return s;
}

quint8 stateByteOf(double channelValue) {
    // Written so that not-a-number fails the test as well.
    if (!(channelValue >= 0 && channelValue <= 255) ||
        channelValue != static_cast<int>(channelValue)) {
        return 0;
    }
    return static_cast<quint8>(channelValue);
}

}  // namespace tarvik
