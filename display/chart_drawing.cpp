/*
 * Fills a ChannelChart with one or more channels of a RecordStore, taking their data from a
 * ChartColumns cache. ChartColumns keeps per record list the row labels and UTC times, and per
 * channel its values, extending them only by the records added since the last call; follow drops
 * everything when the store is another one or any list has shrunk. Handed-out vectors are shared,
 * and writable copies one before extending it while anyone else holds it, so a chart's data never
 * changes under it. drawChannelsChart sets form, unit and names from the first channel, adds
 * further channels of the same list as extra series, fixes category divisions for long lists and
 * then hands values, labels and times over in one setRows call.
 */
#include "chart_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "channel_catalogue.h"
#include "chart_time.h"
#include "value_formatter.h"

namespace tarvik {
namespace {

// Pen widths in the chart's units; the line form is drawn 50 times as wide.
constexpr int kBarPenWidth = 1;
constexpr int kLinePenWidth = 50;

}  // namespace

int categoryDivisions(std::size_t rows) {
    // Only called here for more than 40 rows, so the ratio is above 1 and the result at least 1
    // (41 rows: 1.025 gives 1).
    return static_cast<int>(
        roundHalfEven(static_cast<double>(rows) / static_cast<double>(kAutomaticScalingRows)));
}

std::string_view timeOfDayPart(std::string_view timestamp) {
    constexpr std::size_t kFirst = 11;  // 0-based: the twelfth character
    // The result points into the caller's text, so it lives only as long as that text.
    if (timestamp.size() <= kFirst) return {};
    return timestamp.substr(kFirst, ChartRowLabels::kMaxLength);
}

QString channelName(int channel) {
    const ChannelSpec& row = ChannelCatalogue::channel(channel);
    // trimmed() drops whitespace at both ends of the catalogue's fixed-size field.
    return QString::fromLatin1(row.name.data(), static_cast<qsizetype>(row.name.size())).trimmed();
}

QString channelUnit(int channel) {
    const ChannelSpec& row = ChannelCatalogue::channel(channel);
    return QString::fromLatin1(row.unit.data(), static_cast<qsizetype>(row.unit.size())).trimmed();
}

namespace {

// Values shared with a chart stay as they are: more records go into a copy.
std::vector<double>& writable(std::shared_ptr<std::vector<double>>& values) {
    // No vector yet: start an empty one; another holder, such as a chart's SeriesValues: extend a
    // copy and leave the old vector to it; sole holder: extend in place.
    if (!values) {
        values = std::make_shared<std::vector<double>>();
    } else if (values.use_count() > 1) {
        values = std::make_shared<std::vector<double>>(*values);
    }
    return *values;
}

}  // namespace

void ChartColumns::forget() {
    store_ = nullptr;
    columns_.clear();
    rows_ = {};
}

void ChartColumns::follow(const RecordStore& store) {
    // Also taken on the first call, since store_ starts null.
    if (&store != store_) {
        forget();
        store_ = &store;
        return;
    }
    // Lists only grow while the store is the same; a shorter one was emptied.
    for (RecordGroup group : kAllGroups) {
        // A count below the cached one means the list was emptied and refilled, so the cached rows
        // no longer match its records.
        if (store.count(group) < rows_[static_cast<std::size_t>(group)].count) {
            forget();
            store_ = &store;
            return;
        }
    }
}

ChartColumns::Rows& ChartColumns::rowsOf(const RecordStore& store, RecordGroup group) {
    follow(store);
    Rows& rows = rows_[static_cast<std::size_t>(group)];
    const std::size_t count = store.count(group);
    // The times test still runs the rest on a first call for an empty list, so times gets an empty
    // vector rather than staying null.
    if (rows.count == count && rows.times) return rows;
    std::vector<double>& times = writable(rows.times);
    times.reserve(count);
    rows.labels.reserve(count);
    // Store indices start at 1; only records after the cached count are read.
    for (std::size_t i = rows.count + 1; i <= count; ++i) {
        const std::string& stamp = store.timestampAt(group, i);
        if (stamp.empty()) {
            rows.labels.appendRowNumber();
        } else {
            rows.labels.appendText(timeOfDayPart(stamp));
        }
        // Records stamped by one timestamp share its text: read each text once.
        if (i == 1 || stamp != rows.lastStamp) {
            // A stamp that does not parse gives NaN, which never sets anyTime.
            rows.lastTime = utcSeconds(stamp).value_or(std::numeric_limits<double>::quiet_NaN());
            rows.lastStamp = stamp;
        }
        rows.anyTime = rows.anyTime || std::isfinite(rows.lastTime);
        times.push_back(rows.lastTime);
    }
    rows.count = count;
    return rows;
}

const ChartRowLabels& ChartColumns::labels(const RecordStore& store, RecordGroup group) {
    return rowsOf(store, group).labels;
}

SeriesValues ChartColumns::times(const RecordStore& store, RecordGroup group) {
    Rows& rows = rowsOf(store, group);
    if (!rows.anyTime) return {};
    // The chart becomes a further holder of the vector, so the next extension goes into a copy.
    return SeriesValues(std::shared_ptr<const std::vector<double>>(rows.times));
}

SeriesValues ChartColumns::values(const RecordStore& store, int channel) {
    follow(store);
    const RecordGroup group = ChannelCatalogue::groupOf(channel);
    const std::size_t count = store.count(group);
    auto known = std::find_if(columns_.begin(), columns_.end(),
                              [&](const Column& c) { return c.channel == channel; });
    Column column{channel, nullptr};
    if (known != columns_.end()) {
        // The found column is taken out and pushed back at the end, keeping columns_ ordered by
        // last use for keep.
        column = std::move(*known);
        columns_.erase(known);
    }
    // After a copy the vector still holds the earlier values, so only the records beyond its size
    // are read.
    if (!column.values || column.values->size() != count) {
        std::vector<double>& values = writable(column.values);
        values.reserve(count);
        for (std::size_t i = values.size() + 1; i <= count; ++i)
            values.push_back(store.valueAt(group, i, channel));
    }
    columns_.push_back(column);
    return SeriesValues(std::shared_ptr<const std::vector<double>>(column.values));
}

void ChartColumns::keep(std::span<const int> charted) {
    std::size_t uncharted = 0;
    // From the most recently used back: the charted stay, and a few others.
    for (auto c = columns_.end(); c != columns_.begin();) {
        --c;
        const bool isCharted =
            std::find(charted.begin(), charted.end(), c->channel) != charted.end();
        if (isCharted || ++uncharted <= kKeptUncharted) continue;
        c = columns_.erase(c);
    }
}

void drawChannelChart(ChannelChart& chart, const RecordStore& store, int channel, bool barForm) {
    const int channels[] = {channel};
    // A cache made for this call alone, so nothing is reused between calls.
    ChartColumns columns;
    drawChannelsChart(chart, columns, store, channels, barForm);
}

void drawChannelsChart(ChannelChart& chart, ChartColumns& columns, const RecordStore& store,
                       std::span<const int> channels, bool barForm) {
    // With no channels the chart is left as it was.
    if (channels.empty()) return;
    const int channel = channels.front();
    chart.setForm(barForm ? ChartForm::Bar : ChartForm::Line);
    chart.setPenWidth(barForm ? kBarPenWidth : kLinePenWidth);
    chart.setUnit(channelUnit(channel));
    chart.setSeriesName(channelName(channel));

    const RecordGroup group = ChannelCatalogue::groupOf(channel);
    const std::size_t count = store.count(group);
    std::vector<ChartSeries> more;
    for (int other : channels.subspan(1)) {
        // more.size() + 1 counts the first channel, so the chart never gets more than kMostSeries
        // series in all.
        if (ChannelCatalogue::groupOf(other) != group || more.size() + 1 >= kMostSeries) continue;
        more.push_back({channelName(other), channelUnit(other), columns.values(store, other)});
    }
    chart.setMoreSeries(std::move(more));

    // The rows come whole with setRows below: setting their count first would
    // measure every series twice.
    if (count > kAutomaticScalingRows) {
        chart.setAutomaticCategoryScaling(false);
        chart.setDivisionsPerTick(categoryDivisions(count));
        chart.setDivisionsPerLabel(categoryDivisions(count));
    }

    // The values are the window's decoded channels, shared and never changed:
    // a later file-open command leaves the chart what it was given.
    ChartRows data;
    data.values = columns.values(store, channel);
    data.labels = columns.labels(store, group);
    data.times = columns.times(store, group);
    chart.setRows(std::move(data));
}

}  // namespace tarvik
