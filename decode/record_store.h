// Everything decoded during a run: one record list per group, the running
// bulletins text and the current timestamp every new record is stamped with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame_buffer.h"
#include "record_types.h"

namespace tarvik {

// One decoded frame as handed out to callers. The store keeps it more compactly
// (see RecordStore) and builds this on request.
struct TelemetryRecord {
    std::string hexDump;     // "0A FF ... " of the information field; empty for server-log records
    std::string timestamp;   // the current timestamp when the record was appended
    ChannelValues values{};  // only the channels of the record's own group are non-zero
};

// Positions are 1-based. The lists grow without a cap, and a position that
// count() claims can always be read back.
//
// Per record the store keeps the frame's bytes from position 18 (the
// information field) on, the reader it came from, and an index into a table of
// timestamp texts shared by consecutive records. Channel values are decoded
// from those bytes with decodeChannels when asked, and the hex dump is built
// from them when asked, so a record costs little more than its frame. The
// bytes lie in fixed chunks: appending never moves earlier records.
class RecordStore {
  public:
    RecordStore();
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Empties the three lists; the current timestamp and the bulletins stay.
    void clear();

    std::size_t count(RecordGroup group) const;
    // The record at position n, or an all-zero record with empty texts outside 1..count.
    TelemetryRecord recordAt(RecordGroup group, std::size_t n) const;
    // Cheap accessors for views that walk a whole list; same rules as recordAt.
    double valueAt(RecordGroup group, std::size_t n, int channel) const;
    // All 105 values of record n at once (all zero outside 1..count).
    void valuesAt(RecordGroup group, std::size_t n, ChannelValues& values) const;
    const std::string& timestampAt(RecordGroup group, std::size_t n) const;
    // The frame bytes kept for record n, from position 18 on (positions past
    // them read 0), of which the first `dump` make its hex dump; nothing
    // outside 1..count. For writers that format many records from the bytes.
    struct StoredFrame {
        std::span<const std::uint8_t> fromPosition18;
        std::size_t dump = 0;
        FrameSource source = FrameSource::Kiss;
    };
    StoredFrame storedFrameAt(RecordGroup group, std::size_t n) const;
    std::string hexDumpAt(RecordGroup group, std::size_t n) const;
    void appendHexDumpAt(std::string& out, RecordGroup group, std::size_t n) const;

    // Appends the record of a frame of the group, stamped with the current
    // timestamp; returns its position. Its values are those decodeChannels gives
    // for the frame and `source`; its hex dump covers positions 18..dumpLast
    // (empty when dumpLast < 18).
    std::size_t appendRecord(RecordGroup group, const FrameBuffer& frame, FrameSource source,
                             long long dumpLast);

    const std::string& currentTimestamp() const { return currentTimestamp_; }
    void setCurrentTimestamp(std::string_view text) {
        currentTimestamp_.assign(text);
        ++timestampVersion_;
    }

    const std::string& bulletins() const { return bulletins_; }
    // The bulletins text, then `text`, then CR LF.
    void appendBulletin(std::string_view text);
    // Replaces the whole bulletins text (the window's bulletin view is editable).
    void setBulletins(std::string text) { bulletins_ = std::move(text); }
    // How many bulletins appendBulletin has added since construction. Neither
    // clear() nor setBulletins() resets it, so the difference taken around a
    // file is that file's count even when the user edits the text meanwhile.
    std::size_t bulletinCount() const { return bulletinCount_; }
    // The current timestamp at each bulletin appendBulletin added, in order
    // (kept, like the count, when the text is edited).
    const std::vector<std::string>& bulletinTimestamps() const { return bulletinTimestamps_; }

    // Moves the records of `later`, a store that read what follows this one's
    // input, behind this store's, as if one store had read both: records
    // `later` made before its first timestamp take this store's current
    // timestamp, its bulletins follow these, and its current timestamp (if it
    // set one) becomes this store's. `later` is left empty.
    void appendStore(RecordStore& later);

    // Bytes held for the records (values, frame bytes, timestamps, bookkeeping).
    std::size_t memoryBytes() const;

  private:
    struct List;
    List& list(RecordGroup group);
    const List& list(RecordGroup group) const;

    std::unique_ptr<List> lists_[3];
    std::string currentTimestamp_;
    std::uint64_t timestampVersion_ = 0;  // counts setCurrentTimestamp calls
    std::string bulletins_;
    std::size_t bulletinCount_ = 0;
    std::vector<std::string> bulletinTimestamps_;
    // Bulletins added before the first setCurrentTimestamp: appendStore gives
    // them the earlier store's current timestamp, as it does records.
    std::size_t bulletinsBeforeTimestamp_ = 0;
};

}  // namespace tarvik
