// Channel values as JSON numbers, written from a record's stored frame bytes.
// Most channels are 8- or 16-bit fields that take few distinct values in a
// pass (a count, a temperature in half degrees), so the text of each raw value
// is formatted once and copied from then on; whole 32-bit counts are written
// as integers straight away; only the other fields (floats, scaled counts)
// go through the general number formatting for every record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "json_lines.h"
#include "record_store.h"

namespace tarvik {

// Filled as it is used, so one belongs to one thread at a time.
class ChannelNumberTexts {
  public:
    ChannelNumberTexts();
    ~ChannelNumberTexts();
    ChannelNumberTexts(const ChannelNumberTexts&) = delete;
    ChannelNumberTexts& operator=(const ChannelNumberTexts&) = delete;
    ChannelNumberTexts(ChannelNumberTexts&&) noexcept;
    ChannelNumberTexts& operator=(ChannelNumberTexts&&) noexcept;

    // Channel c of the stored frame as writeJsonNumber writes the value
    // decodeChannel gives, at p (room for kJsonNumberRoom characters); returns
    // the end of the text.
    char* write(char* p, int c, const RecordStore::StoredFrame& frame) {
        return writeValue<false>(p, c, frame);
    }
    // The same, but for a value that is not finite nothing is written and
    // null is returned (the line protocol has no form for it).
    char* writeFinite(char* p, int c, const RecordStore::StoredFrame& frame) {
        return writeValue<true>(p, c, frame);
    }

    // How each channel's text is come by; laid out with the code.
    struct ChannelWay;

  private:
    template <bool FiniteOnly>
    char* writeValue(char* p, int c, const RecordStore::StoredFrame& frame);

    struct Slot {
        std::uint8_t size;  // 0 while the text is not known yet
        char text[15];
    };
    struct SlotsFree {
        void operator()(Slot* slots) const;
    };
    Slot* slotsOf(int c);

    const ChannelWay* ways_;  // per channel
    std::array<std::unique_ptr<Slot[], SlotsFree>, kChannelCount> tables_;
};

}  // namespace tarvik
