// A store's records cut into runs of one group, formatted on every core a few
// runs ahead of the one being written, and handed on in order. The writers of
// JSON Lines and of line protocol share it: formatting is nearly all their work.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "record_store.h"

namespace tarvik {

struct RecordRun {
    RecordGroup group;
    std::size_t first;  // positions, 1-based, both included
    std::size_t last;
};

// The store's records in runs of at most `runRecords`, group after group.
std::vector<RecordRun> recordRuns(const RecordStore& store, std::size_t runRecords);

// How many runs are under way at once: `format` fills slots 0 .. runSlots() - 1.
std::size_t runSlots();

// Runs `format(run, slot)` for each run, on other threads where `threads`
// (else on this one when the run's turn comes), and `deliver(slot)` here in
// run order. Run i uses slot i % runSlots(), free again once run i - runSlots()
// was delivered. Once `deliver` returns false no run starts and none is
// delivered; the runs under way finish unused. Returns whether every run was
// delivered.
bool formatRunsInOrder(const std::vector<RecordRun>& runs,
                       const std::function<void(const RecordRun&, std::size_t)>& format,
                       const std::function<bool(std::size_t)>& deliver, bool threads = true);

}  // namespace tarvik
