// Filling the chart from records: divisions of the category axis, labels, and
// many rows reaching the chart reduced to the plot's pixel columns.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <algorithm>
#include <random>

#include "chart_drawing.h"
#include "chart_reduction.h"
#include "qt_channel_chart.h"

namespace tarvik {
namespace {

void fillBeacons(RecordStore& store, std::size_t count) {
    store.clear();
    const FrameBuffer frame;
    for (std::size_t i = 0; i < count; ++i) {
        store.appendRecord(RecordGroup::Beacon, frame, FrameSource::Kiss, 0);
    }
}

// Expected divisions are rows / 40 rounded half to even: 60 gives 1.5 and rounds to 2, 100 gives
// 2.5 and rounds to 2, 180 gives 4.5 and rounds to 4, and 220 gives 5.5 and rounds to 6.
TEST(ChartDivisions, RowCountOverFortyRoundedHalfToEven) {
    const std::pair<std::size_t, int> table[] = {
        {41, 1},  {59, 1},  {60, 2},  {100, 2}, {101, 3}, {139, 3},    {140, 4},
        {180, 4}, {181, 5}, {219, 5}, {220, 6}, {260, 6}, {10000, 250}};
    for (const auto& [rows, divisions] : table) {
        EXPECT_EQ(categoryDivisions(rows), divisions) << rows;
    }
}

TEST(ChartDrawing, DivisionsAreSetPastFortyRowsAndKeptForSmallerCharts) {
    RecordStore store;
    QtChannelChart chart;
    // Forty rows leave the automatic category scaling on, and forty-one switch it off with one
    // division per label.
    fillBeacons(store, 40);
    drawChannelChart(chart, store, 5, true);
    EXPECT_TRUE(chart.state().automaticCategoryScaling);

    fillBeacons(store, 41);
    drawChannelChart(chart, store, 5, true);
    EXPECT_FALSE(chart.state().automaticCategoryScaling);
    EXPECT_EQ(chart.state().divisionsPerLabel, 1);

    fillBeacons(store, 100);
    drawChannelChart(chart, store, 5, true);
    EXPECT_EQ(chart.state().divisionsPerLabel, 2);
    EXPECT_EQ(chart.state().divisionsPerTick, 2);
    // A label at every second category: rows 1, 3, 5, ...
    EXPECT_EQ(chart.shownCategoryLabels().size(), 50);
    EXPECT_EQ(chart.shownCategoryLabels().mid(0, 3), (QStringList{"1", "3", "5"}));

    // The divisions set for 100 rows stay at 2 when ten rows are drawn afterwards, so every other
    // label shows.
    fillBeacons(store, 10);
    drawChannelChart(chart, store, 5, false);
    EXPECT_FALSE(chart.state().automaticCategoryScaling);
    EXPECT_EQ(chart.state().divisionsPerLabel, 2);
    EXPECT_EQ(chart.shownCategoryLabels(), (QStringList{"1", "3", "5", "7", "9"}));
}

TEST(ChartDrawing, LabelIsTheTimeOfDayOfTheTimestamp) {
    // The expected part is the text between the first and second space; a cut-off time comes back
    // as it is, and nothing after the date gives an empty string.
    EXPECT_EQ(timeOfDayPart("2017-03-04 10:15:00 UTC"), "10:15:00");
    EXPECT_EQ(timeOfDayPart("2017-03-04 10:1"), "10:1");
    EXPECT_EQ(timeOfDayPart("2017-03-04 "), "");
    EXPECT_EQ(timeOfDayPart(""), "");
}

TEST(ChartDrawing, ManyRowsReachQtChartsReducedToThePlotWidth) {
    RecordStore store;
    fillBeacons(store, 100000);
    QtChannelChart chart;
    chart.resize(673, 233);
    drawChannelChart(chart, store, 5, true);
    EXPECT_EQ(chart.state().rowCount(), 100000u);
    // A bound of four points for each of the 673 pixel columns, plus eight, while the store still
    // holds all 100000 rows.
    EXPECT_LE(chart.drawnPointCount(), 4 * 673 + 8);
    drawChannelChart(chart, store, 5, false);
    // Drawn the other way, the bound is two points per pixel column.
    EXPECT_LE(chart.drawnPointCount(), 2 * 673);
    EXPECT_LE(chart.shownCategoryLabels().size(), 41);
}

}  // namespace
}  // namespace tarvik
