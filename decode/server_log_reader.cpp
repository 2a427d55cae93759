#include "server_log_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "channel_catalogue.h"
#include "field_reader.h"
#include "input_file.h"
#include "satellite_frames.h"

namespace tarvik {
namespace {

constexpr std::size_t kTimeLength = 19;
constexpr std::size_t kFrameTextStart = 20;  // 0-based: the frame text starts at character 21
constexpr std::size_t kChunk = 1 << 18;
// Beyond this a line's text is not kept (only counted): the frame needs its first
// 1042 characters, and the dump line of a pathological line need not be whole.
constexpr std::size_t kKeptLine = 1 << 20;

// Value of a hex digit, or -1.
constexpr std::array<std::int8_t, 256> kHexDigit = [] {
    std::array<std::int8_t, 256> t{};
    for (auto& d : t) d = -1;
    for (int c = 0; c < 10; ++c) t[static_cast<std::size_t>('0' + c)] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c) {
        t[static_cast<std::size_t>('A' + c)] = t[static_cast<std::size_t>('a' + c)] =
            static_cast<std::int8_t>(10 + c);
    }
    return t;
}();

std::uint8_t pairValue(std::string_view pair) {
    if (pair.size() == 2) {
        const int hi = kHexDigit[static_cast<unsigned char>(pair[0])];
        const int lo = kHexDigit[static_cast<unsigned char>(pair[1])];
        if (hi >= 0 && lo >= 0) return static_cast<std::uint8_t>(hi * 16 + lo);
    }
    // Anything else as the general parser reads it (blanks, prefixes, bad digits).
    return static_cast<std::uint8_t>(hexTextValue(pair));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One line as read: its first kKeptLine bytes and its full length. False when
// the line is thrown away: not empty, yet neither the satellite's nor of a
// log line's form.
bool decodeLine(std::string_view kept, std::size_t length, RecordStore& store,
                ReadListener& listener) {
    char stamp[kTimeLength + 4];
    const std::string_view time = kept.substr(0, kTimeLength);
    std::copy(time.begin(), time.end(), stamp);
    std::copy_n(" UTC", 4, stamp + time.size());
    store.setCurrentTimestamp({stamp, time.size() + 4});

    const std::string_view frameText =
        kept.size() > kFrameTextStart ? kept.substr(kFrameTextStart) : std::string_view{};
    const std::size_t frameLength = length > kFrameTextStart ? length - kFrameTextStart : 0;
    listener.dumpLineAppended(frameText);

    // Acceptance looks at the text alone, so other lines need no decoding at all.
    if (frameText.substr(0, kSatelliteHeaderText.size()) != kSatelliteHeaderText) {
        return length == 0 || isServerLogLine(kept);
    }

    // Pair k (characters 2k-1 and 2k) lands at position k + 1; past 512 nothing is stored.
    std::array<std::uint8_t, FrameBuffer::kSize> bytes;
    std::size_t count = 0;
    for (std::size_t k = 1; k + 1 <= static_cast<std::size_t>(FrameBuffer::kSize) && k < frameLength;
         ++k) {
        const std::size_t first = 2 * k - 2;
        if (first >= frameText.size()) break;
        bytes[count++] = pairValue(frameText.substr(first, 2));
    }
    FrameBuffer frame;
    frame.setRun(2, bytes.data(), count);

    // A log tells a beacon by its first type byte alone, and keeps no MEM frame.
    const PacketKind kind = logPacketKindOf(frame.at(kTypePositionA), frame.at(kTypePositionB));
    listener.satelliteFrame({bytes.data(), count}, store.currentTimestamp(),
                            kind != PacketKind::Other);
    if (kind == PacketKind::Bulletin) {
        // The text runs to the frame's last full byte, as a capture's bulletin does.
        store.appendBulletin(
            charText(frame, kBulletinTextPosition, static_cast<long long>(frameLength / 2) + 1));
    } else if (const std::optional<RecordGroup> group = recordGroupOf(kind)) {
        // Log records show no hex dump.
        store.appendRecord(*group, frame, FrameSource::ServerLog, 0);
        if (*group == RecordGroup::Beacon) {
            listener.beaconCountChanged(store.count(RecordGroup::Beacon));
            listener.yieldToEvents();
        }
    }
    return true;
}

// Splits a byte stream into lines ending in CR LF or a lone CR; a LF without a
// CR before it belongs to its line. A log without a single CR LF pair is read
// as if each LF had been CR LF (lfEndsLine): there every CR and every LF ends a
// line, since no CR is followed by a LF. The test for the end of the input
// comes after each line, so an empty input still gives one empty line.
class LineSplitter {
public:
    LineSplitter(RecordStore& store, ReadListener& listener, bool lfEndsLine)
        : store_(store), listener_(listener), lfEndsLine_(lfEndsLine) {}

    void feed(const char* p, std::size_t size) {
        const char* const end = p + size;
        while (p < end) {
            if (skipLf_) {
                skipLf_ = false;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
            }
            if (pendingLine_) emit();
            const char* stop = lineEnd(p, end);
            keep(p, static_cast<std::size_t>(stop - p));
            p = stop;
            if (p < end) {
                pendingLine_ = true;  // emitted once we know whether more input follows
                skipLf_ = *p == '\r';
                ++p;
            }
        }
    }

    void finish() {
        // The last line: a completed one, or the text after the last line end,
        // or the one empty line of an empty input.
        if (pendingLine_ || length_ > 0 || !emittedAny_) emit();
    }
    const DroppedInput& dropped() const { return dropped_; }

private:
    const char* lineEnd(const char* p, const char* end) const {
        if (!lfEndsLine_) {
            const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
            return cr ? static_cast<const char*>(cr) : end;
        }
        while (p < end && *p != '\r' && *p != '\n') ++p;
        return p;
    }
    void keep(const char* p, std::size_t size) {
        if (line_.size() < kKeptLine) line_.append(p, std::min(size, kKeptLine - line_.size()));
        length_ += size;
    }
    void emit() {
        if (!decodeLine(line_, length_, store_, listener_)) ++dropped_.unreadableLines;
        line_.clear();
        length_ = 0;
        pendingLine_ = false;
        emittedAny_ = true;
    }

    RecordStore& store_;
    ReadListener& listener_;
    const bool lfEndsLine_;
    std::string line_;
    std::size_t length_ = 0;
    bool pendingLine_ = false;
    bool skipLf_ = false;
    bool emittedAny_ = false;
    DroppedInput dropped_;
};

// First pass: whether the file holds a CR LF pair anywhere (it stops at the
// first), else whether it holds a LF at all.
enum class LineEnds { CrLfPair, BareLfs, NoLf };

LineEnds scanLineEnds(InputFile& file, std::vector<char>& chunk) {
    bool previousCr = false;
    bool anyLf = false;
    for (;;) {
        const std::size_t got = file.read(chunk.data(), chunk.size());
        if (got == 0) return anyLf ? LineEnds::BareLfs : LineEnds::NoLf;
        if (previousCr && chunk[0] == '\n') return LineEnds::CrLfPair;
        const char* p = chunk.data();
        const char* const end = p + got;
        while (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p))) {
            p = static_cast<const char*>(cr) + 1;
            if (p == end) break;
            if (*p == '\n') return LineEnds::CrLfPair;
        }
        anyLf = anyLf || std::memchr(chunk.data(), '\n', got) != nullptr;
        previousCr = chunk[got - 1] == '\r';
    }
}

}  // namespace

bool isServerLogLine(std::string_view line) {
    constexpr std::size_t kHeaderDigits = kSatelliteHeaderText.size();
    if (line.size() < kFrameTextStart + kHeaderDigits) return false;
    if (!isDigit(line[0]) || !isDigit(line[1])) return false;
    const std::string_view frame = line.substr(kFrameTextStart, kHeaderDigits);
    return std::all_of(frame.begin(), frame.end(),
                       [](char c) { return kHexDigit[static_cast<unsigned char>(c)] >= 0; });
}

bool decodeServerLogLine(std::string_view line, RecordStore& store, ReadListener& listener) {
    return decodeLine(line.substr(0, kKeptLine), line.size(), store, listener);
}

// Reading never alters an input: a log written with bare LF line ends is read
// as if each LF were CR LF, in memory, and the file stays as it is.
ReadResult readServerLogFile(const std::filesystem::path& path, RecordStore& store,
                             ReadListener& listener) {
    listener.busyChanged(true);
    ReadResult result;
    InputFile file(path);
    std::vector<char> chunk(kChunk);
    bool lfEndsLine = false;
    if (file.isOpen()) {
        // Without any LF the CR LF reading and the plain one are the same.
        lfEndsLine = scanLineEnds(file, chunk) == LineEnds::BareLfs;
        if (file.failed()) {
            result = failedRead(file.reason());
        } else if (!file.rewind()) {
            result = failedRead(systemReason(ESPIPE));
        }
    } else {
        result = failedRead(file.reason());
    }
    // A file that cannot be read is taken as an empty one: one empty line.
    LineSplitter lines(store, listener, lfEndsLine);
    if (result.opened) {
        while (const std::size_t got = file.read(chunk.data(), chunk.size())) lines.feed(chunk.data(), got);
        if (file.failed()) result = failedRead(file.reason());
    }
    lines.finish();
    result.dropped = lines.dropped();
    listener.busyChanged(false);
    return result;
}

}  // namespace tarvik
