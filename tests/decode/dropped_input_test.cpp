// What the readers throw away is counted, per file, so that a damaged input
// reads as damaged and not as a short one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "input_format.h"
#include "kiss_reader.h"
#include "live_stream.h"
#include "read_result.h"
#include "recording_listener.h"
#include "sample_capture.h"

namespace tarvik {
namespace {

using testing::Bytes;

// Concatenates the parts in order.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) testing::append(out, p);
    return out;
}

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Each helper sets one counter and leaves the others at their defaults.
DroppedInput noise(std::uint64_t n) { return {.noiseBytes = n}; }
DroppedInput escapes(std::uint64_t n) { return {.badEscapes = n}; }
DroppedInput overlong(std::uint64_t n) { return {.overlongBytes = n}; }
DroppedInput lines(std::uint64_t n) { return {.unreadableLines = n}; }

// A frame of the satellite with `length` bytes after the command byte; the
// command byte and the first 511 of them are kept, the rest are dropped.
Bytes frameOf(std::size_t length, std::uint8_t fill = 0x55) {
    Bytes frame = testing::emptyFrame(1, 2, 21);
    frame.resize(length, fill);
    // kissEncode wraps the frame in FENDs and escapes any FEND or FESC inside it.
    return testing::kissEncode(frame);
}

Bytes withoutLastFend(Bytes b) {
    // Drops the closing FEND, so the frame is still open when the input ends.
    b.pop_back();
    return b;
}

class DroppedInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One directory per process id, so parallel runs do not share files.
        dir_ = std::filesystem::temp_directory_path() /
               ("tarvik_dropped_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    ReadResult read(InputFormat format, const Bytes& bytes, RecordStore& store) {
        const auto path = dir_ / "input";
        // Writes the bytes as the whole file, then reads them through the same entry point as any
        // input file.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        testing::RecordingListener listener;
        return readInputFile(format, path, store, listener);
    }

    std::filesystem::path dir_;
};

TEST_F(DroppedInputTest, DamagedCapturesCountWhatTheFramerDrops) {
    testing::PassOptions options;
    options.frames = 40;
    const Bytes pass = testing::syntheticCapture(options);
    const Bytes beacon = testing::kissEncode(testing::beaconWithCharge(50));
    // Noise counts are the byte lengths of the text before the first frame: 12 for "twelve bytes",
    // 15 for "no frame at all". Over-long counts are the bytes past the 512th of a frame.
    // frameOf(512) makes 513 bytes, 1 over. frameOf(600) makes 601, 89 over, twice 178. An open
    // frameOf(700) has 189 over, and frameOf(515) has 4.
    const struct {
        const char* name;
        Bytes bytes;
        DroppedInput expected;
        std::size_t beacons;
    } cases[] = {
        {"a whole pass", pass, {}, 16},
        {"empty", {}, {}, 0},
        {"noise before the first frame", cat({bytesOf("twelve bytes"), pass}), noise(12), 16},
        {"nothing but noise", bytesOf("no frame at all"), noise(15), 0},
        {"TFEND and TFESC before the first FEND are noise too", cat({{0xDC, 0xDD, 0xDB}, beacon}),
         noise(3), 1},
        {"FESC before an ordinary byte", cat({{0xC0, 0x00, 0xDB, 0x41, 0xC0}, beacon}), escapes(1),
         1},
        {"FESC before a FEND", cat({{0xC0, 0x00, 0x41, 0xDB}, beacon}), escapes(1), 1},
        {"two FESCs, the second completed", cat({beacon, {0x00, 0xDB, 0xDB, 0xDC, 0xC0}}),
         escapes(1), 1},
        {"FESC as the last byte of the input", cat({beacon, {0x00, 0x41, 0xDB}}), escapes(1), 1},
        {"escapes done right, lone TFEND and TFESC",
         cat({{0xC0, 0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0xDC, 0xDD, 0xC0}, beacon}),
         {},
         1},
        {"a frame of 512 bytes with its command byte", cat({frameOf(511), beacon}), {}, 1},
        {"a frame of 513 bytes", cat({frameOf(512), beacon}), overlong(1), 1},
        // A FEND escaped takes one position, as any byte does.
        {"two over-long frames, one escaped throughout",
         cat({frameOf(600), frameOf(600, 0xC0), beacon}), overlong(178), 1},
        {"an over-long frame the input ends in", cat({beacon, withoutLastFend(frameOf(700))}),
         overlong(189), 1},
        {"everything at once",
         cat({bytesOf("junk"), beacon, {0x00, 0xDB, 0x20, 0xC0}, frameOf(515), beacon}),
         {.noiseBytes = 4, .badEscapes = 1, .overlongBytes = 4},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordStore store;
        const ReadResult result = read(InputFormat::Kiss, c.bytes, store);
        EXPECT_TRUE(result.opened);
        EXPECT_EQ(result.dropped, c.expected);
        EXPECT_EQ(store.count(RecordGroup::Beacon), c.beacons);

        // Whatever the pieces the bytes come in: the framer of a file and of a live stream alike.
        RecordStore byteByByte;
        testing::RecordingListener ignored;
        KissFramer framer(byteByByte, ignored);
        // Fed one byte at a time, the framer must count the same drops as the file reader, so no
        // count depends on where the input is split.
        for (const std::uint8_t b : c.bytes) framer.feed({&b, 1});
        // finish settles a frame still open at the end, as the over-long case that ends the input
        // needs.
        framer.finish();
        EXPECT_EQ(framer.dropped(), c.expected);

        // A live stream has no end of input: a FEND closes what is open.
        RecordStore live;
        LiveStream stream(live, ignored);
        // A FEND is appended because a live stream never ends; with it, a frame left open at the
        // end is closed and counted the same way.
        const Bytes closed = cat({c.bytes, {0xC0}});
        // Three-byte pieces split frames and escapes across feeds, and every feed carries the same
        // fixed time.
        for (std::size_t at = 0; at < closed.size(); at += 3) {
            stream.feed(std::span(closed).subspan(at, std::min<std::size_t>(3, closed.size() - at)),
                        1488622500);
        }
        EXPECT_EQ(stream.dropped(), c.expected);
    }
}

TEST_F(DroppedInputTest, LogAndFrameFileLinesThatCannotBeReadAreCounted) {
    testing::PassOptions options;
    options.frames = 20;
    const std::string log = testing::syntheticServerLog(options);
    const std::string beacon =
        testing::serverLogLine("2017-03-04 10:15:00", testing::beaconWithCharge(50));
    testing::FrameHeader otherStation;
    otherStation.source = "DL0ABC";
    const std::string foreign = testing::serverLogLine(
        "2017-03-04 10:15:01", testing::packetFrame(RecordGroup::Beacon, {}, otherStation));
    // A frame-file line is the timestamp, a bar, then everything in the log line after its first
    // 20 characters.
    const std::string frameLine = "2017-03-04 10:15:00|" + beacon.substr(20);
    // Another station's frame is neither stored nor counted. A heading, a note, a cut header or a
    // time with milliseconds each count one line. Broken digits after a good header count nothing.
    // In a frame file, a byte order mark, trailing blanks and blank lines are accepted. A bad
    // digit, an odd digit count, a missing time, an over-long line and the trailing "last words"
    // each count one line.
    const struct {
        const char* name;
        InputFormat format;
        std::string text;
        DroppedInput expected;
        std::size_t beacons;
    } cases[] = {
        {"a whole log", InputFormat::ServerLog, log, {}, 8},
        {"a log with bare LF line ends",
         InputFormat::ServerLog,
         testing::syntheticServerLog(options, "\n"),
         {},
         8},
        {"empty log", InputFormat::ServerLog, "", {}, 0},
        {"blank lines",
         InputFormat::ServerLog,
         "\r\n" + beacon + "\r\n\r\n" + beacon + "\r\n",
         {},
         2},
        {"another station's frame",
         InputFormat::ServerLog,
         foreign + "\r\n" + beacon + "\r\n",
         {},
         1},
        {"a heading and a note", InputFormat::ServerLog,
         "# station log\r\n" + beacon + "\r\nnote\r\n", lines(2), 1},
        {"a line cut in its header", InputFormat::ServerLog, beacon.substr(0, 40) + "\r\n" + beacon,
         lines(1), 1},
        {"a time with milliseconds", InputFormat::ServerLog,
         "2017-03-04 10:15:00.123" + beacon.substr(19) + "\r\n" + beacon, lines(1), 1},
        // The satellite's line is read as far as it goes, broken digits and all.
        {"broken digits after the header",
         InputFormat::ServerLog,
         beacon.substr(0, 60) + "zz" + beacon.substr(62),
         {},
         1},
        {"a frame file",
         InputFormat::Frames,
         "\xEF\xBB\xBF" + frameLine + " \r\n\r\n" + frameLine + "\n",
         {},
         2},
        {"a bad digit", InputFormat::Frames,
         frameLine.substr(0, 30) + "G" + frameLine.substr(31) + "\n" + frameLine, lines(1), 1},
        {"an odd number of digits", InputFormat::Frames, frameLine + "0\n" + frameLine + "\n",
         lines(1), 1},
        {"no time", InputFormat::Frames, frameLine.substr(20) + "\n" + frameLine, lines(1), 1},
        {"a line longer than any frame", InputFormat::Frames,
         frameLine + std::string(20000, '0') + "\n" + frameLine + "\nlast words", lines(2), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordStore store;
        const ReadResult result = read(c.format, bytesOf(c.text), store);
        EXPECT_TRUE(result.opened);
        EXPECT_EQ(result.dropped, c.expected);
        EXPECT_EQ(store.count(RecordGroup::Beacon), c.beacons);
    }
}

TEST(DroppedText, NamesTheKindsThatOccurredInOrder) {
    const struct {
        DroppedInput dropped;
        std::string text;
    } cases[] = {
        {{}, ""},
        {noise(1), "dropped 1 byte before the first frame"},
        {escapes(2), "dropped 2 bad escapes"},
        {lines(1), "dropped 1 unreadable line"},
        {{.noiseBytes = 12, .badEscapes = 1, .overlongBytes = 300, .unreadableLines = 2},
         "dropped 12 bytes before the first frame, 1 bad escape, 300 bytes past the 512th byte of "
         "a "
         "frame, 2 unreadable lines"},
        {{.badEscapes = 1, .overlongBytes = 1},
         "dropped 1 bad escape, 1 byte past the 512th byte of a frame"},
    };
    for (const auto& c : cases) {
        // Kinds appear in a fixed order: noise, escapes, over-long bytes, then lines, each
        // singular or plural as its count requires. any() is true exactly when the text is not
        // empty.
        EXPECT_EQ(droppedText(c.dropped), c.text);
        EXPECT_EQ(c.dropped.any(), !c.text.empty());
    }
}

}  // namespace
}  // namespace tarvik
