#include "record_store.h"

#include <algorithm>
#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "channel_catalogue.h"
#include "field_reader.h"

namespace tarvik {
namespace {

constexpr int kInfoField = 18;

struct BlockFree {
#if defined(_WIN32)
    void operator()(std::uint8_t* block) const { _aligned_free(block); }
#else
    void operator()(std::uint8_t* block) const { std::free(block); }
#endif
};
using Block = std::unique_ptr<std::uint8_t[], BlockFree>;

// A block of `size` bytes (a multiple of 2 MiB). Fresh memory costs a page
// fault per page touched; blocks laid on huge-page bounds and marked for huge
// pages take one per 2 MiB, which makes filling a new store several times faster.
Block newBlock(std::size_t size) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
#if defined(_WIN32)
    void* memory = _aligned_malloc(size, kHugePage);
    if (memory == nullptr) throw std::bad_alloc();
#else
    void* memory = nullptr;
    if (posix_memalign(&memory, kHugePage, size) != 0) throw std::bad_alloc();
#endif
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: where huge pages are off, the block is used as it is.
    ::madvise(memory, size, MADV_HUGEPAGE);
#endif
    return Block(static_cast<std::uint8_t*>(memory));
}

// Byte storage in fixed blocks: growing never moves what is already stored,
// and a large list never needs one huge contiguous allocation.
class ByteChunks {
  public:
    static constexpr std::size_t kChunk = std::size_t{2} << 20;

    // Room for `count` (at most kChunk) bytes within one block; returns its offset.
    std::uint64_t reserve(std::size_t count) {
        std::size_t offset = size_ % kChunk;
        if (chunks_.empty() || offset + count > kChunk) {
            size_ = chunks_.size() * kChunk;
            chunks_.push_back(newBlock(kChunk));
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
    // Empty, keeping the first block for what comes next.
    void emptyKeepingFirst() {
        if (chunks_.size() > 1) chunks_.resize(1);
        size_ = 0;
    }
    // Takes over the blocks of `other` behind these (a partly used last block
    // stays as it is); returns the offset its bytes now start at.
    std::uint64_t append(ByteChunks& other) {
        const std::uint64_t base = chunks_.size() * kChunk;
        for (auto& chunk : other.chunks_) chunks_.push_back(std::move(chunk));
        size_ = base + other.size_;
        other.clear();
        return base;
    }
    std::size_t bytes() const {
        return chunks_.capacity() * sizeof(chunks_[0]) + chunks_.size() * kChunk;
    }
    // The offset the next byte would get: below kChunk, the bytes held.
    std::uint64_t size() const { return size_; }

  private:
    std::vector<Block> chunks_;
    std::uint64_t size_ = 0;
};

// A list of plain values in blocks of the same kind: appending never copies
// what is stored (a vector that doubles would, onto fresh memory each time).
template <typename T>
class BlockList {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    static constexpr std::size_t kBlockBytes = ByteChunks::kChunk;
    static constexpr std::size_t kPerBlock = kBlockBytes / sizeof(T);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](std::size_t i) const { return slots(i / kPerBlock)[i % kPerBlock]; }
    void push_back(const T& value) {
        if (size_ == blocks_.size() * kPerBlock) blocks_.push_back(newBlock(kBlockBytes));
        std::memcpy(&slots(size_ / kPerBlock)[size_ % kPerBlock], &value, sizeof(T));
        ++size_;
    }
    void clear() {
        blocks_.clear();
        blocks_.shrink_to_fit();
        size_ = 0;
    }
    // Empty, keeping the first block for what comes next.
    void emptyKeepingFirst() {
        if (blocks_.size() > 1) blocks_.resize(1);
        size_ = 0;
    }
    std::size_t bytes() const {
        return blocks_.capacity() * sizeof(blocks_[0]) + blocks_.size() * kBlockBytes;
    }

  private:
    T* slots(std::size_t block) const { return reinterpret_cast<T*>(blocks_[block].get()); }

    std::vector<Block> blocks_;
    std::size_t size_ = 0;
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

    BlockList<Entry> entries;
    ByteChunks bytes;
    std::vector<std::string> timestamps;  // consecutive records share their text
    // The store's timestamp version when the last timestamp was compared:
    // unchanged since, the text needs no comparing again.
    std::uint64_t timestampVersion = ~std::uint64_t{0};
    // The first timestamp text was the store's before anything set one.
    bool firstInherited = false;

    const Entry* entry(std::size_t n) const {
        return n >= 1 && n <= entries.size() ? &entries[n - 1] : nullptr;
    }
    void frameOf(const Entry& e, FrameBuffer& frame) const {
        frame.setRun(kInfoField, bytes.at(e.offset), e.kept);
    }
    void clear() {
        entries.clear();
        bytes.clear();
        timestamps.clear();
        timestamps.shrink_to_fit();
        firstInherited = false;
    }
    // Empty, with its first blocks kept: a store that takes one live batch
    // after another allocates no fresh memory for each.
    void emptyKeepingBlocks() {
        entries.emptyKeepingFirst();
        bytes.emptyKeepingFirst();
        timestamps.clear();
        firstInherited = false;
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

RecordStore::StoredFrame RecordStore::storedFrameAt(RecordGroup group, std::size_t n) const {
    const List& l = list(group);
    const List::Entry* e = l.entry(n);
    if (e == nullptr) return {};
    return {{l.bytes.at(e->offset), e->kept}, e->dump, e->source};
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
    if (stored > 0) copyBytes(l.bytes.at(e.offset), frame.data(kInfoField), stored);
    // A text the store had before anything set one is never shared with a
    // record stamped after: appendStore may still replace it.
    const bool onlyInherited =
        l.firstInherited && l.timestamps.size() == 1 && timestampVersion_ != 0;
    if (l.timestamps.empty() || onlyInherited ||
        (l.timestampVersion != timestampVersion_ && l.timestamps.back() != currentTimestamp_)) {
        if (l.timestamps.empty()) l.firstInherited = timestampVersion_ == 0;
        l.timestamps.push_back(currentTimestamp_);
    }
    l.timestampVersion = timestampVersion_;
    e.timestamp = static_cast<std::uint32_t>(l.timestamps.size() - 1);
    l.entries.push_back(e);
    return l.entries.size();
}

void RecordStore::appendStore(RecordStore& later) {
    for (int g = 0; g < 3; ++g) {
        List& l = *lists_[g];
        List& t = *later.lists_[g];
        if (t.entries.empty()) continue;
        if (t.firstInherited) t.timestamps.front() = currentTimestamp_;
        if (l.entries.empty()) {
            // Nothing to join onto: the later list is taken over whole, which
            // for a file read apart is most of the time.
            std::swap(lists_[g], later.lists_[g]);
            lists_[g]->firstInherited = false;
            lists_[g]->timestampVersion = ~std::uint64_t{0};
            later.lists_[g]->clear();
            continue;
        }
        // Consecutive records share a text across the seam too.
        const bool shareFirst =
            !l.timestamps.empty() && l.timestamps.back() == t.timestamps.front();
        const std::size_t textBase = l.timestamps.size() - (shareFirst ? 1 : 0);
        l.timestamps.insert(l.timestamps.end(),
                            std::make_move_iterator(t.timestamps.begin() + (shareFirst ? 1 : 0)),
                            std::make_move_iterator(t.timestamps.end()));
        // A few records (a live batch) are copied into this store's blocks:
        // taking over their mostly empty block would cost a whole block for
        // every batch. A file read apart gives full blocks, which are taken
        // over as they are.
        const bool copy = t.bytes.size() < ByteChunks::kChunk / 2;
        const std::uint64_t byteBase = copy ? 0 : l.bytes.append(t.bytes);
        for (std::size_t i = 0; i < t.entries.size(); ++i) {
            List::Entry e = t.entries[i];
            if (copy) {
                const std::uint64_t from = e.offset;
                e.offset = l.bytes.reserve(e.kept);
                if (e.kept > 0) copyBytes(l.bytes.at(e.offset), t.bytes.at(from), e.kept);
            } else {
                e.offset += byteBase;
            }
            e.timestamp = static_cast<std::uint32_t>(e.timestamp + textBase);
            l.entries.push_back(e);
        }
        // The next record compares its text with the last one again.
        l.timestampVersion = ~std::uint64_t{0};
        if (copy) {
            t.emptyKeepingBlocks();
        } else {
            t.clear();
        }
    }
    for (std::size_t i = 0; i < later.bulletinsBeforeTimestamp_; ++i) {
        later.bulletinTimestamps_[i] = currentTimestamp_;
    }
    const bool stillUnstamped = timestampVersion_ == 0 && later.timestampVersion_ == 0;
    if (later.timestampVersion_ != 0) setCurrentTimestamp(later.currentTimestamp_);
    bulletins_.append(later.bulletins_);
    bulletinCount_ += later.bulletinCount_;
    bulletinTimestamps_.insert(bulletinTimestamps_.end(),
                               std::make_move_iterator(later.bulletinTimestamps_.begin()),
                               std::make_move_iterator(later.bulletinTimestamps_.end()));
    later.bulletins_.clear();
    later.bulletinCount_ = 0;
    later.bulletinTimestamps_.clear();
    later.bulletinsBeforeTimestamp_ = 0;
    if (stillUnstamped) bulletinsBeforeTimestamp_ = bulletinTimestamps_.size();
}

void RecordStore::appendBulletin(std::string_view text) {
    bulletins_.append(text);
    bulletins_.append("\r\n");
    ++bulletinCount_;
    bulletinTimestamps_.push_back(currentTimestamp_);
    if (timestampVersion_ == 0) ++bulletinsBeforeTimestamp_;
}

std::size_t RecordStore::memoryBytes() const {
    std::size_t total = sizeof(*this);
    for (const auto& l : lists_) {
        total += sizeof(List) + l->entries.bytes() + l->bytes.bytes() +
                 l->timestamps.capacity() * sizeof(std::string);
        for (const std::string& t : l->timestamps) {
            if (t.size() > 15) total += t.capacity() + 1;  // beyond the short-string buffer
        }
    }
    return total;
}

}  // namespace tarvik
