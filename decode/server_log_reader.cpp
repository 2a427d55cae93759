#include "server_log_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "channel_catalogue.h"
#include "field_reader.h"

namespace tarvik {
namespace {

constexpr std::string_view kSatelliteHeader = "A2B060A8A4AC60A2A660A8A4ACE103";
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

// One line as read: its first kKeptLine bytes and its full length.
void decodeLine(std::string_view kept, std::size_t length, RecordStore& store,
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
    if (frameText.substr(0, kSatelliteHeader.size()) != kSatelliteHeader) return;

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

    const int typeA = frame.at(21);
    const int typeB = frame.at(22);
    const bool becomes = typeA == 100 || (typeA == 4 && typeB == 103) || (typeA == 102 && typeB == 102);
    listener.satelliteFrame({bytes.data(), count}, store.currentTimestamp(), becomes);
    if (typeA == 100) {
        // A log's beacon is known by its first type byte alone. Log records show no hex dump.
        store.appendRecord(RecordGroup::Beacon, frame, FrameSource::ServerLog, 0);
        listener.beaconCountChanged(store.count(RecordGroup::Beacon));
        listener.yieldToEvents();
    } else if (typeA == 4 && typeB == 103) {
        // The text runs to the frame's last full byte, as a capture's bulletin does.
        store.appendBulletin(
            charText(frame, 32, static_cast<long long>(frameLength / 2) + 1));
    } else if (typeA == 102 && typeB == 102) {
        store.appendRecord(RecordGroup::Adcs, frame, FrameSource::ServerLog, 0);
    }
    // MEM frames and every other kind add nothing from a log.
}

// Splits a byte stream into lines ending in CR LF or a lone CR; a LF without a
// CR before it belongs to its line. The test for the end of the input comes
// after each line, so an empty input still gives one empty line.
class LineSplitter {
public:
    LineSplitter(RecordStore& store, ReadListener& listener) : store_(store), listener_(listener) {}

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
            const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
            const char* stop = cr ? static_cast<const char*>(cr) : end;
            keep(p, static_cast<std::size_t>(stop - p));
            p = stop;
            if (cr) {
                ++p;
                pendingLine_ = true;  // emitted once we know whether more input follows
                skipLf_ = true;
            }
        }
    }

    void finish() {
        // The last line: a completed one, or the text after the last line end,
        // or the one empty line of an empty input.
        if (pendingLine_ || length_ > 0 || !emittedAny_) emit();
    }

private:
    void keep(const char* p, std::size_t size) {
        if (line_.size() < kKeptLine) line_.append(p, std::min(size, kKeptLine - line_.size()));
        length_ += size;
    }
    void emit() {
        decodeLine(line_, length_, store_, listener_);
        line_.clear();
        length_ = 0;
        pendingLine_ = false;
        emittedAny_ = true;
    }

    RecordStore& store_;
    ReadListener& listener_;
    std::string line_;
    std::size_t length_ = 0;
    bool pendingLine_ = false;
    bool skipLf_ = false;
    bool emittedAny_ = false;
};

std::filesystem::path temporaryBeside(const std::filesystem::path& path) {
    std::error_code ec;
    for (int i = 0;; ++i) {
        std::filesystem::path candidate = path;
        candidate += ".repair" + std::to_string(i) + ".tmp";
        if (!std::filesystem::exists(candidate, ec) || i > 1000) return candidate;
    }
}

}  // namespace

void decodeServerLogLine(std::string_view line, RecordStore& store, ReadListener& listener) {
    decodeLine(line.substr(0, kKeptLine), line.size(), store, listener);
}

bool repairLineEnds(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    bool hasCrLf = false;
    bool hasLf = false;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::vector<char> chunk(kChunk);
        bool previousCr = false;
        while (!hasCrLf) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got == 0) break;
            for (std::size_t i = 0; i < got; ++i) {
                if (chunk[i] == '\n') {
                    hasLf = true;
                    if (previousCr) {
                        hasCrLf = true;
                        break;
                    }
                }
                previousCr = chunk[i] == '\r';
            }
        }
        if (in.bad()) return false;
    }
    // Nothing to convert: the file stays exactly as it is.
    if (hasCrLf || !hasLf) return true;

    const std::filesystem::path temporary = temporaryBeside(path);
    bool written = false;
    {
        std::ifstream in(path, std::ios::binary);
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (in && out) {
            std::vector<char> chunk(kChunk);
            std::string converted;
            while (in) {
                in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                const auto got = static_cast<std::size_t>(in.gcount());
                if (got == 0) break;
                converted.clear();
                for (std::size_t i = 0; i < got; ++i) {
                    if (chunk[i] == '\n') converted.push_back('\r');
                    converted.push_back(chunk[i]);
                }
                out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
            }
            out.flush();
            written = !in.bad() && static_cast<bool>(out);
        }
    }
    if (written) {
        const auto perms = std::filesystem::status(path, ec).permissions();
        if (!ec) std::filesystem::permissions(temporary, perms, ec);
        ec.clear();
        std::filesystem::rename(temporary, path, ec);
        written = !ec;
    }
    if (!written) std::filesystem::remove(temporary, ec);
    return written;
}

bool readServerLogFile(const std::filesystem::path& path, RecordStore& store,
                       ReadListener& listener) {
    if (!repairLineEnds(path)) return false;
    listener.busyChanged(true);
    LineSplitter lines(store, listener);
    // A file that cannot be opened (it vanished since the repair) reads as an empty one.
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::vector<char> chunk(kChunk);
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got == 0) break;
            lines.feed(chunk.data(), got);
        }
    }
    lines.finish();
    listener.busyChanged(false);
    return true;
}

}  // namespace tarvik
