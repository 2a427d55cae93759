// Limits of channels: a yellow and a red bound below and above, each of them
// optional, the band a value falls in, and the limits file that keeps them
// (INI form, one section per channel named as the window shows it).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_store.h"

namespace tarvik {

enum class Band { Ok, YellowLow, RedLow, YellowHigh, RedHigh };

// "ok", "yellow-low", "red-low", "yellow-high", "red-high".
std::string_view bandName(Band band);
inline bool isRed(Band band) { return band == Band::RedLow || band == Band::RedHigh; }

struct ChannelLimits {
    std::optional<double> redLow;
    std::optional<double> yellowLow;
    std::optional<double> yellowHigh;
    std::optional<double> redHigh;

    bool any() const { return redLow || yellowLow || yellowHigh || redHigh; }
    bool operator==(const ChannelLimits&) const = default;
};

// A value equal to a bound is inside it; a red bound is looked at before a
// yellow one; a value that is not a number is in no band but ok.
Band bandOf(const ChannelLimits& limits, double value);

using LimitTable = std::array<ChannelLimits, kChannelCount>;

// A channel's name as the window shows it and the limits file names it:
// without trailing spaces, in UTF-8.
std::string channelDisplayName(int channel);
// The channel of that name, or -1.
int channelByDisplayName(std::string_view name);

struct LimitsProblem {
    int line;  // 1-based
    std::string text;
};

struct LimitsFile {
    LimitTable limits{};
    std::vector<LimitsProblem> problems;  // each malformed line and unknown channel
};

// Reads the text of a limits file: "[name]" starts a channel's section, then
// red_low=, yellow_low=, yellow_high=, red_high= with a number each. Blank
// lines and lines starting with ';' or '#' are comments. Every other line is
// a problem, told with its number; the good lines still count.
LimitsFile parseLimits(std::string_view text);
// "line 3: ..." for each problem, one per line.
std::string problemsText(const std::vector<LimitsProblem>& problems);

// The file's text of a table: the channels with bounds, in channel order.
std::string limitsText(const LimitTable& limits);

// The text of a limits file with one channel's bounds replaced: its bound
// lines go, the new ones follow the channel's first section (a new section
// at the end when it has none); every other line, comments and lines with
// problems included, stays as it was.
std::string withChannelLimits(std::string_view text, int channel, const ChannelLimits& limits);

// One change of a channel's band while going through a list in order.
struct BandChange {
    int channel;
    std::size_t position;
    Band band;  // the new band
    double value;
};

// Goes through the group's list in order; every channel with limits starts in
// Ok, and each change of its band is handed over (channels in number order
// within a record).
void forEachBandChange(const RecordStore& store, RecordGroup group, const LimitTable& limits,
                       const std::function<void(const BandChange&)>& change);

// How many of the values are out of their channel's range.
std::size_t valuesOutOfRange(const LimitTable& limits, const ChannelValues& values,
                             RecordGroup group);

}  // namespace tarvik
