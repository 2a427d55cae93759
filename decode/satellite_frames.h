// What tells the satellite's frames from any other and where their parts lie:
// the callsigns and header every frame starts with, the type bytes of each
// packet kind, and what a server log carries differently. The frame decoder,
// the server-log reader and everything that builds frames read it here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "channel_catalogue.h"
#include "record_types.h"

namespace tarvik {

// Frame buffer positions (1 is the KISS command byte, the AX.25 frame starts at 2).
inline constexpr int kDestinationAddressPosition = 2;
inline constexpr int kSourceAddressPosition = 9;
inline constexpr int kTypePositionA = 21;
inline constexpr int kTypePositionB = 22;
inline constexpr int kBulletinTextPosition = 32;

// Callsigns of the satellite's downlink; any SSID of the source is the satellite's.
inline constexpr std::string_view kSatelliteCall = "QS0TRV";
inline constexpr std::string_view kDownlinkDestination = "QX0TRV";
inline constexpr std::uint8_t kDestinationSsidByte = 0x60;  // SSID 0
inline constexpr std::uint8_t kSourceSsidByte = 0xE1;       // SSID 0, last address
inline constexpr std::uint8_t kControlByte = 0x03;          // UI frame
inline constexpr std::uint8_t kProtocolIdByte = 0xF0;       // no layer 3

// An AX.25 address field: six characters shifted left by one, blank-padded, then the SSID byte.
constexpr std::array<std::uint8_t, 7> ax25Address(std::string_view call, std::uint8_t ssidByte) {
    std::array<std::uint8_t, 7> field{};
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = i < call.size() ? call[i] : ' ';
        field[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) << 1);
    }
    field[6] = ssidByte;
    return field;
}

// The first bytes of every frame the satellite sends: both addresses and the control byte.
inline constexpr std::array<std::uint8_t, 15> kSatelliteHeader = [] {
    std::array<std::uint8_t, 15> header{};
    const auto destination = ax25Address(kDownlinkDestination, kDestinationSsidByte);
    const auto source = ax25Address(kSatelliteCall, kSourceSsidByte);
    for (std::size_t i = 0; i < 7; ++i) {
        header[i] = destination[i];
        header[7 + i] = source[i];
    }
    header[14] = kControlByte;
    return header;
}();

// The header as a server log writes it: upper-case hex digits.
inline constexpr std::array<char, 2 * kSatelliteHeader.size()> kSatelliteHeaderDigits = [] {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::array<char, 2 * kSatelliteHeader.size()> text{};
    for (std::size_t i = 0; i < kSatelliteHeader.size(); ++i) {
        text[2 * i] = kDigits[kSatelliteHeader[i] >> 4];
        text[2 * i + 1] = kDigits[kSatelliteHeader[i] & 15];
    }
    return text;
}();
inline constexpr std::string_view kSatelliteHeaderText{kSatelliteHeaderDigits.data(),
                                                       kSatelliteHeaderDigits.size()};

// How a server log tells and keeps a packet kind.
enum class LogReading {
    BothTypeBytes,  // told by both type bytes, kept
    FirstTypeByte,  // told by its first type byte alone, kept
    Skipped,        // adds nothing from a log
};

struct PacketDescription {
    PacketKind kind;
    std::uint8_t typeA;  // at kTypePositionA
    std::uint8_t typeB;  // at kTypePositionB
    LogReading log;
};

inline constexpr std::array<PacketDescription, 4> kPacketDescriptions{{
    {PacketKind::Beacon, 100, 100, LogReading::FirstTypeByte},
    {PacketKind::Mem, 104, 104, LogReading::Skipped},
    {PacketKind::Adcs, 102, 102, LogReading::BothTypeBytes},
    {PacketKind::Bulletin, 4, 103, LogReading::BothTypeBytes},
}};

constexpr const PacketDescription& packetDescription(PacketKind kind) {
    for (const PacketDescription& d : kPacketDescriptions) {
        if (d.kind == kind) return d;
    }
    return kPacketDescriptions.back();  // not reached for the kinds of the table
}

// A capture's reading: both type bytes must match.
constexpr PacketKind packetKindOf(std::uint8_t typeA, std::uint8_t typeB) {
    for (const PacketDescription& d : kPacketDescriptions) {
        if (d.typeA == typeA && d.typeB == typeB) return d.kind;
    }
    return PacketKind::Other;
}

// A server log's reading: the kind it keeps, or Other for a frame that adds nothing.
constexpr PacketKind logPacketKindOf(std::uint8_t typeA, std::uint8_t typeB) {
    for (const PacketDescription& d : kPacketDescriptions) {
        const bool matches =
            d.log == LogReading::FirstTypeByte
                ? d.typeA == typeA
                : d.log == LogReading::BothTypeBytes && d.typeA == typeA && d.typeB == typeB;
        if (matches) return d.kind;
    }
    return PacketKind::Other;
}

constexpr std::optional<RecordGroup> recordGroupOf(PacketKind kind) {
    switch (kind) {
        case PacketKind::Beacon:
            return RecordGroup::Beacon;
        case PacketKind::Mem:
            return RecordGroup::Mem;
        case PacketKind::Adcs:
            return RecordGroup::Adcs;
        default:
            return std::nullopt;
    }
}

// Beacon channels a server log carries differently from a capture.
struct LogChannelCase {
    int channel;
    std::optional<FieldType> logType;  // the field's encoding in a log, if not the table's
    std::optional<double> zeroBelow;   // a value below this is taken as 0
};

inline constexpr std::array<LogChannelCase, 3> kLogChannelCases{{
    {2, FieldType::S32, std::nullopt},  // the uptime, as a signed count
    {8, std::nullopt, -300.0},          // battery A current in mA
    {11, std::nullopt, -300.0},         // battery B current in mA
}};

}  // namespace tarvik
