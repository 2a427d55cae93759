// Fills the channel chart from the record list of a channel.
#pragma once

#include <QString>
#include <cstddef>
#include <span>
#include <string_view>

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

// Draws channel c (0..104) of the store as bars (barForm) or as a line.
void drawChannelChart(ChannelChart& chart, const RecordStore& store, int channel, bool barForm);
// Draws channels of one record list together (the first as above, the rest as
// further series; at most kMostSeries). Channels of another list than the
// first's are left out.
void drawChannelsChart(ChannelChart& chart, const RecordStore& store, std::span<const int> channels,
                       bool barForm);

// A channel's name as the window shows it, without trailing spaces, and its unit.
QString channelName(int channel);
QString channelUnit(int channel);

}  // namespace tarvik
