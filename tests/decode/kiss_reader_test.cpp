#include "kiss_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frame_builder.h"
#include "recording_listener.h"

namespace tarvik {
namespace {

using testing::Bytes;

Bytes beacon(double charge) { return testing::beaconWithCharge(charge); }

// f and g as they stand between a frame's FENDs: command byte, then the escaped frame.
Bytes inner(const Bytes& frame) {
    Bytes k = testing::kissEncode(frame);
    return Bytes(k.begin() + 1, k.end() - 1);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) testing::append(out, p);
    return out;
}

std::vector<double> charges(const RecordStore& store) {
    std::vector<double> out;
    for (std::size_t n = 1; n <= store.count(RecordGroup::Beacon); ++n) {
        out.push_back(store.valueAt(RecordGroup::Beacon, n, 5));
    }
    return out;
}

TEST(KissReader, FramingFollowsTheKissProtocol) {
    const Bytes f = inner(beacon(11));
    const Bytes g = inner(beacon(22));
    const Bytes fend{0xC0};
    const struct {
        const char* name;
        Bytes stream;
        std::vector<double> expected;
    } cases[] = {
        {"own FENDs", cat({fend, f, fend, fend, g, fend}), {11, 22}},
        {"shared FEND", cat({fend, f, fend, g, fend}), {11, 22}},
        {"leading padding", cat({fend, fend, f, fend}), {11}},
        {"junk before the first FEND", cat({{0x41, 0x42}, fend, f, fend}), {11}},
        {"cut off by the end", cat({fend, f}), {11}},
        {"empty", {}, {}},
        {"no FEND", {0x41, 0x42, 0x43}, {}},
        {"only FENDs", Bytes(1000, 0xC0), {}},
        {"only FESCs", Bytes(1000, 0xDB), {}},
        {"FESCs in a frame", cat({fend, Bytes(1000, 0xDB), fend}), {}},
    };
    for (const auto& c : cases) {
        RecordStore store;
        testing::RecordingListener listener;
        readKissBytes(c.stream, store, listener);
        EXPECT_EQ(charges(store), c.expected) << c.name;
    }
}

TEST(KissReader, EscapesAndOrdinaryBytes) {
    // The bulletin text shows each data byte as it landed.
    Bytes frame = testing::bulletinFrame("");
    Bytes stream = inner(frame);
    stream.insert(stream.begin(), 0xC0);
    const Bytes body{0xDB, 0xDC, 0xDB, 0xDD, 0xDC, 0xDD, 'a', 0xDB, 'b', 'c', 0xDC};
    testing::append(stream, body);
    stream.push_back(0xC0);
    RecordStore store;
    testing::RecordingListener listener;
    readKissBytes(stream, store, listener);
    // C0, DB, lone DC, lone DD, 'a', the FESC's position unfilled, 'b', then 'c';
    // the pending escape is completed by the last DC one position back, over 'c'.
    EXPECT_EQ(store.bulletins(), std::string("\xC0\xDB\xDC\xDD" "a\0b\xC0\r\n", 10));
}

TEST(KissReader, EscapeEndsAtTheFrameEnd) {
    // A FESC right before the closing FEND must not reach into the next frame.
    Bytes first = inner(testing::bulletinFrame("X"));
    first.push_back(0xDB);
    Bytes second = inner(testing::bulletinFrame(""));
    const Bytes tail{0xDC, 'Y'};
    testing::append(second, tail);
    const Bytes stream = cat({{0xC0}, first, {0xC0}, second, {0xC0}});
    RecordStore store;
    testing::RecordingListener listener;
    readKissBytes(stream, store, listener);
    EXPECT_EQ(store.bulletins(), std::string("X\0\r\n\xDCY\r\n", 8));
}

TEST(KissReader, OverlongFrameKeepsTheFirst512Positions) {
    Bytes frame = testing::bulletinFrame(std::string(600, 'x'));  // frame bytes to position 631
    RecordStore store;
    testing::RecordingListener listener;
    readKissBytes(testing::kissEncode(frame), store, listener);
    EXPECT_EQ(store.bulletins(), std::string(481, 'x') + "\r\n");  // positions 32..512
}

TEST(KissReader, HexDumpCoversTheFrameUpToItsClosingFend) {
    Bytes frame = beacon(5);
    frame.resize(600);  // 600 bytes between command byte and closing FEND: n = 602
    RecordStore store;
    testing::RecordingListener listener;
    readKissBytes(testing::kissEncode(frame), store, listener);
    ASSERT_EQ(store.count(RecordGroup::Beacon), 1u);
    EXPECT_EQ(store.hexDumpAt(RecordGroup::Beacon, 1).size(), 3u * (512 - 18 + 1));

    // Cut off after 40 bytes: n = 41, so the dump covers positions 18..40.
    Bytes cut = testing::kissEncode(beacon(5));
    cut.resize(41);
    RecordStore shortStore;
    readKissBytes(cut, shortStore, listener);
    ASSERT_EQ(shortStore.count(RecordGroup::Beacon), 1u);
    EXPECT_EQ(shortStore.hexDumpAt(RecordGroup::Beacon, 1).size(), 3u * 23);
    EXPECT_EQ(shortStore.valueAt(RecordGroup::Beacon, 1, 5), 5);  // position 38
}

TEST(KissReader, TimestampFramesSetTheCurrentTimestamp) {
    Bytes stream;
    testing::append(stream, testing::kissEncode(beacon(1)));
    testing::append(stream, testing::kissTimestamp("2017-03-04 10:15:00 UTC;GS1"));
    testing::append(stream, testing::kissEncode(beacon(2)));
    testing::append(stream, testing::kissTimestamp("2017-03-04 10:16:00"));
    testing::append(stream, testing::kissEncode(beacon(3)));
    testing::append(stream, testing::kissTimestamp("no semicolon UTC"));
    testing::append(stream, testing::kissEncode(beacon(4)));
    RecordStore store;
    testing::RecordingListener listener;
    readKissBytes(stream, store, listener);
    ASSERT_EQ(store.count(RecordGroup::Beacon), 4u);
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 1), "");
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 2), "2017-03-04 10:15:00 UTC");
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 3), "");
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 4), "no semicolon UTC");
    EXPECT_EQ(listener.timestamps,
              (std::vector<std::string>{"2017-03-04 10:15:00 UTC", "no semicolon UTC"}));
    EXPECT_EQ(listener.yields, 7);  // one per frame
    // The current timestamp carries into the next file.
    readKissBytes(testing::kissEncode(beacon(5)), store, listener);
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 5), "no semicolon UTC");
}

TEST(KissReader, InterleavedKindsFillTheirOwnLists) {
    Bytes stream;
    ChannelValues mem{};
    for (int i = 1; i <= 6; ++i) {
        testing::append(stream, testing::kissEncode(beacon(i)));
        mem[21] = i;
        testing::append(stream, testing::kissEncode(testing::packetFrame(RecordGroup::Mem, mem)));
        if (i % 2 == 0) {
            testing::append(stream, testing::kissEncode(testing::packetFrame(RecordGroup::Adcs, {})));
        }
    }
    RecordStore store;
    testing::RecordingListener listener;
    readKissBytes(stream, store, listener);
    EXPECT_EQ(store.count(RecordGroup::Beacon), 6u);
    EXPECT_EQ(store.count(RecordGroup::Mem), 6u);
    EXPECT_EQ(store.count(RecordGroup::Adcs), 3u);
    EXPECT_EQ(store.valueAt(RecordGroup::Mem, 5, 21), 5);
}

TEST(KissReader, FilesInPiecesAndMissingFiles) {
    const auto dir = std::filesystem::temp_directory_path() / "tarvik_kiss_test";
    std::filesystem::create_directories(dir);
    Bytes stream;
    for (int i = 0; i < 3000; ++i) testing::append(stream, testing::kissEncode(beacon(i % 100)));
    {
        std::ofstream out(dir / "pass.kss", std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    RecordStore store;
    testing::RecordingListener listener;
    const ReadResult read = readKissFile(dir / "pass.kss", store, listener);  // larger than one read chunk
    EXPECT_TRUE(read.opened);
    EXPECT_EQ(read.reason, "");
    EXPECT_EQ(store.count(RecordGroup::Beacon), 3000u);
    EXPECT_EQ(store.valueAt(RecordGroup::Beacon, 2999, 5), 98);
    EXPECT_EQ(listener.busy, (std::vector<bool>{true, false}));

    EXPECT_EQ(readKissFile(dir / "missing.kss", store, listener).reason, "No such file or directory");
    const ReadResult folder = readKissFile(dir, store, listener);
    EXPECT_FALSE(folder.opened);
    EXPECT_EQ(folder.reason, "Is a directory");
    EXPECT_EQ(store.count(RecordGroup::Beacon), 3000u);
    EXPECT_EQ(listener.busy.size(), 6u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvik
