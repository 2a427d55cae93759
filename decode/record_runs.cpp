/*
 * Cuts a store's records into runs by group and formats them through futures, at most a fixed
 * window of runs ahead, delivering them here in run order; a slot number links each run's
 * formatting to its delivery.
 */
#include "record_runs.h"

#include <algorithm>
#include <deque>
#include <future>
#include <thread>

namespace tarvik {

std::vector<RecordRun> recordRuns(const RecordStore& store, std::size_t runRecords) {
    std::vector<RecordRun> runs;
    for (RecordGroup group : kAllGroups) {
        const std::size_t count = store.count(group);
        // Each group is cut separately. With 25 records and runRecords 10 the runs are 1–10, 11–20
        // and 21–25; an empty group gives none.
        for (std::size_t first = 1; first <= count; first += runRecords)
            runs.push_back({group, first, std::min(count, first + runRecords - 1)});
    }
    return runs;
}

// hardware_concurrency may report 0, so the floor of 2 keeps at least three slots.
std::size_t runSlots() { return std::max(2u, std::thread::hardware_concurrency()) + 1; }

bool formatRunsInOrder(const std::vector<RecordRun>& runs,
                       const std::function<void(const RecordRun&, std::size_t)>& format,
                       const std::function<bool(std::size_t)>& deliver, bool threads) {
    const std::size_t ahead = runSlots();
    // Where no thread can be started a run is formatted when its turn comes.
    const std::launch policy =
        threads ? std::launch::async | std::launch::deferred : std::launch::deferred;
    std::deque<std::future<void>> pending;
    std::size_t next = 0;
    std::size_t delivered = 0;
    bool going = true;
    while (next < runs.size() || !pending.empty()) {
        // Delivery follows run order, so delivery number i gets the same i % ahead slot that run i
        // was formatted into.
        while (going && next < runs.size() && pending.size() < ahead) {
            const RecordRun& run = runs[next];
            const std::size_t slot = next % ahead;
            ++next;
            pending.push_back(std::async(policy, [&format, &run, slot] { format(run, slot); }));
        }
        // Waits for the oldest run, formatting it here if it was deferred. After deliver refuses,
        // the pending runs are still waited for but not delivered.
        pending.front().get();
        pending.pop_front();
        const std::size_t slot = delivered++ % ahead;
        if (going) going = deliver(slot);
    }
    return going;
}

}  // namespace tarvik
