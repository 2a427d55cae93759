#include "kiss_reader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <thread>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARVIK_WIDE_SCAN 1
#endif

#include "field_reader.h"
#include "frame_decoder.h"
#include "kiss_bytes.h"
#include "time_text.h"
#include "input_file.h"

namespace tarvik {
namespace {

// What follows the first ';' of a timestamp text, without blanks and line ends
// around it: "2017-03-04 10:15:00 UTC;QS1GS" names QS1GS.
std::string_view stationOfTimestamp(std::string_view text) {
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos) return {};
    std::string_view station = text.substr(semicolon + 1);
    while (!station.empty() && static_cast<unsigned char>(station.front()) <= ' ') {
        station.remove_prefix(1);
    }
    while (!station.empty() && static_cast<unsigned char>(station.back()) <= ' ') {
        station.remove_suffix(1);
    }
    return station;
}

// Bytes that need more than "store at the next position".
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> t{};
    t[kFend] = t[kFesc] = t[kTfend] = t[kTfesc] = true;
    return t;
}();

// First FEND or FESC at or after p: sixteen (or eight) bytes at a time, since
// runs of ordinary bytes make up nearly all of a capture.
const std::uint8_t* findFendOrFescNarrow(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
    const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
    const __m128i fesc = _mm_set1_epi8(static_cast<char>(kFesc));
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, fend), _mm_cmpeq_epi8(block, fesc)));
        if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
        p += 16;
    }
#endif
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t a = word ^ (kOnes * kFend);
        const std::uint64_t b = word ^ (kOnes * kFesc);
        if ((((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & kHighs) break;
        p += 8;
    }
    while (p < end && *p != kFend && *p != kFesc) ++p;
    return p;
}

#ifdef TARVIK_WIDE_SCAN
// The same 32 bytes at a time, on processors that have AVX2.
[[gnu::target("avx2")]] const std::uint8_t* findFendOrFescWide(const std::uint8_t* p,
                                                               const std::uint8_t* end) {
    const __m256i fend = _mm256_set1_epi8(static_cast<char>(kFend));
    const __m256i fesc = _mm256_set1_epi8(static_cast<char>(kFesc));
    while (end - p >= 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const auto hits = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(block, fend), _mm256_cmpeq_epi8(block, fesc))));
        if (hits != 0) return p + __builtin_ctz(hits);
        p += 32;
    }
    return findFendOrFescNarrow(p, end);
}
#endif

const std::uint8_t* findFendOrFesc(const std::uint8_t* p, const std::uint8_t* end) {
#ifdef TARVIK_WIDE_SCAN
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (wide) return findFendOrFescWide(p, end);
#endif
    return findFendOrFescNarrow(p, end);
}

}  // namespace

std::optional<std::string> binaryTimestampText(const FrameBuffer& frame, std::int64_t n) {
    constexpr int kFirst = 2;
    constexpr int kLength = 8;
    if (frame.at(1) != kTimestampCommand || n - kFirst != kLength) return std::nullopt;
    bool printable = true;
    std::uint64_t ms = 0;
    for (int p = kFirst; p < kFirst + kLength; ++p) {
        const std::uint8_t b = frame.at(p);
        printable = printable && b >= 0x20 && b <= 0x7E;
        ms = ms << 8 | b;
    }
    // Eight printable characters are a (short) text timestamp, not a binary one.
    if (printable) return std::nullopt;
    constexpr std::uint64_t kFrom = 631152000000ULL;   // 1990-01-01 00:00:00 UTC
    constexpr std::uint64_t kUntil = 4102444800000ULL;  // 2100-01-01 00:00:00 UTC
    if (ms < kFrom || ms >= kUntil) return std::nullopt;
    return utcTimestampText(static_cast<std::int64_t>(ms / 1000));
}

KissFramer::KissFramer(RecordStore& store, ReadListener& listener)
    : store_(store), listener_(listener) {}

// Framing follows the KISS protocol: bytes before the first FEND are skipped;
// a FEND closes the current frame and opens the next; back-to-back FENDs are
// padding, never an empty frame; every FEND ends a pending escape.
void KissFramer::feed(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p < end) {
        if (!inFrame_) {
            const void* fend = std::memchr(p, kFend, static_cast<std::size_t>(end - p));
            if (fend == nullptr) {
                skipping_ = true;
                dropped_.noiseBytes += static_cast<std::uint64_t>(end - p);
                return;
            }
            const auto* f = static_cast<const std::uint8_t*>(fend);
            if (f > p) skipping_ = true;
            dropped_.noiseBytes += static_cast<std::uint64_t>(f - p);
            p = f + 1;
            inFrame_ = true;
            if (skipping_) {
                skipping_ = false;
                listener_.yieldToEvents();
            }
            continue;
        }
        // A run of ordinary bytes goes to the buffer in one step.
        // Outside an escape TFEND and TFESC are data too.
        const std::uint8_t* q = p;
        if (escape_) {
            while (q < end && !kSpecial[*q]) ++q;
        } else {
            q = findFendOrFesc(p, end);
        }
        if (q > p) {
            if (afterFesc_) {
                ++dropped_.badEscapes;
                afterFesc_ = false;
            }
            frame_.setRun(n_ + 1, p, static_cast<std::size_t>(q - p));
            n_ += q - p;
            p = q;
            if (p == end) break;
        }
        const std::uint8_t b = *p++;
        if (afterFesc_ && b != kTfend && b != kTfesc) ++dropped_.badEscapes;
        afterFesc_ = b == kFesc;
        if (b == kFend) {
            escape_ = false;
            if (n_ == 0) continue;  // padding between frames
            ++n_;
            // The closing FEND lands at position n like data.
            frame_.set(static_cast<int>(n_ > FrameBuffer::kSize ? 0 : n_), b);
            completeFrame();
            continue;
        }
        ++n_;
        if (b == kFesc) {
            // The byte that completes the escape takes this position.
            escape_ = true;
        } else if (escape_) {
            --n_;
            frame_.set(static_cast<int>(n_ > FrameBuffer::kSize ? 0 : n_),
                       b == kTfend ? kFend : kFesc);
            escape_ = false;
        } else {
            // A TFEND or TFESC outside an escape is ordinary data.
            frame_.set(static_cast<int>(n_ > FrameBuffer::kSize ? 0 : n_), b);
        }
    }
}

void KissFramer::finish() {
    // A FESC that the input ends after completes no escape.
    if (afterFesc_) ++dropped_.badEscapes;
    afterFesc_ = false;
    if (inFrame_ && n_ > 0) {
        // The end of the input takes the closing FEND's place; that position stays 0.
        ++n_;
        completeFrame();
    } else if (skipping_) {
        skipping_ = false;
        listener_.yieldToEvents();
    }
    inFrame_ = false;
    escape_ = false;
}

void KissFramer::dropFrame() {
    frame_.clear();
    n_ = 0;
    escape_ = false;
    afterFesc_ = false;
}

void KissFramer::completeFrame() {
    // n is the closing FEND's position; the frame's bytes take 1 .. n - 1.
    if (n_ - 1 > FrameBuffer::kSize) {
        dropped_.overlongBytes += static_cast<std::uint64_t>(n_ - 1 - FrameBuffer::kSize);
    }
    if (frame_.at(1) == kTimestampCommand) {
        const std::string text = charText(frame_, 2, n_ - 1);
        const std::optional<std::string> binary = binaryTimestampText(frame_, n_);
        listener_.stationNamed(binary ? std::string_view{} : stationOfTimestamp(text));
        if (binary) {
            // SDR decoders stamp frames with a binary time: it is as good as a text one.
            store_.setCurrentTimestamp(*binary);
            listener_.timestampShown(*binary);
        } else if (text.find("UTC") == std::string::npos) {
            store_.setCurrentTimestamp({});
        } else {
            const std::string_view stamp = std::string_view(text).substr(0, text.find(';'));
            store_.setCurrentTimestamp(stamp);
            listener_.timestampShown(stamp);
        }
    }
    if (receptionTime_ && frame_.at(1) != kTimestampCommand) {
        // A live frame carries the time it was received, whatever the source stamped.
        store_.setCurrentTimestamp(*receptionTime_);
        listener_.timestampShown(*receptionTime_);
    }
    const FrameOutcome outcome = decodeKissFrame(frame_, n_, store_);
    if (outcome != FrameOutcome::Foreign) {
        const auto last = static_cast<int>(std::min<std::int64_t>(n_ - 1, FrameBuffer::kSize));
        listener_.satelliteFrame({frame_.data(2), static_cast<std::size_t>(std::max(last - 1, 0))},
                                 store_.currentTimestamp(), outcome == FrameOutcome::Kept);
    }
    frame_.clear();
    n_ = 0;
    listener_.yieldToEvents();
}

DroppedInput readKissBytes(std::span<const std::uint8_t> bytes, RecordStore& store,
                           ReadListener& listener) {
    KissFramer framer(store, listener);
    framer.feed(bytes);
    framer.finish();
    return framer.dropped();
}

namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 18;
// How far past a planned cut to look for a FEND before giving the cut up.
constexpr std::size_t kCutSearch = std::size_t{1} << 16;

// A later part's reader: keeps the timestamps it would have shown, to be told
// to the real listener once the part joins the store.
class PartListener : public ReadListener {
public:
    void timestampShown(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
};

// The last part ends with the file.
constexpr std::uint64_t kFileEnd = std::numeric_limits<std::uint64_t>::max();

struct Part {
    std::uint64_t begin = 0;
    std::uint64_t end = kFileEnd;  // the next part's begin
    std::uint64_t reached = 0;
    int error = 0;
    DroppedInput dropped;
    RecordStore store;
    PartListener listener;
};

// Where the file can be cut into `count` parts: just after a FEND, where the
// framer is always in the same state (a frame opened, nothing stored, no
// escape pending), so each part decodes alone exactly as it would in one pass.
std::vector<std::uint64_t> cutPoints(const InputFile& file, std::uint64_t size, unsigned count) {
    std::vector<std::uint64_t> cuts{0};
    std::vector<char> window(kCutSearch);
    for (unsigned k = 1; k < count; ++k) {
        const std::uint64_t planned = size / count * k;
        if (planned <= cuts.back()) continue;
        int error = 0;
        const std::size_t got = file.readAt(planned, window.data(), window.size(), error);
        const void* fend = std::memchr(window.data(), kFend, got);
        if (fend == nullptr) continue;
        cuts.push_back(planned + static_cast<std::uint64_t>(static_cast<const char*>(fend) -
                                                            window.data()) + 1);
    }
    return cuts;
}

// Decodes a part that starts right after a FEND into the part's own store.
// Frames the bytes from `begin` up to `end` (or the end of the file) and
// finishes; returns where the input stopped.
std::uint64_t frameRange(const InputFile& file, std::uint64_t begin, std::uint64_t end,
                         KissFramer& framer, int& error) {
    std::vector<char> block(kReadBlock);
    std::uint64_t at = begin;
    while (at < end) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
        const std::size_t got = file.readAt(at, block.data(), want, error);
        if (got == 0) break;
        framer.feed({reinterpret_cast<const std::uint8_t*>(block.data()), got});
        at += got;
    }
    framer.finish();
    return at;
}

void decodePart(const InputFile& file, Part& part) {
    KissFramer framer(part.store, part.listener);
    const std::uint8_t opening = kFend;
    framer.feed({&opening, 1});
    part.reached = frameRange(file, part.begin, part.end, framer, part.error);
    part.dropped = framer.dropped();
}

// The first part goes through the caller's store and listener as a one-pass
// read would; the later parts are decoded on threads meanwhile and joined in
// order. Parts after a short or failed one are dropped: a one-pass read would
// have stopped there too.
ReadResult readKissParts(const InputFile& file, const std::vector<std::uint64_t>& cuts,
                         RecordStore& store, ReadListener& listener) {
    std::vector<std::unique_ptr<Part>> parts;
    for (std::size_t k = 1; k < cuts.size(); ++k) {
        auto part = std::make_unique<Part>();
        part->begin = cuts[k];
        if (k + 1 < cuts.size()) part->end = cuts[k + 1];
        parts.push_back(std::move(part));
    }
    std::vector<std::future<void>> running;
    for (auto& part : parts) {
        auto work = [&file, p = part.get()] { decodePart(file, *p); };
        try {
            running.push_back(std::async(std::launch::async, work));
        } catch (const std::system_error&) {
            // No thread to be had: the part is decoded when its turn comes.
            running.push_back(std::async(std::launch::deferred, work));
        }
    }

    KissFramer framer(store, listener);
    int error = 0;
    bool whole = frameRange(file, 0, cuts[1], framer, error) == cuts[1] && error == 0;
    // A part starts just after a FEND: what each drops adds up to what one pass drops.
    DroppedInput dropped = framer.dropped();

    for (std::size_t k = 0; k < parts.size(); ++k) {
        // The window stays responsive while a slower part finishes: a chance
        // each millisecond, as frames would give it (a listener coalesces them).
        while (running[k].wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout) {
            listener.yieldToEvents();
        }
        running[k].get();
        Part& part = *parts[k];
        if (!whole) continue;
        store.appendStore(part.store);
        dropped += part.dropped;
        for (const std::string& text : part.listener.shown) listener.timestampShown(text);
        listener.yieldToEvents();
        error = part.error;
        // (Nothing follows the last part.)
        whole = error == 0 && part.reached == part.end;
    }
    ReadResult result;
    if (error != 0) result = failedRead(systemReason(error));
    result.dropped = dropped;
    return result;
}

}  // namespace

ReadResult readKissFileInParts(const std::filesystem::path& path, RecordStore& store,
                               ReadListener& listener, unsigned parts, std::uint64_t minPartBytes) {
    listener.busyChanged(true);
    ReadResult result;
    InputFile file(path);
    const std::optional<std::uint64_t> size = file.isOpen() ? file.regularSize() : std::nullopt;
    if (size && minPartBytes > 0) {
        parts = static_cast<unsigned>(std::min<std::uint64_t>(parts, *size / minPartBytes));
    }
    const std::vector<std::uint64_t> cuts =
        size && parts > 1 && !listener.watchesFrames() ? cutPoints(file, *size, parts)
                                                       : std::vector<std::uint64_t>{0};
    if (cuts.size() > 1) {
        result = readKissParts(file, cuts, store, listener);
    } else if (file.isOpen()) {
        KissFramer framer(store, listener);
        std::vector<char> chunk(kReadBlock);
        // A read error ends the file as its end would; what was read stays decoded.
        while (const std::size_t got = file.read(chunk.data(), chunk.size())) {
            framer.feed({reinterpret_cast<const std::uint8_t*>(chunk.data()), got});
        }
        framer.finish();
        if (file.failed()) result = failedRead(file.reason());
        result.dropped = framer.dropped();
    } else {
        result = failedRead(file.reason());
    }
    listener.busyChanged(false);
    return result;
}

ReadResult readKissFile(const std::filesystem::path& path, RecordStore& store,
                        ReadListener& listener) {
    // Parts smaller than this are not worth a thread of their own.
    constexpr std::uint64_t kMinPartBytes = std::uint64_t{4} << 20;
    constexpr unsigned kMostParts = 8;
    const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
    return readKissFileInParts(path, store, listener, std::min(threads, kMostParts), kMinPartBytes);
}

}  // namespace tarvik
