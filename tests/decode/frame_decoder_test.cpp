/*
 * Drives the decoder and the record store through whole frame buffers. lay writes the KISS command
 * byte at position 1, the AX.25 frame from position 2, and a closing FEND at n.
 * decodeKissFrame(frame, n, store) then classifies the frame by its two type bytes and appends a
 * record or a bulletin. The RecordStore tests cover the per-group lists with 1-based indices, the
 * zero or empty answers outside them, what clear keeps, and growth to 25000 records.
 */
#include "frame_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frame_builder.h"
#include "record_store.h"
#include "satellite_frames.h"

namespace tarvik {
namespace {

using testing::Bytes;

// Lays AX.25 bytes into a buffer behind `command`; returns n, the closing FEND's position.
std::int64_t lay(FrameBuffer& frame, const Bytes& bytes, std::uint8_t command = 0) {
    // Clearing first keeps bytes from a longer earlier frame out of this one.
    frame.clear();
    frame.set(1, command);
    for (std::size_t i = 0; i < bytes.size(); ++i) frame.set(static_cast<int>(i) + 2, bytes[i]);
    const auto n = static_cast<std::int64_t>(bytes.size()) + 2;
    // n is the length plus 2 because the frame starts at position 2. For example, 58 bytes occupy
    // positions 2 to 59 and the FEND lands at 60.
    frame.set(static_cast<int>(n), 0xC0);
    return n;
}

// Channel 5 holds the given charge. Channel 9 is set negative so that signed decoding is checked
// alongside it.
ChannelValues beaconValues(double charge) {
    ChannelValues v{};
    v[5] = charge;
    v[9] = -3.5;
    return v;
}

TEST(FrameDecoder, AcceptsTheSatelliteWithAnySsidOnly) {
    const struct {
        const char* source;
        std::uint8_t ssid;
        std::uint8_t command;
        std::size_t records;
    } cases[] = {
        {"QS0TRV", 0xE1, 0, 1},  // QS0TRV
        {"QS0TRV", 0x66, 0, 1},  // QS0TRV-3
        {"QS0TRX", 0xE1, 0, 0},  // another station
        {"QS0TR", 0xE1, 0, 0},
        {"QS0TRV", 0xE1, 9, 0},  // a timestamp frame never yields a record
    };
    // Only the source callsign decides acceptance, and any SSID is taken. A different or shorter
    // callsign, or a nonzero command byte, leaves the beacon list empty.
    for (const auto& c : cases) {
        RecordStore store;
        testing::FrameHeader header;
        header.source = c.source;
        header.sourceSsid = c.ssid;
        FrameBuffer frame;
        const auto n = lay(frame, testing::packetFrame(RecordGroup::Beacon, beaconValues(50), header), c.command);
        decodeKissFrame(frame, n, store);
        EXPECT_EQ(store.count(RecordGroup::Beacon), c.records) << c.source << int(c.ssid);
    }
}

// The header is made from the callsigns: it must be the bytes the satellite sends.
TEST(FrameDecoder, TheSatellitesHeaderIsWhatItSends) {
    EXPECT_EQ(kSatelliteHeaderText, "A2B060A8A4AC60A2A660A8A4ACE103");
    const Bytes frame = testing::beaconWithCharge(1);
    // The built beacon frame must begin with exactly the kSatelliteHeader bytes, which ties the
    // frames these tests build to that constant.
    EXPECT_TRUE(std::equal(kSatelliteHeader.begin(), kSatelliteHeader.end(), frame.begin()));
}

TEST(FrameDecoder, ClassifiesByBothTypeBytes) {
    const struct {
        std::uint8_t a, b;
        PacketKind kind;
    } cases[] = {{100, 100, PacketKind::Beacon}, {104, 104, PacketKind::Mem},
                 {102, 102, PacketKind::Adcs},   {4, 103, PacketKind::Bulletin},
                 {100, 101, PacketKind::Other},  {103, 4, PacketKind::Other}};
    // A kind needs both type bytes, so 100 with 101 is Other. Bulletins need 4 and then 103 in
    // that order, so 103 then 4 is also Other.
    for (const auto& c : cases) {
        FrameBuffer frame;
        lay(frame, testing::emptyFrame(c.a, c.b, 60));
        EXPECT_EQ(classifyFrame(frame), c.kind) << int(c.a) << "," << int(c.b);
        RecordStore store;
        // emptyFrame of length 60 spans positions 2 to 61, so the closing FEND is at 62.
        decodeKissFrame(frame, 62, store);
        std::size_t total = 0;
        for (RecordGroup g : kAllGroups) total += store.count(g);
        // Each recognised kind adds exactly one record or one bulletin. Other adds nothing
        // anywhere.
        EXPECT_EQ(total + (store.bulletins().empty() ? 0 : 1), c.kind == PacketKind::Other ? 0u : 1u);
    }
}

TEST(FrameDecoder, RecordCarriesDumpTimestampAndValues) {
    RecordStore store;
    FrameBuffer frame;
    Bytes bytes = testing::packetFrame(RecordGroup::Beacon, beaconValues(87));
    bytes.resize(58);  // positions 2..59, the closing FEND at 60
    store.setCurrentTimestamp("2017-03-04 10:15:00 UTC");
    const auto n = lay(frame, bytes);
    ASSERT_EQ(n, 60);
    decodeKissFrame(frame, n, store);  // the dump covers positions 18..59
    const TelemetryRecord r = store.recordAt(RecordGroup::Beacon, 1);
    // The 42 positions from 18 to 59, at three characters each, give 126.
    EXPECT_EQ(r.hexDump.size(), 126u);
    // Offset 9 is (21 - 18) * 3, and offset 120 below is (58 - 18) * 3.
    EXPECT_EQ(r.hexDump.substr(9, 6), "64 64 ");  // type bytes at positions 21, 22
    EXPECT_EQ(r.hexDump.substr(120), "00 00 ");   // positions 58 and 59, not the FEND
    EXPECT_EQ(r.timestamp, "2017-03-04 10:15:00 UTC");
    EXPECT_EQ(r.values[5], 87);
    EXPECT_EQ(r.values[9], -3.5);
    // The timestamp is copied into the record when it is appended, so changing the current
    // timestamp later leaves stored records alone.
    store.setCurrentTimestamp("later");
    EXPECT_EQ(store.recordAt(RecordGroup::Beacon, 1).timestamp, "2017-03-04 10:15:00 UTC");
}

TEST(FrameDecoder, BulletinRunsToTheFramesLastByte) {
    RecordStore store;
    FrameBuffer frame;
    lay(frame, testing::bulletinFrame("HELLO GS"));  // positions 32..39, FEND at 40
    decodeKissFrame(frame, 40, store);
    lay(frame, testing::bulletinFrame(""));
    // Bulletin text runs from position 32 to n - 1. With n = 32 the bulletin is empty but still
    // adds its CRLF.
    decodeKissFrame(frame, 32, store);
    EXPECT_EQ(store.bulletins(), "HELLO GS\r\n\r\n");
}

// Builds a buffer for group with one channel set to value and every other channel zero.
FrameBuffer packet(RecordGroup group, int channel, double value) {
    ChannelValues v{};
    v[static_cast<std::size_t>(channel)] = value;
    FrameBuffer frame;
    lay(frame, testing::packetFrame(group, v));
    return frame;
}

TEST(RecordStore, ListsAreIndependentAndClearKeepsTexts) {
    RecordStore store;
    for (int i = 1; i <= 12; ++i) {
        // Multiples of 3 go to Mem (3, 6, 9, 12) and the rest go to Beacon (1, 2, 4, 5, 7, ...).
        // So the fifth beacon carries 7 and the fourth Mem frame carries 12.
        const RecordGroup g = i % 3 == 0 ? RecordGroup::Mem : RecordGroup::Beacon;
        store.appendRecord(g, packet(g, g == RecordGroup::Mem ? 22 : 5, i), FrameSource::Kiss, 40);
    }
    store.appendBulletin("B1");
    store.setCurrentTimestamp("T");
    EXPECT_EQ(store.count(RecordGroup::Mem), 4u);
    EXPECT_EQ(store.valueAt(RecordGroup::Mem, 4, 22), 12);  // the fourth MEM frame
    EXPECT_EQ(store.valueAt(RecordGroup::Beacon, 5, 5), 7);
    EXPECT_EQ(store.valueAt(RecordGroup::Beacon, 5, 40), 0);  // not a beacon channel
    EXPECT_EQ(store.recordAt(RecordGroup::Beacon, 5).values[5], 7);
    EXPECT_EQ(store.valueAt(RecordGroup::Beacon, 9, 5), 0);  // beyond the list
    EXPECT_EQ(store.valueAt(RecordGroup::Beacon, 0, 5), 0);

    // clear empties every record list but keeps the bulletin text and the current timestamp.
    // recordAt then returns an all-default record.
    store.clear();
    for (RecordGroup g : kAllGroups) EXPECT_EQ(store.count(g), 0u);
    const TelemetryRecord r = store.recordAt(RecordGroup::Beacon, 1);
    EXPECT_TRUE(r.hexDump.empty() && r.timestamp.empty());
    EXPECT_EQ(r.values, ChannelValues{});
    EXPECT_EQ(store.bulletins(), "B1\r\n");
    EXPECT_EQ(store.currentTimestamp(), "T");
}

// The bulletin count only grows: taken before and after a file it gives that
// file's bulletins, even when the text is cleared or edited in between.
TEST(RecordStore, BulletinCountCountsEveryAppendedBulletin) {
    RecordStore store;
    EXPECT_EQ(store.bulletinCount(), 0u);
    store.appendBulletin("");
    store.appendBulletin("B2");
    store.clear();
    store.setBulletins("edited");
    store.appendBulletin("B3");
    // Both appends before clear count, the empty one included. setBulletins replaces the text
    // without touching the count.
    EXPECT_EQ(store.bulletinCount(), 3u);
    EXPECT_EQ(store.bulletins(), "editedB3\r\n");
}

TEST(RecordStore, GrowsPastTenThousandAndKeepsEveryRecord) {
    RecordStore store;
    for (int i = 1; i <= 25000; ++i) {
        store.setCurrentTimestamp(std::to_string(i / 7));
        // Even i passes 20 as the last argument, which must give a three-byte dump of zeros. Odd i
        // passes 0 and gets an empty dump. The timestamp changes every seventh record through
        // integer division.
        store.appendRecord(RecordGroup::Adcs, packet(RecordGroup::Adcs, 86, i), FrameSource::Kiss,
                           i % 2 == 0 ? 20 : 0);
    }
    ASSERT_EQ(store.count(RecordGroup::Adcs), 25000u);
    // The indices sit on both sides of 4096 and of 10000, so losing or overwriting records near
    // either size fails here.
    for (std::size_t n : {1u, 4096u, 4097u, 10000u, 10001u, 25000u}) {
        EXPECT_EQ(store.valueAt(RecordGroup::Adcs, n, 86), static_cast<double>(n));
        EXPECT_EQ(store.recordAt(RecordGroup::Adcs, n).values[86], static_cast<double>(n));
        EXPECT_EQ(store.timestampAt(RecordGroup::Adcs, n), std::to_string(n / 7));
        EXPECT_EQ(store.hexDumpAt(RecordGroup::Adcs, n), n % 2 == 0 ? "00 00 00 " : "");
    }
}

}  // namespace
}  // namespace tarvik
