#include "channel_number_texts.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "channel_catalogue.h"

namespace tarvik {
namespace {

// How a channel's text is come by.
enum class Way : std::uint8_t {
    Remembered8,   // one text per byte value
    Remembered16,  // one text per 16-bit value
    Unsigned32,    // a whole count: the integer itself
    Signed32,
    Float,         // a float's shortest text as a double, formatted every time
    Formatted,     // the value formatted every time
};

}  // namespace

struct ChannelNumberTexts::ChannelWay {
    Way way;
    std::uint8_t offset;  // of the field, from position 18
};

namespace {

// Remembering or integer writing holds for the frames of a capture; a server
// log carries some beacon channels differently, and its records take the
// general way throughout.
using ChannelWay = ChannelNumberTexts::ChannelWay;

const std::array<ChannelWay, kChannelCount>& channelWays() {
    static const std::array<ChannelWay, kChannelCount> ways = [] {
        std::array<ChannelWay, kChannelCount> t{};
        for (int c = 0; c < kChannelCount; ++c) {
            const ChannelSpec& row = ChannelCatalogue::channel(c);
            Way way = Way::Formatted;
            switch (row.type) {
                case FieldType::U8:
                case FieldType::S8:
                    way = Way::Remembered8;
                    break;
                case FieldType::U16:
                case FieldType::S16:
                    way = Way::Remembered16;
                    break;
                case FieldType::U32:
                    if (row.scale == Scale::None) way = Way::Unsigned32;
                    break;
                case FieldType::S32:
                    if (row.scale == Scale::None) way = Way::Signed32;
                    break;
                case FieldType::F32:
                    if (row.scale == Scale::None) way = Way::Float;
                    break;
            }
            t[static_cast<std::size_t>(c)] = {way, static_cast<std::uint8_t>(row.position - 18)};
        }
        return t;
    }();
    return ways;
}

}  // namespace

ChannelNumberTexts::ChannelNumberTexts() : ways_(channelWays().data()) {}
ChannelNumberTexts::~ChannelNumberTexts() = default;
ChannelNumberTexts::ChannelNumberTexts(ChannelNumberTexts&&) noexcept = default;
ChannelNumberTexts& ChannelNumberTexts::operator=(ChannelNumberTexts&&) noexcept = default;

void ChannelNumberTexts::SlotsFree::operator()(Slot* slots) const { std::free(slots); }

ChannelNumberTexts::Slot* ChannelNumberTexts::slotsOf(int c) {
    auto& table = tables_[static_cast<std::size_t>(c)];
    if (!table) {
        const std::size_t count = ways_[c].way == Way::Remembered8
                                      ? std::size_t{1} << 8
                                      : std::size_t{1} << 16;
        // Zeroed pages from the system: only those of values met are touched.
        auto* slots = static_cast<Slot*>(std::calloc(count, sizeof(Slot)));
        if (slots == nullptr) return nullptr;
        table.reset(slots);
    }
    return table.get();
}

template <bool FiniteOnly>
char* ChannelNumberTexts::writeValue(char* p, int c, const RecordStore::StoredFrame& frame) {
    const ChannelWay cw = ways_[c];
    // Positions past the kept bytes read 0.
    std::uint8_t field[4] = {};
    const std::uint8_t* bytes = field;
    if (cw.offset + std::size_t{4} <= frame.fromPosition18.size()) {
        bytes = frame.fromPosition18.data() + cw.offset;
    } else {
        for (std::size_t i = 0; cw.offset + i < frame.fromPosition18.size() && i < 4; ++i) {
            field[i] = frame.fromPosition18[cw.offset + i];
        }
    }
    if (frame.source == FrameSource::Kiss) {
        switch (cw.way) {
            case Way::Remembered8:
            case Way::Remembered16: {
                Slot* const slots = slotsOf(c);
                if (slots == nullptr) break;
                const std::size_t raw =
                    cw.way == Way::Remembered8 ? bytes[0] : (bytes[0] | (std::size_t{bytes[1]} << 8));
                Slot& slot = slots[raw];
                if (slot.size == 0) {
                    char text[kJsonNumberRoom];
                    const char* const end =
                        writeJsonNumber(text, decodeChannelField(c, bytes, FrameSource::Kiss));
                    const auto size = static_cast<std::size_t>(end - text);
                    // Such fields give short texts; one that were not would be written each time.
                    if (size > sizeof slot.text) {
                        std::memcpy(p, text, size);
                        return p + size;
                    }
                    std::memcpy(slot.text, text, size);
                    slot.size = static_cast<std::uint8_t>(size);
                }
                // Copied whole: the room at p is wider than any slot.
                std::memcpy(p, slot.text, sizeof slot.text);
                return p + slot.size;
            }
            case Way::Unsigned32:
            case Way::Signed32: {
                const std::uint32_t u32 = static_cast<std::uint32_t>(bytes[0]) |
                                          (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                          (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                          (static_cast<std::uint32_t>(bytes[3]) << 24);
                return cw.way == Way::Unsigned32
                           ? std::to_chars(p, p + kJsonNumberRoom, u32).ptr
                           : std::to_chars(p, p + kJsonNumberRoom, static_cast<std::int32_t>(u32)).ptr;
            }
            case Way::Float: {
                const std::uint32_t u32 = static_cast<std::uint32_t>(bytes[0]) |
                                          (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                          (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                          (static_cast<std::uint32_t>(bytes[3]) << 24);
                float f;
                std::memcpy(&f, &u32, sizeof f);
                const auto v = static_cast<double>(f);
                // Floats of this size that are not whole: their JSON text is
                // the shortest one in decimal form, as std::to_chars gives it
                // (checked for every such float); the rest take the general way.
                const double a = std::fabs(v);
                if (a >= 1e-3 && a < 16777216.0 && v != std::trunc(v)) {
                    return std::to_chars(p, p + kJsonNumberRoom, v).ptr;
                }
                break;
            }
            case Way::Formatted:
                break;
        }
    }
    const double v = decodeChannelField(c, bytes, frame.source);
    if (FiniteOnly && !std::isfinite(v)) return nullptr;
    return writeJsonNumber(p, v);
}

template char* ChannelNumberTexts::writeValue<false>(char*, int, const RecordStore::StoredFrame&);
template char* ChannelNumberTexts::writeValue<true>(char*, int, const RecordStore::StoredFrame&);

}  // namespace tarvik
