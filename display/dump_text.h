// The dump's lines, made one at a time when asked for: a list of a million
// records is never turned into one text. The dump holds the records of one
// list as a channel selection found them (per record its timestamp, a blank
// and its hex dump) followed by the frame texts a server log adds while it is
// read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "record_store.h"

namespace tarvik {

class DumpLines {
public:
    // What a read may add. A log of 200 million empty lines must not become
    // 200 million lines in memory: past a limit the oldest lines go (the
    // records' lines first), so the dump keeps the newest ones, and a line
    // keeps only its first `lineLength` characters (a frame text longer than
    // 1022 characters is decoded no further anyway).
    struct Limits {
        std::size_t lines = 200'000;
        std::size_t bytes = std::size_t{32} << 20;
        std::size_t lineLength = 4096;
    };

    DumpLines() = default;
    explicit DumpLines(Limits limits) : limits_(limits) {}

    bool empty() const { return lineCount() == 0; }
    std::size_t lineCount() const { return recordCount_ + appendedCount(); }
    // Line i (0-based) in Latin-1, without its line end; empty outside the dump.
    std::string line(std::size_t i) const;
    // Lines first..first+count-1, each followed by `lineEnd`.
    std::string text(std::size_t first, std::size_t count, std::string_view lineEnd) const;

    void clear();
    // Replaces the dump by the lines of records 1..count(group) of `store` as
    // they stand. The store is kept alive while its lines are shown; its owner
    // must not empty it meanwhile (records appended later are not shown).
    void showRecords(std::shared_ptr<const RecordStore> store, RecordGroup group);
    bool showsRecordsOf(const RecordStore* store) const {
        return store != nullptr && store_.get() == store;
    }
    // Adds a line at the end. Inline: a log of empty lines calls it for every
    // few bytes it reads.
    void appendLine(std::string_view latin1) {
        if (latin1.empty()) {
            // A run of empty lines is only counted (logs of nothing but line ends).
            if (++emptyRun_ + ends_.size() > limits_.lines) dropOldest();
            return;
        }
        if (emptyRun_ > 0) endEmptyRun();
        if (text_.capacity() < limits_.bytes) reserveToLimits();
        text_.append(latin1.data(), std::min(latin1.size(), limits_.lineLength));
        ends_.push_back(text_.size());
        if (ends_.size() > limits_.lines || text_.size() > limits_.bytes) dropOldest();
    }
    // Lines taken away from the front since the last clear() or showRecords().
    std::size_t droppedLines() const { return dropped_; }

private:
    std::size_t appendedCount() const { return ends_.size() + emptyRun_; }
    void endEmptyRun();
    void dropOldest();
    void reserveToLimits();

    Limits limits_;
    std::shared_ptr<const RecordStore> store_;
    RecordGroup group_ = RecordGroup::Beacon;
    std::size_t recordCount_ = 0;
    // Appended lines back to back; ends_[k] is where line k ends in text_.
    std::string text_;
    std::vector<std::size_t> ends_;
    // Empty lines after the last one in ends_.
    std::size_t emptyRun_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace tarvik
