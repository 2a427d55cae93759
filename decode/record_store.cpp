#include "record_store.h"

#include <algorithm>
#include <cstring>

#include "channel_catalogue.h"
#include "field_reader.h"

namespace tarvik {
namespace {

constexpr int kInfoField = 18;

// Byte storage in fixed blocks: growing never moves what is already stored,
// and a large list never needs one huge contiguous allocation.
class ByteChunks {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    // Room for `count` (at most kChunk) bytes within one block; returns its offset.
    std::uint64_t reserve(std::size_t count) {
        std::size_t offset = size_ % kChunk;
        if (chunks_.empty() || offset + count > kChunk) {
            size_ = chunks_.size() * kChunk;
            chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kChunk));
            offset = 0;
        }
        const std::uint64_t at = size_;
        size_ += count;
        return at;
    }
    std::uint8_t* at(std::uint64_t offset) { return &chunks_[offset / kChunk][offset % kChunk]; }
    const std::uint8_t* at(std::uint64_t offset) const {
        return &chunks_[offset / kChunk][offset % kChunk];
    }
    void clear() {
        chunks_.clear();
        chunks_.shrink_to_fit();
        size_ = 0;
    }
    std::size_t bytes() const { return chunks_.capacity() * sizeof(chunks_[0]) + chunks_.size() * kChunk; }

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
    std::uint64_t size_ = 0;
};

const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

struct RecordStore::List {
    struct Entry {
        std::uint64_t offset;     // first kept byte (frame position 18) in `bytes`
        std::uint32_t timestamp;  // index into `timestamps`
        std::uint16_t kept;       // frame bytes kept from position 18 on
        std::uint16_t dump;       // of those, the bytes the hex dump shows
        FrameSource source;
    };

    std::vector<Entry> entries;
    ByteChunks bytes;
    std::vector<std::string> timestamps;  // consecutive records share their text

    const Entry* entry(std::size_t n) const {
        return n >= 1 && n <= entries.size() ? &entries[n - 1] : nullptr;
    }
    void frameOf(const Entry& e, FrameBuffer& frame) const {
        frame.setRun(kInfoField, bytes.at(e.offset), e.kept);
    }
    void clear() {
        entries.clear();
        entries.shrink_to_fit();
        bytes.clear();
        timestamps.clear();
        timestamps.shrink_to_fit();
    }
};

RecordStore::RecordStore() {
    for (auto& l : lists_) l = std::make_unique<List>();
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
    const List::Entry* e = l.entry(n);
    if (e == nullptr) return record;
    record.timestamp = l.timestamps[e->timestamp];
    appendHexDumpAt(record.hexDump, group, n);
    valuesAt(group, n, record.values);
    return record;
}

void RecordStore::valuesAt(RecordGroup group, std::size_t n, ChannelValues& values) const {
    values = {};
    const List& l = list(group);
    const List::Entry* e = l.entry(n);
    if (e == nullptr) return;
    FrameBuffer frame;
    l.frameOf(*e, frame);
    decodeChannels(group, frame, e->source, values);
}

double RecordStore::valueAt(RecordGroup group, std::size_t n, int channel) const {
    const List& l = list(group);
    const List::Entry* e = l.entry(n);
    if (e == nullptr || channel < 0 || channel >= kChannelCount ||
        ChannelCatalogue::groupOf(channel) != group) {
        return 0;
    }
    return decodeChannel(channel, {l.bytes.at(e->offset), e->kept}, e->source);
}

const std::string& RecordStore::timestampAt(RecordGroup group, std::size_t n) const {
    const List& l = list(group);
    const List::Entry* e = l.entry(n);
    return e == nullptr ? emptyText() : l.timestamps[e->timestamp];
}

void RecordStore::appendHexDumpAt(std::string& out, RecordGroup group, std::size_t n) const {
    const List& l = list(group);
    const List::Entry* e = l.entry(n);
    if (e == nullptr || e->dump == 0) return;
    appendHexDump(out, l.bytes.at(e->offset), e->dump);
}

std::string RecordStore::hexDumpAt(RecordGroup group, std::size_t n) const {
    std::string text;
    appendHexDumpAt(text, group, n);
    return text;
}

std::size_t RecordStore::appendRecord(RecordGroup group, const FrameBuffer& frame,
                                      FrameSource source, long long dumpLast) {
    List& l = list(group);
    // Positions beyond the highest one written read 0 and need not be kept.
    const int last = frame.used();
    const auto kept = static_cast<std::size_t>(std::max(0, last - kInfoField + 1));
    const long long shownLast = std::min<long long>(dumpLast, FrameBuffer::kSize);
    const auto dump = static_cast<std::size_t>(std::max<long long>(0, shownLast - kInfoField + 1));

    // The dump may cover positions past the last one written: keep those zeros too.
    const std::size_t stored = std::max(kept, dump);
    List::Entry e{l.bytes.reserve(stored), 0, static_cast<std::uint16_t>(stored),
                  static_cast<std::uint16_t>(dump), source};
    if (stored > 0) std::memcpy(l.bytes.at(e.offset), frame.data(kInfoField), stored);
    if (l.timestamps.empty() || l.timestamps.back() != currentTimestamp_) {
        l.timestamps.push_back(currentTimestamp_);
    }
    e.timestamp = static_cast<std::uint32_t>(l.timestamps.size() - 1);
    l.entries.push_back(e);
    return l.entries.size();
}

void RecordStore::appendBulletin(std::string_view text) {
    bulletins_.append(text);
    bulletins_.append("\r\n");
    ++bulletinCount_;
}

std::size_t RecordStore::memoryBytes() const {
    std::size_t total = sizeof(*this);
    for (const auto& l : lists_) {
        total += sizeof(List) + l->entries.capacity() * sizeof(List::Entry) + l->bytes.bytes() +
                 l->timestamps.capacity() * sizeof(std::string);
        for (const std::string& t : l->timestamps) {
            if (t.size() > 15) total += t.capacity() + 1;  // beyond the short-string buffer
        }
    }
    return total;
}

}  // namespace tarvik
