// Binary timestamp frames, frame files, format detection and the encoders of
// the formats peers read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frame_builder.h"
#include "frame_file_reader.h"
#include "frame_writers.h"
#include "input_format.h"
#include "kiss_reader.h"
#include "server_log_reader.h"
#include "recording_listener.h"

namespace tarvik {
namespace {

using testing::Bytes;

Bytes beacon(double charge) { return testing::beaconWithCharge(charge); }

// The millisecond count as 8 bytes, most significant first, KISS-encoded with 9 as the second
// argument. For example, 1488622500374 begins 00 00 01 5A.
Bytes binaryStamp(std::uint64_t ms) {
    Bytes payload;
    for (int shift = 56; shift >= 0; shift -= 8) payload.push_back(static_cast<std::uint8_t>(ms >> shift));
    return testing::kissEncode(payload, 9);
}

// Listener that keeps each reported frame, its timestamp and whether it was kept, in three
// parallel lists.
struct FrameTap : testing::RecordingListener {
    std::vector<Bytes> frames;
    std::vector<std::string> stamps;
    std::vector<bool> kept;
    void satelliteFrame(std::span<const std::uint8_t> frame, std::string_view timestamp,
                        bool isKept) override {
        frames.emplace_back(frame.begin(), frame.end());
        stamps.emplace_back(timestamp);
        kept.push_back(isKept);
    }
    bool watchesFrames() const override { return true; }
};

// Writes bytes to a fixed name in the temporary folder, replacing any earlier file of that name;
// cases that reuse a name each get a fresh file.
std::filesystem::path writeFile(const std::string& name, std::string_view bytes) {
    const auto path = std::filesystem::temp_directory_path() / ("tarvik_peer_" + name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string text(const Bytes& b) { return {b.begin(), b.end()}; }

// Counts from the first millisecond of 1990 up to the last one before 2100 are read as binary
// time. Anything outside that range, or of another length, falls to the text reading, which in
// these cases gives no time except where the bytes spell text.
TEST(BinaryTimestamp, EightNonTextBytesInRangeGiveTheTime) {
    const struct {
        const char* name;
        Bytes stamp;
        // The store's timestamp for the beacon that follows the stamp frame.
        std::string expected;  // current timestamp for the beacon after it
    } cases[] = {
        {"SDR decoder time", binaryStamp(1488622500374ULL), "2017-03-04 10:15:00 UTC"},
        {"first moment of 1990", binaryStamp(631152000000ULL), "1990-01-01 00:00:00 UTC"},
        {"last moment before 2100", binaryStamp(4102444799999ULL), "2099-12-31 23:59:59 UTC"},
        {"before 1990: text rule, no UTC", binaryStamp(631151999999ULL), ""},
        {"2100: text rule, no UTC", binaryStamp(4102444800000ULL), ""},
        {"seven bytes", testing::kissEncode({0, 0, 1, 90, 148, 0, 0}, 9), ""},
        {"eight printable bytes", testing::kissEncode({'0', '1', ':', '0', '0', 'U', 'T', 'C'}, 9), "01:00UTC"},
        {"text stamp", testing::kissTimestamp("2017-03-04 10:15:00 UTC;GS1"), "2017-03-04 10:15:00 UTC"},
        // An escaped C0 inside the count still makes eight bytes.
        {"escaped FEND in the count", binaryStamp(0x0000015AC0000000ULL), "2017-03-12 00:51:49 UTC"},
    };
    // Each stamp is followed by one beacon, and exactly one beacon record is expected, so no stamp
    // frame becomes a record itself.
    for (const auto& c : cases) {
        Bytes capture = c.stamp;
        testing::append(capture, testing::kissEncode(beacon(11)));
        RecordStore store;
        testing::RecordingListener listener;
        readKissBytes(capture, store, listener);
        ASSERT_EQ(store.count(RecordGroup::Beacon), 1u) << c.name;
        EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 1), c.expected) << c.name;
    }
}

TEST(FrameFile, LinesReadAsTheSameFramesInACapture) {
    const Bytes f = beacon(11);
    const Bytes g = testing::packetFrame(RecordGroup::Adcs, ChannelValues{});
    const Bytes b = testing::bulletinFrame("Hello from orbit");
    auto line = [](const char* time, const Bytes& frame, bool lower) {
        // Keeps what follows the first 20 characters of a server-log line: the 19-character time
        // and one more character. What remains is the frame's hex.
        std::string hex = testing::serverLogLine(time, frame).substr(20);
        // Lower-case hex on one line checks that hex digits are read without regard to case.
        if (lower) for (char& c : hex) c = static_cast<char>(std::tolower(c));
        return std::string(time) + "|" + hex;
    };
    // Mixed CR LF and LF endings, a line that is not a frame, and no ending after the last line.
    const std::string file = line("2017-03-04 10:15:00", f, false) + "\r\n" +
                             "not a frame line\n" + line("2017-03-04 10:15:07", g, true) + "\n" +
                             line("2017-03-04 10:16:00", b, false);  // no final line end
    RecordStore fromFile;
    FrameTap tap;
    const ReadResult result = readFrameFile(writeFile("frames.txt", file), fromFile, tap);
    EXPECT_TRUE(result.opened);

    // The same three frames as a capture, each preceded by a text stamp with the time of its line
    // in UTC.
    Bytes capture = testing::kissTimestamp("2017-03-04 10:15:00 UTC");
    testing::append(capture, testing::kissEncode(f));
    testing::append(capture, testing::kissTimestamp("2017-03-04 10:15:07 UTC"));
    testing::append(capture, testing::kissEncode(g));
    testing::append(capture, testing::kissTimestamp("2017-03-04 10:16:00 UTC"));
    testing::append(capture, testing::kissEncode(b));
    RecordStore fromCapture;
    testing::RecordingListener quiet;
    readKissBytes(capture, fromCapture, quiet);

    // Both inputs must give the same records in every group, compared field by field.
    for (RecordGroup group : kAllGroups) {
        ASSERT_EQ(fromFile.count(group), fromCapture.count(group));
        for (std::size_t n = 1; n <= fromFile.count(group); ++n) {
            const TelemetryRecord a = fromFile.recordAt(group, n);
            const TelemetryRecord e = fromCapture.recordAt(group, n);
            EXPECT_EQ(a.hexDump, e.hexDump);
            EXPECT_EQ(a.timestamp, e.timestamp);
            EXPECT_EQ(a.values, e.values);
        }
    }
    EXPECT_EQ(fromFile.count(RecordGroup::Beacon), 1u);
    EXPECT_EQ(fromFile.bulletins(), fromCapture.bulletins());
    // The listener sees the raw frames in file order, and the line that is not a frame gives none.
    EXPECT_EQ(tap.frames, (std::vector<Bytes>{f, g, b}));
    EXPECT_EQ(tap.timestamps.back(), "2017-03-04 10:16:00 UTC");
}

TEST(SatelliteFrames, EveryReaderTellsTheFramesOfTheSatelliteAndWhetherTheyWereKept) {
    const Bytes f = beacon(11);
    const Bytes mem = testing::packetFrame(RecordGroup::Mem, ChannelValues{});
    testing::FrameHeader other;
    // A frame from another source: the tests below expect it not to be reported at all.
    other.source = "QS0XYZ";
    const Bytes foreign = testing::packetFrame(RecordGroup::Beacon, ChannelValues{}, other);
    const std::string log = testing::serverLogLine("2017-03-04 10:15:00", f) + "\r\n" +
                            testing::serverLogLine("2017-03-04 10:15:01", foreign) + "\r\n" +
                            testing::serverLogLine("2017-03-04 10:15:02", mem) + "\r\n";
    RecordStore store;
    FrameTap tap;
    readServerLogFile(writeFile("tap.log", log), store, tap);
    EXPECT_EQ(tap.frames, (std::vector<Bytes>{f, mem}));
    // The MEM frame is reported but marked not kept; the foreign frame is missing from the list.
    EXPECT_EQ(tap.kept, (std::vector<bool>{true, false}));  // a log adds no MEM record
    EXPECT_EQ(tap.stamps[0], "2017-03-04 10:15:00 UTC");

    Bytes capture = testing::kissEncode(f);
    testing::append(capture, testing::kissEncode(foreign));
    // An empty frame, reported as the satellite's but not kept.
    testing::append(capture, testing::kissEncode(testing::emptyFrame(1, 2, 30)));
    FrameTap kissTap;
    // The same store is reused; only the listener's reports are checked here.
    readKissBytes(capture, store, kissTap);
    EXPECT_EQ(kissTap.frames, (std::vector<Bytes>{f, testing::emptyFrame(1, 2, 30)}));
    EXPECT_EQ(kissTap.kept, (std::vector<bool>{true, false}));
}

// What editors and spreadsheets leave in a frame file: every line still
// gives its frame, the first one too.
TEST(FrameFile, TrailingBlanksAndAByteOrderMarkAreTakenInStride) {
    const std::string hex = testing::serverLogLine("2017-03-04 10:15:00", beacon(11)).substr(20);
    const std::string a = "2017-03-04 10:15:00|" + hex;
    const std::string b = "2017-03-04 10:15:09|" + hex;
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"trailing spaces", a + "   \n" + b + " \n"},
        {"trailing tabs, CR LF", a + "\t\r\n" + b + " \t\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF" + a + "\n" + b + "\n"},
        {"byte-order mark and blanks, no last line end", "\xEF\xBB\xBF" + a + " \r\n" + b + "\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordStore store;
        testing::RecordingListener quiet;
        const auto path = writeFile("blanks.txt", c.file);
        // Detection must see through the blanks and the mark too, not only the reader.
        EXPECT_EQ(detectFileFormat(path), InputFormat::Frames);
        EXPECT_TRUE(readFrameFile(path, store, quiet).opened);
        ASSERT_EQ(store.count(RecordGroup::Beacon), 2u);
        EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 1), "2017-03-04 10:15:00 UTC");
        EXPECT_EQ(store.valueAt(RecordGroup::Beacon, 1, 5), 11);
        EXPECT_EQ(store.timestampAt(RecordGroup::Beacon, 2), "2017-03-04 10:15:09 UTC");
    }
}

TEST(FrameFile, AFileThatCannotBeOpenedSaysWhy) {
    RecordStore store;
    testing::RecordingListener quiet;
    const ReadResult result = readFrameFile("/nonexistent/frames.txt", store, quiet);
    EXPECT_FALSE(result.opened);
    EXPECT_FALSE(result.reason.empty());
}

TEST(InputFormat, ToldByContent) {
    const std::string logLine = testing::serverLogLine("2017-03-04 10:15:00", beacon(1));
    const std::string frameLine = "2017-03-04 10:15:00|" + logLine.substr(20);
    const struct {
        const char* name;
        std::string head;
        // Kiss is the answer whenever no line reads as a log or a frame line: empty input, prose,
        // a frame line with no hex, or hex broken by blanks.
        InputFormat expected;
    } cases[] = {
        {"capture", text(testing::kissEncode(beacon(1))), InputFormat::Kiss},
        {"capture with junk before", "AB" + text(testing::kissEncode(beacon(1))),
         InputFormat::Kiss},
        {"empty", "", InputFormat::Kiss},
        {"server log CR LF", logLine + "\r\n" + logLine + "\r\n", InputFormat::ServerLog},
        {"server log LF, lower case", "\n" + logLine + "\n", InputFormat::ServerLog},
        {"frame file", frameLine + "\n", InputFormat::Frames},
        {"frame file lower case CR LF", "2017-03-04 10:15:00|a2b0c0ff\r\n", InputFormat::Frames},
        {"prose", "Dear diary,\nno frames today\n", InputFormat::Kiss},
        {"frame line without hex", "2017-03-04 10:15:00|\n", InputFormat::Kiss},
        {"frame file, trailing spaces", frameLine + "  \n" + frameLine + " \n",
         InputFormat::Frames},
        {"frame file, trailing tab CR LF", frameLine + "\t\r\n", InputFormat::Frames},
        {"frame file after a byte-order mark", "\xEF\xBB\xBF" + frameLine + "\n",
         InputFormat::Frames},
        {"server log after a byte-order mark", "\xEF\xBB\xBF" + logLine + "\r\n",
         InputFormat::ServerLog},
        {"frame line, blanks inside the hex", "2017-03-04 10:15:00|a2 b0\n", InputFormat::Kiss},
    };
    for (const auto& c : cases) {
        // Only the bytes given are looked at, so a head of the file is enough.
        EXPECT_EQ(detectInputFormat({reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size()}),
                  c.expected)
            << c.name;
    }
    EXPECT_EQ(inputFormatFromName("frames"), InputFormat::Frames);
    // "auto" names no fixed format, so it gives no value.
    EXPECT_EQ(inputFormatFromName("auto"), std::nullopt);
}

TEST(KissCaptureEncoder, EscapesAndStampsSoTheCaptureReadsBack) {
    // Every byte value, so FEND and FESC inside a frame are escaped.
    Bytes f = beacon(11);
    // Appends every byte value from 0 to 255, so FEND and FESC appear inside the frame and must be
    // escaped.
    for (int v = 0; v < 256; ++v) f.push_back(static_cast<std::uint8_t>(v));
    const Bytes g = beacon(22);
    std::string out;
    KissCaptureEncoder encoder;
    encoder.add(out, f, "2017-03-04 10:15:00 UTC");
    // The time has not changed, so no second stamp is written.
    encoder.add(out, g, "2017-03-04 10:15:00 UTC");  // same time: no new stamp
    // An empty time is written as an empty stamp frame before f, as the expected bytes show, so f
    // is not read with the earlier time.
    encoder.add(out, f, "");
    // A new time gets a new text stamp before g.
    encoder.add(out, g, "2017-03-04 10:20:00 UTC");

    Bytes expected = testing::kissTimestamp("2017-03-04 10:15:00 UTC");
    testing::append(expected, testing::kissEncode(f));
    testing::append(expected, testing::kissEncode(g));
    testing::append(expected, testing::kissEncode({}, 9));
    testing::append(expected, testing::kissEncode(f));
    testing::append(expected, testing::kissTimestamp("2017-03-04 10:20:00 UTC"));
    testing::append(expected, testing::kissEncode(g));
    EXPECT_EQ(out, text(expected));

    RecordStore store;
    FrameTap tap;
    readKissBytes({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()}, store, tap);
    // Reading the capture back gives each frame the time it was added with, including the empty
    // one.
    EXPECT_EQ(tap.stamps, (std::vector<std::string>{"2017-03-04 10:15:00 UTC", "2017-03-04 10:15:00 UTC",
                                                    "", "2017-03-04 10:20:00 UTC"}));
    EXPECT_EQ(tap.frames[1], g);
}

TEST(FrameFileLine, NeedsAReadersTimestamp) {
    const Bytes frame{0xA2, 0x0F, 0xC0};
    // The time is what comes before " UTC", and the frame follows as upper-case hex.
    EXPECT_EQ(frameFileLine(frame, "2017-03-04 10:15:00 UTC"), "2017-03-04 10:15:00|A20FC0");
    EXPECT_EQ(frameFileLine(frame, ""), std::nullopt);
    // Nothing is written for an empty time, a time followed by a station name, or a time with
    // nothing before " UTC".
    EXPECT_EQ(frameFileLine(frame, "2017-03-04 10:15:00 UTC;GS1"), std::nullopt);
    EXPECT_EQ(frameFileLine(frame, " UTC"), std::nullopt);
}

}  // namespace
}  // namespace tarvik
