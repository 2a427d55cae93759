/*
 * Builds test frames byte by byte. emptyFrame lays down the two addresses, control, PID and type
 * bytes, and packetFrame then encodes each channel of a group with its catalogue scale undone.
 * Every write goes through putByte, which takes frame positions starting at 2 and grows the
 * vector. kissEncode wraps a finished frame for a KISS stream, and serverLogLine turns one into a
 * hex log line.
 */
#include "frame_builder.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "channel_catalogue.h"
#include "field_reader.h"

namespace tarvik::testing {
namespace {

void putAddress(Bytes& frame, std::size_t at, const std::string& call, std::uint8_t ssid) {
    const auto field = ax25Address(call, ssid);
    std::copy(field.begin(), field.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
}

// Inverts a channel's scale to get the stored integer: Times30 divides by 30 and Half doubles.
// Per1024, and any value outside the listed enumerators, reaches the final multiply by 1024.
double unscale(Scale scale, double value) {
    switch (scale) {
        case Scale::None:
            return value;
        case Scale::Times30:
            return value / 30;
        case Scale::Half:
            return value * 2;
        case Scale::Per60:
            return value * 60;
        case Scale::Per1000:
            return value * 1000;
        case Scale::Per1024:
            break;
    }
    return value * 1024;
}

}  // namespace

void putByte(Bytes& frame, int position, std::uint8_t b) {
    // Position 2 is index 0, so position 21 lands at index 19; resize fills any gap with zeros.
    const auto index = static_cast<std::size_t>(position - 2);
    if (frame.size() <= index) frame.resize(index + 1);
    frame[index] = b;
}

std::size_t packetLength(RecordGroup group) {
    const ChannelSpec& last = ChannelCatalogue::channel(ChannelCatalogue::channelsOf(group).last);
    // Counts the bytes from position 2 through the last field's final byte, so a last field ending
    // at position 58 gives 57.
    return static_cast<std::size_t>(last.position + fieldWidth(last.type) - 1 - 1);
}

Bytes emptyFrame(std::uint8_t typeA, std::uint8_t typeB, std::size_t length,
                 const FrameHeader& header) {
    // Twenty-one bytes reach position 22, so both type bytes fit even when length is smaller.
    Bytes frame(std::max<std::size_t>(length, 21), 0);
    putAddress(frame, 0, header.destination, header.destinationSsid);
    putAddress(frame, 7, header.source, header.sourceSsid);
    frame[14] = header.control;
    frame[15] = header.pid;
    putByte(frame, kTypePositionA, typeA);
    putByte(frame, kTypePositionB, typeB);
    return frame;
}

Bytes packetFrame(RecordGroup group, const ChannelValues& values, const FrameHeader& header) {
    // Indexed by the integer value of group, so this order must follow RecordGroup's enumerators.
    static constexpr PacketKind kKinds[] = {PacketKind::Beacon, PacketKind::Mem, PacketKind::Adcs};
    const PacketDescription& type = packetDescription(kKinds[static_cast<int>(group)]);
    Bytes frame = emptyFrame(type.typeA, type.typeB, packetLength(group), header);
    const ChannelRange range = ChannelCatalogue::channelsOf(group);
    for (int c = range.first; c <= range.last; ++c) {
        const ChannelSpec& row = ChannelCatalogue::channel(c);
        const double raw = unscale(row.scale, values[static_cast<std::size_t>(c)]);
        std::uint32_t bits = 0;
        if (row.type == FieldType::F32) {
            const float f = static_cast<float>(raw);
            std::memcpy(&bits, &f, sizeof bits);
        } else {
            // Rounding goes through int64 so that a negative value wraps to its two's-complement
            // bits. The low fieldWidth bytes are then written lowest first, so -1 in a two-byte
            // field becomes FF FF.
            bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(raw)));
        }
        for (int i = 0; i < fieldWidth(row.type); ++i) {
            putByte(frame, row.position + i, static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    return frame;
}

Bytes bulletinFrame(std::string_view text, const FrameHeader& header) {
    const PacketDescription& type = packetDescription(PacketKind::Bulletin);
    // The frame ends just before the text position, so empty text adds nothing and each character
    // grows it by one.
    Bytes frame = emptyFrame(type.typeA, type.typeB, kBulletinTextPosition - 2, header);
    for (std::size_t i = 0; i < text.size(); ++i) {
        putByte(frame, kBulletinTextPosition + static_cast<int>(i),
                static_cast<std::uint8_t>(text[i]));
    }
    return frame;
}

Bytes kissEncode(const Bytes& frame, std::uint8_t command) {
    // 0xC0 marks both frame ends. Inside, 0xC0 becomes DB DC and 0xDB becomes DB DD, the command
    // byte included.
    Bytes out{0xC0};
    auto put = [&out](std::uint8_t b) {
        if (b == 0xC0) {
            out.push_back(0xDB);
            out.push_back(0xDC);
        } else if (b == 0xDB) {
            out.push_back(0xDB);
            out.push_back(0xDD);
        } else {
            out.push_back(b);
        }
    };
    put(command);
    for (std::uint8_t b : frame) put(b);
    out.push_back(0xC0);
    return out;
}

Bytes kissTimestamp(std::string_view text) {
    return kissEncode(Bytes(text.begin(), text.end()), 9);
}

void append(Bytes& a, const Bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

std::string serverLogLine(std::string_view time, const Bytes& frame) {
    // The time is cut or padded with spaces to exactly 19 characters, so a short time still lines
    // up.
    std::string line(time.substr(0, 19));
    line.resize(19, ' ');
    line += ' ';
    std::string hex = hexDumpText(frame.data(), frame.size());
    std::erase(hex, ' ');  // the dump's separators
    return line + hex;
}

Bytes beaconWithCharge(double charge) {
    ChannelValues v{};
    v[5] = charge;
    return packetFrame(RecordGroup::Beacon, v);
}

}  // namespace tarvik::testing
