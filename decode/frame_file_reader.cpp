/*
 * Reads frame files line by line into the store. readFrameFile splits the file on LF, and
 * decodeFrameLine checks each line's time and hex digits, lays the bytes out in a FrameBuffer as a
 * KISS data frame, sets the store's timestamp and passes the frame to decodeKissFrame. Once the
 * file is open, the listener hears busy on and off around the read, and after each line it gets a
 * chance to handle events.
 */
#include "frame_file_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "field_reader.h"
#include "frame_decoder.h"
#include "input_file.h"
#include "kiss_bytes.h"
#include "time_text.h"

namespace tarvik {
namespace {

constexpr std::size_t kTimeLength = 19;  // "YYYY-MM-DD hh:mm:ss"

}  // namespace

std::string_view withoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line;
}

bool decodeFrameLine(std::string_view line, RecordStore& store, ReadListener& listener) {
    line = withoutTrailingBlanks(line);
    // The time fills characters 0..18 and '|' must be character 19, so a line needs at least 20
    // characters.
    if (line.size() < kTimeLength + 1 || line[kTimeLength] != '|') return false;
    const std::string_view time = line.substr(0, kTimeLength);
    const std::string_view hex = line.substr(kTimeLength + 1);
    if (!hasTimeShape(time, "dddd-dd-dd dd:dd:dd") || hex.empty() || hex.size() % 2 != 0) return false;

    // Laid out as a KISS data frame: command byte 0 at position 1, the frame from
    // position 2, the closing FEND after it, so every value reads as from a capture.
    FrameBuffer frame;
    const std::size_t length = hex.size() / 2;
    std::array<std::uint8_t, FrameBuffer::kSize> bytes{};
    for (std::size_t i = 0; i < length; ++i) {
        const int hi = hexDigitValue(hex[2 * i]);
        const int lo = hexDigitValue(hex[2 * i + 1]);
        // One non-hex character anywhere rejects the whole line, even one past the bytes that fit
        // the buffer.
        if (hi < 0 || lo < 0) return false;
        if (i < bytes.size()) bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    // Positions 2..512 hold only 511 bytes, so a 600-byte frame keeps its first 511.
    const std::size_t stored = std::min(length, bytes.size() - 1);
    frame.setRun(2, bytes.data(), stored);
    // n is the closing FEND's position: 10 bytes fill positions 2..11, so n is 12. Past 512 the
    // FEND goes to position 0, which set ignores.
    const auto n = static_cast<std::int64_t>(length) + 2;
    frame.set(static_cast<int>(n > FrameBuffer::kSize ? 0 : n), kFend);

    const std::string stamp = std::string(time) + " UTC";
    store.setCurrentTimestamp(stamp);
    listener.timestampShown(stamp);
    const FrameOutcome outcome = decodeKissFrame(frame, n, store);
    // Frames that are not the satellite's never reach the listener.
    if (outcome != FrameOutcome::Foreign) {
        listener.satelliteFrame({bytes.data(), stored}, stamp, outcome == FrameOutcome::Kept);
    }
    listener.yieldToEvents();
    return true;
}

ReadResult readFrameFile(const std::filesystem::path& path, RecordStore& store,
                         ReadListener& listener) {
    InputFile file(path);
    if (!file.isOpen()) return failedRead(file.reason());
    listener.busyChanged(true);
    std::vector<char> chunk(1 << 18);
    std::string line;
    // A line longer than any frame line is only skipped; its text need not be kept whole.
    constexpr std::size_t kLongest = kUtf8ByteOrderMark.size() + kTimeLength + 1 + 2 * 4096 + 2;
    bool tooLong = false;
    bool first = true;
    DroppedInput dropped;
    const auto endLine = [&] {
        std::string_view text = line;
        // The byte-order mark is removed only from the first line.
        if (first && text.starts_with(kUtf8ByteOrderMark)) {
            text.remove_prefix(kUtf8ByteOrderMark.size());
        }
        first = false;
        // Blank lines are no loss.
        const bool read = !tooLong && decodeFrameLine(text, store, listener);
        if (!read && !withoutTrailingBlanks(text).empty()) ++dropped.unreadableLines;
        line.clear();
        tooLong = false;
    };
    for (std::size_t got; (got = file.read(chunk.data(), chunk.size())) > 0;) {
        for (std::size_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\n') {
                endLine();
            } else if (line.size() < kLongest) {
                line.push_back(c);
            } else {
                tooLong = true;
            }
        }
    }
    // A last line without a closing LF is still decoded.
    if (!line.empty()) endLine();
    listener.busyChanged(false);
    ReadResult result;
    // After a read error the lines already read stay in the store, and the result still carries
    // the dropped count.
    if (file.failed()) result = failedRead(file.reason());
    result.dropped = dropped;
    return result;
}

}  // namespace tarvik
