// Fills the channel chart from the record list of a channel.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel_chart.h"
#include "record_store.h"

namespace tarvik {

// Charts with more rows than this get fixed category divisions.
inline constexpr std::size_t kAutomaticScalingRows = 40;

// Categories per label and per tick for a chart of `rows` rows: rows / 40,
// an exact half going to the even neighbour (60 gives 2, 100 gives 2, 140 gives 4).
int categoryDivisions(std::size_t rows);

// The label text of a row from its record's timestamp: its characters 12 to 19
// (the time of day of "2017-03-04 10:15:00 UTC"), fewer for a shorter text.
std::string_view timeOfDayPart(std::string_view timestamp);

// The window's decoded channels: each channel's values over its list's
// records, and each list's row labels and times, made once and extended as
// records arrive, so that a change of the charted channels decodes only a
// channel not charted before. Values handed out are never changed: more
// records give a channel new values.
class ChartColumns {
  public:
    // Channels kept beside those charted, the most recently charted first.
    static constexpr std::size_t kKeptUncharted = 8;

    // Forgets everything: the store was emptied or replaced.
    void forget();
    SeriesValues values(const RecordStore& store, int channel);
    const ChartRowLabels& labels(const RecordStore& store, RecordGroup group);
    // Empty when no record of the list has a time.
    SeriesValues times(const RecordStore& store, RecordGroup group);
    // Keeps the charted channels and the few charted last before them.
    void keep(std::span<const int> charted);

  private:
    struct Column {
        int channel = 0;
        std::shared_ptr<std::vector<double>> values;
    };
    struct Rows {
        std::size_t count = 0;
        ChartRowLabels labels;
        std::shared_ptr<std::vector<double>> times;
        bool anyTime = false;
        std::string lastStamp;  // the text the last time was read from
        double lastTime = 0;
    };
    void follow(const RecordStore& store);
    Rows& rowsOf(const RecordStore& store, RecordGroup group);

    const RecordStore* store_ = nullptr;
    std::vector<Column> columns_;  // the most recently used last
    std::array<Rows, kAllGroups.size()> rows_;
};

// Draws channel c (0..104) of the store as bars (barForm) or as a line.
void drawChannelChart(ChannelChart& chart, const RecordStore& store, int channel, bool barForm);
// Draws channels of one record list together (the first as above, the rest as
// further series; at most kMostSeries). Channels of another list than the
// first's are left out.
void drawChannelsChart(ChannelChart& chart, ChartColumns& columns, const RecordStore& store,
                       std::span<const int> channels, bool barForm);

// A channel's name as the window shows it, without trailing spaces, and its unit.
QString channelName(int channel);
QString channelUnit(int channel);

}  // namespace tarvik
