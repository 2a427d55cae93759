// Passes: the records grouped by their times, a gap of more than so many
// minutes starting the next pass, and what each pass holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "channel_limits.h"
#include "record_store.h"

namespace tarvik {

inline constexpr int kDefaultPassGapMinutes = 10;

struct ChannelSummary {
    std::size_t count = 0;  // finite values seen; min, mean and max are NaN without one
    double min;
    double mean;
    double max;
};

// Records of a pass whose value of a channel lies beyond a bound: the red
// ones, and the yellow ones that are not red.
struct LimitCounts {
    std::size_t yellow = 0;
    std::size_t red = 0;
    bool operator==(const LimitCounts&) const = default;
};

struct Pass {
    std::int64_t start = 0;  // UTC seconds of its first and last record
    std::int64_t end = 0;
    std::array<std::size_t, 3> frames{};  // records of each group, by RecordGroup
    // Lowest and highest position of the group's records in the pass (0 when none).
    std::array<std::size_t, 3> firstPosition{};
    std::array<std::size_t, 3> lastPosition{};
    std::size_t bulletins = 0;          // bulletins received from start to end
    std::vector<std::string> stations;  // stations that heard it, when the records name them

    std::int64_t durationSeconds() const { return end - start; }
    std::size_t frameCount() const { return frames[0] + frames[1] + frames[2]; }
};

// A station that received frames at a time (from recordings or the archive,
// whose timestamp frames name the station).
struct StationSighting {
    std::int64_t time;
    std::string station;
};

// The passes of a store, earliest first. Records whose timestamp is not a
// readers' time ("YYYY-MM-DD hh:mm:ss UTC") belong to none. Records of all
// three lists count, in time order whatever order the lists hold them in.
class PassIndex {
  public:
    PassIndex() = default;
    // A gap of exactly `gapSeconds` between two records keeps them in one pass.
    static PassIndex find(const RecordStore& store, std::int64_t gapSeconds,
                          const std::vector<StationSighting>& stations = {});

    const std::vector<Pass>& passes() const { return passes_; }
    // The pass (0-based) record n of the group belongs to, or -1 for an untimed record.
    int passOf(RecordGroup group, std::size_t position) const;
    // Minimum, mean and maximum of a channel's finite values in each pass.
    std::vector<ChannelSummary> channelSummaries(const RecordStore& store, int channel) const;
    // How many records of each pass lie beyond the channel's bounds.
    std::vector<LimitCounts> limitCounts(const RecordStore& store, int channel,
                                         const ChannelLimits& limits) const;
    // The same for every channel at once, indexed [pass][channel]; one walk through the records.
    std::vector<std::array<ChannelSummary, kChannelCount>> allChannelSummaries(
        const RecordStore& store) const;

  private:
    std::vector<Pass> passes_;
    std::array<std::vector<std::int32_t>, 3> passOf_;  // by group, position - 1
};

}  // namespace tarvik
