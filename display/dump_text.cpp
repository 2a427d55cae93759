#include "dump_text.h"

#include <algorithm>
#include <utility>

namespace tarvik {

std::string DumpLines::line(std::size_t i) const {
    std::string out;
    if (i < recordCount_) {
        const std::size_t n = i + 1;
        out = store_->timestampAt(group_, n);
        out += ' ';
        store_->appendHexDumpAt(out, group_, n);
        return out;
    }
    const std::size_t k = i - recordCount_;
    if (k >= ends_.size()) return out;  // beyond the dump, or in the run of empty lines
    const std::size_t begin = k == 0 ? std::size_t{0} : ends_[k - 1];
    return text_.substr(begin, ends_[k] - begin);
}

std::string DumpLines::text(std::size_t first, std::size_t count, std::string_view lineEnd) const {
    std::string out;
    const std::size_t end = std::min(lineCount(), first + std::min(count, lineCount()));
    for (std::size_t i = first; i < end; ++i) {
        out += line(i);
        out += lineEnd;
    }
    return out;
}

void DumpLines::clear() {
    store_.reset();
    recordCount_ = 0;
    text_.clear();
    text_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
    emptyRun_ = 0;
    dropped_ = 0;
}

void DumpLines::showRecords(std::shared_ptr<const RecordStore> store, RecordGroup group) {
    clear();
    if (!store) return;
    recordCount_ = store->count(group);
    group_ = group;
    if (recordCount_ > 0) store_ = std::move(store);
}

void DumpLines::reserveToLimits() {
    // Room for all the text the limits allow, at once: growing step by step
    // would copy it again and again, and each copy lands on fresh memory.
    text_.reserve(limits_.bytes + limits_.lineLength);
    ends_.reserve(limits_.lines + 1);
}

void DumpLines::endEmptyRun() {
    ends_.insert(ends_.end(), emptyRun_, text_.size());
    emptyRun_ = 0;
}

void DumpLines::dropOldest() {
    // The records' lines are older than anything appended.
    dropped_ += recordCount_;
    recordCount_ = 0;
    store_.reset();
    // Down to half the limits, so that the text is moved once per many lines;
    // the newest line always stays. The run of empty lines is the newest part
    // and holds no bytes.
    const std::size_t total = appendedCount();
    const auto startOf = [this](std::size_t k) { return k == 0 ? std::size_t{0} : ends_[k - 1]; };
    std::size_t gone = 0;
    while (gone < ends_.size() && gone + 1 < total &&
           (total - gone > limits_.lines / 2 || text_.size() - startOf(gone) > limits_.bytes / 2)) {
        ++gone;
    }
    const std::size_t cut = startOf(gone);
    text_.erase(0, cut);
    ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(gone));
    for (std::size_t& end : ends_) end -= cut;
    dropped_ += gone;
    if (ends_.empty()) {
        const std::size_t kept = std::max<std::size_t>(1, std::min(emptyRun_, limits_.lines / 2));
        dropped_ += emptyRun_ - std::min(kept, emptyRun_);
        emptyRun_ = std::min(kept, emptyRun_);
    }
}

}  // namespace tarvik
