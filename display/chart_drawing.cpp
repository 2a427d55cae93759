#include "chart_drawing.h"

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
    return static_cast<int>(
        roundHalfEven(static_cast<double>(rows) / static_cast<double>(kAutomaticScalingRows)));
}

std::string_view timeOfDayPart(std::string_view timestamp) {
    constexpr std::size_t kFirst = 11;  // 0-based: the twelfth character
    if (timestamp.size() <= kFirst) return {};
    return timestamp.substr(kFirst, ChartRowLabels::kMaxLength);
}

QString channelName(int channel) {
    const ChannelSpec& row = ChannelCatalogue::channel(channel);
    return QString::fromLatin1(row.name.data(), static_cast<qsizetype>(row.name.size())).trimmed();
}

QString channelUnit(int channel) {
    const ChannelSpec& row = ChannelCatalogue::channel(channel);
    return QString::fromLatin1(row.unit.data(), static_cast<qsizetype>(row.unit.size())).trimmed();
}

void drawChannelChart(ChannelChart& chart, const RecordStore& store, int channel, bool barForm) {
    const int channels[] = {channel};
    drawChannelsChart(chart, store, channels, barForm);
}

void drawChannelsChart(ChannelChart& chart, const RecordStore& store, std::span<const int> channels,
                       bool barForm) {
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
        if (ChannelCatalogue::groupOf(other) != group || more.size() + 1 >= kMostSeries) continue;
        ChartSeries series{channelName(other), channelUnit(other), {}};
        series.values.reserve(count);
        for (std::size_t i = 1; i <= count; ++i)
            series.values.push_back(store.valueAt(group, i, other));
        more.push_back(std::move(series));
    }
    chart.setMoreSeries(std::move(more));

    // The rows come whole with setRows below: setting their count first would
    // measure every series twice.
    if (count > kAutomaticScalingRows) {
        chart.setAutomaticCategoryScaling(false);
        chart.setDivisionsPerTick(categoryDivisions(count));
        chart.setDivisionsPerLabel(categoryDivisions(count));
    }

    // Copied out of the store: the chart must not depend on records that a
    // later file-open command empties.
    ChartRows data;
    data.values.reserve(count);
    data.labels.reserve(count);
    data.times.reserve(count);
    // Records stamped by one timestamp share its text: read each text once.
    const std::string* lastStamp = nullptr;
    double lastTime = std::numeric_limits<double>::quiet_NaN();
    bool anyTime = false;
    for (std::size_t i = 1; i <= count; ++i) {
        data.values.push_back(store.valueAt(group, i, channel));
        const std::string& stamp = store.timestampAt(group, i);
        if (stamp.empty()) {
            data.labels.appendRowNumber();
        } else {
            data.labels.appendText(timeOfDayPart(stamp));
        }
        // Records sharing a text share the string itself: no need to compare.
        if (lastStamp == nullptr || (&stamp != lastStamp && stamp != *lastStamp)) {
            lastTime = utcSeconds(stamp).value_or(std::numeric_limits<double>::quiet_NaN());
            lastStamp = &stamp;
        }
        anyTime = anyTime || std::isfinite(lastTime);
        data.times.push_back(lastTime);
    }
    if (!anyTime) data.times.clear();
    chart.setRows(std::move(data));
}

}  // namespace tarvik
