/*
 * Exercises the KISS byte reader end to end. A byte stream is split into frames at FEND bytes,
 * FESC escapes are undone into a 512-position FrameBuffer, and each frame is decoded into a
 * RecordStore. Meanwhile a RecordingListener notes busy changes, timestamps, stations and one
 * yield per frame. The helpers build streams from frame_builder frames and read results back as
 * beacon charges or as one text of the whole store. The last test checks that readKissFileInParts
 * with several parts leaves the same store, dropped-input counts and listener timestamps as a
 * single pass, and that reading on afterwards still agrees.
 */
#include "kiss_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "frame_builder.h"
#include "recording_listener.h"
#include "sample_capture.h"
#include "time_text.h"

namespace tarvik {
namespace {

using testing::Bytes;

// Channel 5 of the beacon holds charge, which charges reads back to tell decoded frames apart.
Bytes beacon(double charge) { return testing::beaconWithCharge(charge); }

// f and g as they stand between a frame's FENDs: command byte, then the escaped frame.
Bytes inner(const Bytes& frame) {
    // kissEncode wraps the frame in FENDs. Dropping the first and last byte leaves what the test
    // streams splice between their own FENDs.
    Bytes k = testing::kissEncode(frame);
    return Bytes(k.begin() + 1, k.end() - 1);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    // Concatenates the parts in order into one stream.
    for (const Bytes& p : parts) testing::append(out, p);
    return out;
}

std::vector<double> charges(const RecordStore& store) {
    std::vector<double> out;
    // Store indices are 1-based, so n runs from 1 to count inclusive.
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
    // Each case gets a fresh store, so charges lists only this stream's beacons. Empty frames,
    // bytes before the first FEND, and a frame holding nothing but escapes yield no record. A
    // frame the stream ends inside is still decoded.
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
    // inner leaves no closing FEND, so the body bytes continue the same frame and land from
    // position 32, where bulletin text starts.
    Bytes stream = inner(frame);
    stream.insert(stream.begin(), 0xC0);
    // DB DC and DB DD are the two proper escapes and give C0 and DB. The remaining bytes test how
    // stray escape bytes land.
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
    // The FESC is the last byte before the closing FEND, so an escape is still open when the frame
    // ends.
    first.push_back(0xDB);
    Bytes second = inner(testing::bulletinFrame(""));
    const Bytes tail{0xDC, 'Y'};
    testing::append(second, tail);
    const Bytes stream = cat({{0xC0}, first, {0xC0}, second, {0xC0}});
    RecordStore store;
    testing::RecordingListener listener;
    readKissBytes(stream, store, listener);
    // The open escape fills no byte but still takes a position, which shows as the NUL after X.
    // The second frame keeps its leading DC as an ordinary byte.
    EXPECT_EQ(store.bulletins(), std::string("X\0\r\n\xDCY\r\n", 8));
}

TEST(KissReader, OverlongFrameKeepsTheFirst512Positions) {
    Bytes frame = testing::bulletinFrame(std::string(600, 'x'));  // frame bytes to position 631
    RecordStore store;
    testing::RecordingListener listener;
    // Bytes past position 512 are dropped, but the frame is still decoded. The bulletin is
    // therefore cut at 512 - 32 + 1 = 481 characters.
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
    // The dump starts at 18 and stops at 512 even though n is 602, giving 495 positions of three
    // characters each.
    EXPECT_EQ(store.hexDumpAt(RecordGroup::Beacon, 1).size(), 3u * (512 - 18 + 1));

    // Cut off after 40 bytes: n = 41, so the dump covers positions 18..40.
    Bytes cut = testing::kissEncode(beacon(5));
    // Stream byte k lands at position k, with the opening FEND at 0, so keeping 41 bytes keeps
    // positions up to 40.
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
    // Beacon 1 comes before any timestamp frame. The frame whose text lacks UTC leaves beacon 3
    // with an empty timestamp and does not appear in listener.timestamps. Text without a ';' is
    // taken whole.
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 1), "");
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 2), "2017-03-04 10:15:00 UTC");
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 3), "");
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 4), "no semicolon UTC");
    EXPECT_EQ(listener.timestamps,
              (std::vector<std::string>{"2017-03-04 10:15:00 UTC", "no semicolon UTC"}));
    EXPECT_EQ(listener.yields, 7);  // one per frame
    // Recordings name the receiving station after the ';'.
    EXPECT_EQ(listener.stations, (std::vector<std::string>{"GS1", "", ""}));
    // The current timestamp carries into the next file.
    readKissBytes(testing::kissEncode(beacon(5)), store, listener);
    EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 5), "no semicolon UTC");
}

TEST(ReadersTime, SecondsOfTheReadersTimeText) {
    // Only the reader's own format gives seconds since 1970, and the 2016 leap day is accepted. An
    // impossible date or hour, a missing UTC suffix, a trailing station or any other text gives no
    // value.
    EXPECT_EQ(utcSecondsOfReadersTime("2017-03-04 10:15:00 UTC"), 1'488'622'500);
    EXPECT_EQ(utcSecondsOfReadersTime("1970-01-01 00:00:00 UTC"), 0);
    EXPECT_EQ(utcSecondsOfReadersTime("2016-02-29 23:59:59 UTC"), 1'456'790'399);
    for (const char* text : {"2017-02-29 10:15:00 UTC", "2017-03-04 24:00:00 UTC",
                             "2017-03-04 10:15:00", "2017-03-04 10:15:00 UTC;GS1", "local"}) {
        EXPECT_FALSE(utcSecondsOfReadersTime(text)) << text;
    }
}

TEST(KissReader, InterleavedKindsFillTheirOwnLists) {
    Bytes stream;
    ChannelValues mem{};
    // Each round adds a beacon and a Mem frame whose channel 21 holds i. Every even round also
    // adds an Adcs frame, which gives counts of 6, 6 and 3.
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
    // The charges cycle through i % 100, so beacon 2999 came from i = 2998 and holds 98.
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
    // The whole read reports one busy-on and one busy-off.
    EXPECT_EQ(listener.busy, (std::vector<bool>{true, false}));

    // A failed open reports the system's error text and leaves the store as it was. It still
    // signals busy on and off, which makes six busy entries over the three reads.
    EXPECT_EQ(readKissFile(dir / "missing.kss", store, listener).reason, "No such file or directory");
    const ReadResult folder = readKissFile(dir, store, listener);
    EXPECT_FALSE(folder.opened);
    EXPECT_EQ(folder.reason, "Is a directory");
    EXPECT_EQ(store.count(RecordGroup::Beacon), 3000u);
    EXPECT_EQ(listener.busy.size(), 6u);
    std::filesystem::remove_all(dir);
}

// Everything a reader leaves behind, as text, to compare two reads.
std::string storeText(const RecordStore& store) {
    std::string out;
    for (RecordGroup group : {RecordGroup::Beacon, RecordGroup::Mem, RecordGroup::Adcs}) {
        out += "group " + std::to_string(store.count(group)) + "\n";
        ChannelValues values;
        // values is reused for every record, and valuesAt writes record n's channels into it.
        for (std::size_t n = 1; n <= store.count(group); ++n) {
            store.valuesAt(group, n, values);
            out += store.timestampAt(group, n) + "|" + store.hexDumpAt(group, n) + "|";
            for (double v : values) out += std::to_string(v) + ",";
            out += "\n";
        }
    }
    // The bulletin text, bulletin count and current timestamp are appended so that state carried
    // between reads is compared too.
    return out + store.bulletins() + "|" + std::to_string(store.bulletinCount()) + "|" +
           store.currentTimestamp();
}

// "" when both texts agree, else the first line where they differ.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::size_t line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) {
            // Clips the differing line to 120 characters. On the last line find returns npos and
            // substr takes the rest. A text that ended earlier shows an empty line.
            const auto lineOf = [start](const std::string& t) {
                return start < t.size() ? t.substr(start, t.find('\n', start) - start).substr(0, 120) : "";
            };
            return "line " + std::to_string(line) + ": " + lineOf(a) + " / " + lineOf(b);
        }
        // Tracks where the current line starts so the report can show that line whole.
        if (a[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    return "";
}

TEST(KissReader, PartsReadSideBySideLeaveWhatOnePassLeaves) {
    // Of this process alone: other checkouts may run the same test at the same time.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tarvik_parts_test_" + std::to_string(::getpid()) + ".kss");
    // frames sets how many frames the synthetic capture holds, and timestampEvery sets how often a
    // timestamp frame appears, with 0 meaning none.
    const auto capture = [](std::size_t frames, std::size_t timestampEvery, bool adcsHeavy) {
        testing::PassOptions options;
        options.frames = frames;
        options.timestampEvery = timestampEvery;
        options.adcsHeavy = adcsHeavy;
        return testing::syntheticCapture(options);
    };
    // Noise before the first FEND, including a FESC followed by an ordinary byte and a lone DC.
    const Bytes junk{0x41, 0xDB, 0x42, 0xDC};
    const Bytes open = cat({beacon(3), Bytes(40, 0x55)});  // a frame the input ends inside
    struct Case {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"timestamps and bulletins", capture(1500, 7, false)},
        {"escapes in nearly every frame", capture(1500, 5, true)},
        // Later parts meet records before any timestamp frame of their own.
        {"no timestamp frames", capture(1000, 0, false)},
        {"junk first, open frame last",
         cat({junk, capture(1500, 9, false), {0xC0, 0x00}, inner(open)})},
        {"padding and empty frames", cat({Bytes(300, 0xC0), capture(800, 3, true), Bytes(300, 0xC0)})},
        {"one frame", testing::kissEncode(beacon(7))},
        {"over-long frames among the others",
         [&capture] {
             Bytes bytes;
             for (int k = 0; k < 40; ++k) {
                 testing::append(bytes, capture(40, 6, k % 2 == 0));
                 // A 700-byte frame runs to position 701, so each one drops 701 - 512 bytes as
                 // overlong. The 40 such frames give the lower bound checked at the end.
                 Bytes longFrame = testing::emptyFrame(1, 2, 700);
                 longFrame[600] = 0xC0;  // escaped, still one byte
                 testing::append(bytes, testing::kissEncode(longFrame));
             }
             return bytes;
         }()},
    };
    // Frames broken by stray framing bytes (escapes left open, escapes of
    // ordinary bytes, FENDs inside frames) wherever a cut may fall.
    std::mt19937 random(13);
    // Seed 13 damages the same bytes on every run. Each byte is replaced by a framing byte with a
    // chance of 1 in 64.
    for (int k = 0; k < 8; ++k) {
        Bytes bytes = capture(300, 4, k % 2 == 0);
        static constexpr std::uint8_t kFraming[] = {0xC0, 0xDB, 0xDC, 0xDD};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (random() % 64 == 0) bytes[i] = kFraming[random() % 4];
        }
        cases.push_back({"broken frames " + std::to_string(k), std::move(bytes)});
    }
    DroppedInput seen;  // the cases drop something of every kind a capture can
    for (const auto& c : cases) {
        // The file is rewritten for each case, and trunc removes the tail of a longer earlier
        // case.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        // The store already holds a file's records, a timestamp and a bulletin.
        const auto prepared = [&capture](RecordStore& store) {
            // A separate listener keeps this setup's events away from the listeners whose
            // timestamps are compared.
            testing::RecordingListener ignored;
            readKissBytes(capture(30, 4, false), store, ignored);
            // This is set after the read, so a part that meets records before its own timestamp
            // frame must inherit this value.
            store.setCurrentTimestamp("2017-03-04 09:59:00 UTC");
        };
        RecordStore onePass;
        prepared(onePass);
        testing::RecordingListener oneListener;
        // A single part gives the reference result of one plain pass.
        const ReadResult oneRead = readKissFileInParts(path, onePass, oneListener, 1, 1);
        ASSERT_TRUE(oneRead.opened);
        // Dropped counts from all cases are summed so the end of the test can check that the cases
        // cover each kind.
        seen += oneRead.dropped;
        const std::string expected = storeText(onePass);
        // Reading on into the store goes on from where the read left it.
        readKissBytes(capture(10, 3, false), onePass, oneListener);
        const std::string expectedAfter = storeText(onePass);
        // Part counts of 2, 3 and 7 move the cut points to different places in the same file.
        for (unsigned parts : {2U, 3U, 7U}) {
            SCOPED_TRACE(c.name + ", parts " + std::to_string(parts));
            RecordStore store;
            prepared(store);
            testing::RecordingListener listener;
            const ReadResult read = readKissFileInParts(path, store, listener, parts, 1);
            EXPECT_TRUE(read.opened);
            // What each part threw away adds up to what one pass throws away.
            EXPECT_EQ(read.dropped, oneRead.dropped);
            EXPECT_EQ(firstDifference(storeText(store), expected), "");
            // However many parts there are, the listener sees one busy-on and one busy-off.
            EXPECT_EQ(listener.busy, (std::vector<bool>{true, false}));
            // Reading more into the store must still match afterwards. So the parts must also
            // leave the current timestamp and other carried state as one pass does.
            readKissBytes(capture(10, 3, false), store, listener);
            EXPECT_EQ(firstDifference(storeText(store), expectedAfter), "");
            EXPECT_EQ(listener.timestamps, oneListener.timestamps);
        }
    }
    // Each kind of dropped input must have occurred at least once. Otherwise the equality checks
    // above would say nothing about that kind.
    EXPECT_GT(seen.noiseBytes, 0u);
    EXPECT_GT(seen.badEscapes, 0u);
    EXPECT_GE(seen.overlongBytes, 40u * (701 - 512));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace tarvik
