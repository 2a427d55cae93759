#include "record_store.h"

#include <algorithm>
#include <cstring>

#include "channel_catalogue.h"
#include "field_reader.h"

namespace tarvik {
namespace {

// Fixed-size blocks: growing never moves what is already stored, and a large
// list never needs one huge contiguous allocation.
template <typename T, std::size_t kPerChunk>
class ChunkedArray {
public:
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return chunks_[i / kPerChunk][i % kPerChunk]; }
    const T& operator[](std::size_t i) const { return chunks_[i / kPerChunk][i % kPerChunk]; }
    // Appends `count` value-initialised elements, all within one chunk; returns the first.
    T* grow(std::size_t count) {
        if (count > kPerChunk) return nullptr;
        std::size_t offset = size_ % kPerChunk;
        if (size_ == 0 || offset == 0 || offset + count > kPerChunk) {
            if (size_ != 0 && offset != 0) size_ += kPerChunk - offset;  // leave the rest unused
            chunks_.push_back(std::make_unique<T[]>(kPerChunk));
            offset = 0;
        }
        T* first = &chunks_.back()[offset];
        size_ += count;
        return first;
    }
    void clear() {
        chunks_.clear();
        size_ = 0;
    }
    std::size_t bytes() const {
        return chunks_.size() * (kPerChunk * sizeof(T) + sizeof(std::unique_ptr<T[]>));
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

struct RecordStore::List {
    explicit List(RecordGroup g)
        : group(g),
          first(ChannelCatalogue::channelsOf(g).first),
          width(static_cast<std::size_t>(ChannelCatalogue::channelsOf(g).last -
                                         ChannelCatalogue::channelsOf(g).first + 1)) {}

    static constexpr std::size_t kRecordsPerChunk = 1024;

    // Channel `i` of the group in the record at 0-based index r.
    double& value(std::size_t r, std::size_t i) {
        return valueChunks[r / kRecordsPerChunk][(r % kRecordsPerChunk) * width + i];
    }
    double value(std::size_t r, std::size_t i) const {
        return valueChunks[r / kRecordsPerChunk][(r % kRecordsPerChunk) * width + i];
    }

    struct Entry {
        std::uint64_t dumpOffset;   // first byte in `bytes`
        std::uint32_t timestamp;    // index into `timestamps`
        std::uint16_t dumpLength;   // information field bytes (at most 495)
    };

    RecordGroup group;
    int first;          // first channel of the group
    std::size_t width;  // channels of the group
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<double[]>> valueChunks;  // kRecordsPerChunk records each
    ChunkedArray<std::uint8_t, 1 << 20> bytes;  // information fields, back to back
    std::vector<std::string> timestamps;      // consecutive records share their text

    void clear() {
        entries.clear();
        entries.shrink_to_fit();
        valueChunks.clear();
        bytes.clear();
        timestamps.clear();
        timestamps.shrink_to_fit();
    }
};

RecordStore::RecordStore() {
    for (RecordGroup g : kAllGroups) lists_[static_cast<int>(g)] = std::make_unique<List>(g);
}
RecordStore::~RecordStore() = default;

RecordStore::List& RecordStore::list(RecordGroup group) { return *lists_[static_cast<int>(group)]; }
const RecordStore::List& RecordStore::list(RecordGroup group) const {
    return *lists_[static_cast<int>(group)];
}

void RecordStore::clear() {
    for (auto& l : lists_) l->clear();
}

std::size_t RecordStore::count(RecordGroup group) const { return list(group).entries.size(); }

TelemetryRecord RecordStore::recordAt(RecordGroup group, std::size_t n) const {
    TelemetryRecord record;
    const List& l = list(group);
    if (n < 1 || n > l.entries.size()) return record;
    record.timestamp = timestampAt(group, n);
    appendHexDumpAt(record.hexDump, group, n);
    for (std::size_t i = 0; i < l.width; ++i) {
        record.values[static_cast<std::size_t>(l.first) + i] = l.value(n - 1, i);
    }
    return record;
}

double RecordStore::valueAt(RecordGroup group, std::size_t n, int channel) const {
    const List& l = list(group);
    if (n < 1 || n > l.entries.size()) return 0;
    const int i = channel - l.first;
    if (i < 0 || static_cast<std::size_t>(i) >= l.width) return 0;
    return l.value(n - 1, static_cast<std::size_t>(i));
}

const std::string& RecordStore::timestampAt(RecordGroup group, std::size_t n) const {
    const List& l = list(group);
    if (n < 1 || n > l.entries.size()) return emptyText();
    return l.timestamps[l.entries[n - 1].timestamp];
}

void RecordStore::appendHexDumpAt(std::string& out, RecordGroup group, std::size_t n) const {
    const List& l = list(group);
    if (n < 1 || n > l.entries.size()) return;
    const List::Entry& e = l.entries[n - 1];
    if (e.dumpLength == 0) return;
    appendHexDump(out, &l.bytes[e.dumpOffset], e.dumpLength);
}

std::string RecordStore::hexDumpAt(RecordGroup group, std::size_t n) const {
    std::string text;
    appendHexDumpAt(text, group, n);
    return text;
}

std::size_t RecordStore::appendRecord(RecordGroup group, std::span<const std::uint8_t> infoField) {
    List& l = list(group);
    // An information field never exceeds the 495 positions 18..512 of a frame.
    const std::size_t length = std::min<std::size_t>(infoField.size(), FrameBuffer::kSize);
    List::Entry e{0, 0, static_cast<std::uint16_t>(length)};
    if (length > 0) {
        std::uint8_t* dst = l.bytes.grow(length);
        std::memcpy(dst, infoField.data(), length);
        e.dumpOffset = l.bytes.size() - length;
    }
    if (l.timestamps.empty() || l.timestamps.back() != currentTimestamp_) {
        l.timestamps.push_back(currentTimestamp_);
    }
    e.timestamp = static_cast<std::uint32_t>(l.timestamps.size() - 1);
    if (l.entries.size() % List::kRecordsPerChunk == 0) {
        l.valueChunks.push_back(std::make_unique_for_overwrite<double[]>(List::kRecordsPerChunk * l.width));
    }
    // A fresh record reads all zeros.
    std::fill_n(&l.value(l.entries.size(), 0), l.width, 0.0);
    l.entries.push_back(e);
    return l.entries.size();
}

void RecordStore::setValues(RecordGroup group, std::size_t n, const ChannelValues& values) {
    List& l = list(group);
    if (n < 1 || n > l.entries.size()) return;
    for (std::size_t i = 0; i < l.width; ++i) {
        l.value(n - 1, i) = values[static_cast<std::size_t>(l.first) + i];
    }
}

void RecordStore::appendBulletin(std::string_view text) {
    bulletins_.append(text);
    bulletins_.append("\r\n");
}

std::size_t RecordStore::memoryBytes() const {
    std::size_t total = sizeof(*this);
    for (const auto& l : lists_) {
        total += sizeof(List) + l->entries.capacity() * sizeof(List::Entry) + l->valueChunks.size() * List::kRecordsPerChunk * l->width * sizeof(double) +
                 l->bytes.bytes();
        for (const std::string& t : l->timestamps) {
            total += sizeof(std::string) + (t.size() > 15 ? t.capacity() + 1 : 0);
        }
    }
    return total;
}

}  // namespace tarvik
