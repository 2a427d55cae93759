/*
 * Splits the records of all three lists into passes by their times. Each list's time texts are
 * read once, with the date cached across records of one day. All readable times are merged, and a
 * gap longer than gapSeconds starts a new pass. Each record is then assigned its pass through a
 * binary search with a hint, and bulletins and station sightings are counted into passes the same
 * way. find builds passes_ and passOf_ once. The summary methods walk passOf_ and read values at
 * the stored positions, so they expect the store that find was given.
 */
#include "passes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "channel_catalogue.h"
#include "time_text.h"

namespace tarvik {
namespace {

// Marks a record whose time text could not be read. Such records join no pass and keep -1 in
// passOf_.
constexpr std::int64_t kUntimed = std::numeric_limits<std::int64_t>::min();

// Reads the readers' time texts of a list. Consecutive records are most
// often of one day: its date is read once, and only the clock of the others.
class TimeReader {
  public:
    std::int64_t read(const std::string& text) {
        // Fast path: a text of the readers' length whose first 11 characters (date and space)
        // match the cached day. Only its clock is read. Example: "YYYY-MM-DD 01:02:03 UTC" of the
        // cached day gives dayStart_ + 3723.
        if (haveDay_ && text.size() == kReadersTimeShape.size() &&
            text.compare(0, 11, day_, 0, 11) == 0) {
            if (const int clock = clockOf(text); clock >= 0 && text.compare(19, 4, " UTC") == 0) {
                return dayStart_ + clock;
            }
            // A matching date with a bad clock or suffix is untimed at once, without a full parse.
            return kUntimed;
        }
        const std::optional<std::int64_t> time = utcSecondsOfReadersTime(text);
        if (!time) return kUntimed;
        day_.assign(text, 0, 11);
        // Midnight of the day in UTC seconds, so later texts of that day need only their clock
        // added. A failed parse leaves the cached day as it was.
        dayStart_ = *time - clockOf(text);
        haveDay_ = true;
        return *time;
    }

  private:
    // Seconds of the day of "hh:mm:ss" at position 11, or -1.
    static int clockOf(const std::string& t) {
        const auto digit = [&](std::size_t i) {
            // A non-digit gives -100, which drives h, m or s negative and fails the range test:
            // "1a" gives 10-100=-90.
            return t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : -100;
        };
        // Indexes up to 18. The fast path checks the length first, and the full path calls this
        // only after the text has parsed.
        if (t[13] != ':' || t[16] != ':') return -1;
        const int h = digit(11) * 10 + digit(12);
        const int m = digit(14) * 10 + digit(15);
        const int s = digit(17) * 10 + digit(18);
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return -1;
        return h * 3600 + m * 60 + s;
    }

    bool haveDay_ = false;
    std::string day_;
    std::int64_t dayStart_ = 0;
};

// The times of a list's records. Consecutive records share one timestamp
// text in the store, so a text is read once per run, not once per record.
std::vector<std::int64_t> recordTimes(const RecordStore& store, RecordGroup group) {
    const std::size_t count = store.count(group);
    std::vector<std::int64_t> times(count);
    TimeReader reader;
    const std::string* last = nullptr;
    std::int64_t lastTime = kUntimed;
    for (std::size_t n = 1; n <= count; ++n) {
        const std::string& text = store.timestampAt(group, n);
        // Records of one run share one string object, so an equal address skips even the
        // comparison. Different objects with equal text still reuse lastTime.
        if (&text != last) {
            if (last == nullptr || text != *last) lastTime = reader.read(text);
            last = &text;
        }
        times[n - 1] = lastTime;
    }
    return times;
}

// The pass whose span holds `time`, or -1; `hint` is the pass found last,
// which holds the next record most of the time.
int passHolding(const std::vector<Pass>& passes, std::int64_t time, int hint) {
    // Passes are disjoint and sorted by start. upper_bound finds the first pass starting after
    // `time`, and only the one before it can hold it. Example: passes [100,200] and [500,600] with
    // time 300 pick [100,200], and 300>200 gives -1.
    if (hint >= 0 && passes[hint].start <= time && time <= passes[hint].end) return hint;
    const auto after = std::upper_bound(passes.begin(), passes.end(), time,
                                        [](std::int64_t t, const Pass& p) { return t < p.start; });
    if (after == passes.begin()) return -1;
    const auto holding = after - 1;
    return time <= holding->end ? static_cast<int>(holding - passes.begin()) : -1;
}

ChannelSummary emptySummary() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {0, nan, nan, nan};
}

struct Accumulator {
    std::size_t count = 0;
    double min = 0;
    double max = 0;
    double sum = 0;

    void add(double v) {
        // NaN and infinities are skipped, so count is the number of finite values. The first
        // counted value seeds min and max through count==0.
        if (!std::isfinite(v)) return;
        if (count == 0 || v < min) min = v;
        if (count == 0 || v > max) max = v;
        sum += v;
        ++count;
    }
    ChannelSummary summary() const {
        if (count == 0) return emptySummary();
        return {count, min, sum / static_cast<double>(count), max};
    }
};

}  // namespace

PassIndex PassIndex::find(const RecordStore& store, std::int64_t gapSeconds,
                          const std::vector<StationSighting>& stations) {
    PassIndex index;
    std::array<std::vector<std::int64_t>, 3> times;
    std::vector<std::int64_t> all;
    bool sorted = true;
    for (RecordGroup group : kAllGroups) {
        auto& t = times[static_cast<int>(group)];
        t = recordTimes(store, group);
        const std::size_t from = all.size();
        for (std::int64_t time : t) {
            if (time == kUntimed) continue;
            // Once one list is out of order, merging stops and the later lists are only appended.
            // One sort at the end then orders everything.
            if (all.size() > from && time < all.back()) sorted = false;
            all.push_back(time);
        }
        // Each list is in reading order, which for a pass is time order: the
        // lists need only be merged.
        if (sorted)
            std::inplace_merge(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(from),
                               all.end());
    }
    if (!sorted) std::sort(all.begin(), all.end());

    std::vector<Pass>& passes = index.passes_;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Only a gap greater than gapSeconds splits passes. With a gap of 600, times 0, 600 and
        // 1201 give [0,600] and [1201,1201].
        if (i == 0 || all[i] - all[i - 1] > gapSeconds) {
            passes.emplace_back();
            passes.back().start = all[i];
        }
        passes.back().end = all[i];
    }

    for (RecordGroup group : kAllGroups) {
        const int g = static_cast<int>(group);
        auto& passOf = index.passOf_[g];
        passOf.assign(times[g].size(), -1);
        int hint = -1;
        for (std::size_t i = 0; i < times[g].size(); ++i) {
            if (times[g][i] == kUntimed) continue;
            // Every timed record's time is in `all`, so some pass holds it and hint is never -1
            // here. passes[hint] below depends on that.
            hint = passHolding(passes, times[g][i], hint);
            passOf[i] = hint;
            Pass& pass = passes[hint];
            const std::size_t position = i + 1;
            // The first record of a group in the pass sets firstPosition, which otherwise stays 0
            // for "none".
            if (pass.frames[g]++ == 0) pass.firstPosition[g] = position;
            pass.firstPosition[g] = std::min(pass.firstPosition[g], position);
            pass.lastPosition[g] = std::max(pass.lastPosition[g], position);
        }
    }

    for (const std::string& stamp : store.bulletinTimestamps()) {
        const std::optional<std::int64_t> time = utcSecondsOfReadersTime(stamp);
        if (!time) continue;
        // A bulletin outside every pass is not counted anywhere.
        if (const int p = passHolding(passes, *time, -1); p >= 0) ++passes[p].bulletins;
    }
    for (const StationSighting& seen : stations) {
        if (seen.station.empty()) continue;
        const int p = passHolding(passes, seen.time, -1);
        if (p < 0) continue;
        std::vector<std::string>& names = passes[p].stations;
        const auto at = std::lower_bound(names.begin(), names.end(), seen.station);
        // Names stay sorted and unique: a station heard several times in one pass is listed once.
        if (at == names.end() || *at != seen.station) names.insert(at, seen.station);
    }
    return index;
}

int PassIndex::passOf(RecordGroup group, std::size_t position) const {
    const auto& passOf = passOf_[static_cast<int>(group)];
    // Positions are 1-based, so 0 and anything past the list give -1 like an untimed record.
    if (position < 1 || position > passOf.size()) return -1;
    return passOf[position - 1];
}

std::vector<ChannelSummary> PassIndex::channelSummaries(const RecordStore& store,
                                                        int channel) const {
    std::vector<Accumulator> sums(passes_.size());
    const RecordGroup group = ChannelCatalogue::groupOf(channel);
    const auto& passOf = passOf_[static_cast<int>(group)];
    for (std::size_t i = 0; i < passOf.size(); ++i) {
        // Only records of the channel's own group carry its values. The result has one summary per
        // pass, NaN where a pass had no finite value.
        if (passOf[i] >= 0) sums[passOf[i]].add(store.valueAt(group, i + 1, channel));
    }
    std::vector<ChannelSummary> out;
    out.reserve(sums.size());
    for (const Accumulator& a : sums) out.push_back(a.summary());
    return out;
}

std::vector<LimitCounts> PassIndex::limitCounts(const RecordStore& store, int channel,
                                                const ChannelLimits& limits) const {
    std::vector<LimitCounts> counts(passes_.size());
    // Without bounds, every value is Ok, so the zero counts are returned without reading any
    // record.
    if (!limits.any()) return counts;
    const RecordGroup group = ChannelCatalogue::groupOf(channel);
    const auto& passOf = passOf_[static_cast<int>(group)];
    for (std::size_t i = 0; i < passOf.size(); ++i) {
        if (passOf[i] < 0) continue;
        const Band band = bandOf(limits, store.valueAt(group, i + 1, channel));
        if (band == Band::Ok) continue;
        LimitCounts& pass = counts[static_cast<std::size_t>(passOf[i])];
        // Red bands count only as red, so yellow holds just the yellow-only records.
        ++(isRed(band) ? pass.red : pass.yellow);
    }
    return counts;
}

std::vector<std::array<ChannelSummary, kChannelCount>> PassIndex::allChannelSummaries(
    const RecordStore& store) const {
    std::vector<std::array<Accumulator, kChannelCount>> sums(passes_.size());
    ChannelValues values{};
    for (RecordGroup group : kAllGroups) {
        const ChannelRange range = ChannelCatalogue::channelsOf(group);
        const auto& passOf = passOf_[static_cast<int>(group)];
        for (std::size_t i = 0; i < passOf.size(); ++i) {
            if (passOf[i] < 0) continue;
            // One read fills every channel of the group, instead of one read per channel as in
            // channelSummaries.
            store.valuesAt(group, i + 1, values);
            auto& pass = sums[passOf[i]];
            for (int c = range.first; c <= range.last; ++c) pass[c].add(values[c]);
        }
    }
    std::vector<std::array<ChannelSummary, kChannelCount>> out(passes_.size());
    for (std::size_t p = 0; p < sums.size(); ++p) {
        for (int c = 0; c < kChannelCount; ++c) out[p][c] = sums[p][c].summary();
    }
    return out;
}

}  // namespace tarvik
