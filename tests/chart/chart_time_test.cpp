// The time axis: timestamps read as UTC seconds, round divisions whose labels
// stay readable at every zoom, and the reduction of timed rows with gaps.
#include "chart_time.h"

#include <gtest/gtest.h>

#include <QSet>
#include <cmath>
#include <optional>
#include <random>

#include "chart_reduction.h"

namespace tarvik {
namespace {

TEST(ChartTime, TimestampsReadAsUtcSeconds) {
    const std::pair<const char*, std::optional<double>> table[] = {
        {"2017-03-04 10:15:00 UTC", 1488622500.0},
        {"2017-03-04 10:15:00", 1488622500.0},
        {"1970-01-01 00:00:00 UTC", 0.0},
        {"2016-02-29 23:59:59 UTC", 1456790399.0},
        {"2017-02-29 10:15:00 UTC", std::nullopt},  // no such day
        {"2017-03-04 24:00:00 UTC", std::nullopt},
        {"2017-03-04 10:60:00 UTC", std::nullopt},
        {"2017-03-04T10:15:00 UTC", std::nullopt},
        {"2017-03-04 10:15:00 CET", std::nullopt},
        {"2017-03-04 10:15", std::nullopt},
        {"2017-3-4 10:15:00 UTC", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, seconds] : table) EXPECT_EQ(utcSeconds(text), seconds) << text;
    EXPECT_EQ(utcText(1488622500.0), "2017-03-04 10:15:00 UTC");
}

// Whatever span is shown, the divisions are few enough to be read, at round
// times inside the span, each label different from its neighbours, and the
// date is written at the first division and wherever the day changes.
TEST(ChartTime, DivisionsStayReadableAtEveryZoom) {
    const double start = 1488622500.0 + 7;  // 10:15:07
    const double spans[] = {4,         70,        700,         3 * 3600,
                            30 * 3600, 9 * 86400, 120 * 86400, 3 * 365 * 86400.0};
    for (double span : spans) {
        const std::vector<TimeTick> ticks = timeTicks(start, start + span, 8);
        ASSERT_GE(ticks.size(), 2u) << span;
        EXPECT_LE(ticks.size(), 8u) << span;
        EXPECT_FALSE(ticks.front().date.isEmpty()) << span;
        QSet<QString> texts;
        QString lastDay;
        for (const TimeTick& tick : ticks) {
            EXPECT_GE(tick.at, start);
            EXPECT_LE(tick.at, start + span);
            EXPECT_EQ(std::fmod(tick.at, 1.0), 0.0);
            texts.insert(tick.time + tick.date);
            const QString day = utcText(tick.at).left(10);
            if (day != lastDay) {
                EXPECT_FALSE(tick.date.isEmpty()) << span << " " << tick.time.toStdString();
            }
            lastDay = day;
        }
        EXPECT_EQ(texts.size(), static_cast<qsizetype>(ticks.size())) << span;
    }
    // Seconds are written only where the step is below a minute.
    EXPECT_EQ(timeTicks(start, start + 20, 8)[0].time, "10:15:10");
    EXPECT_EQ(timeTicks(start, start + 3600, 8)[0].time, "10:20");
    EXPECT_TRUE(timeTicks(start, start, 8).empty());
}

TEST(ChartTime, ADayChangeWithinTheSpanIsDated) {
    const double evening = 1488585600.0 + 22 * 3600;  // 2017-03-04 22:00
    const std::vector<TimeTick> ticks = timeTicks(evening, evening + 4 * 3600, 8);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_EQ(ticks[0].date, "2017-03-04");
    EXPECT_EQ(ticks[1].date, "");
    EXPECT_EQ(ticks[2].time, "00:00");
    EXPECT_EQ(ticks[2].date, "2017-03-05");
}

// Two passes of records ten seconds apart, an hour and a half between them.
struct TwoPasses {
    std::vector<double> xs;
    std::vector<double> values;
    TwoPasses() {
        for (int i = 0; i < 60; ++i) {
            xs.push_back(1000.0 + 10 * i);
            values.push_back(i);
        }
        for (int i = 0; i < 60; ++i) {
            xs.push_back(7000.0 + 10 * i);
            values.push_back(-i);
        }
    }
    PlacedRows rows() const { return {xs, values, 100}; }
};

TEST(ChartTimeReduction, AGapBetweenPassesBreaksTheLine) {
    const TwoPasses passes;
    for (int columns : {50, 600, 5000}) {
        const QList<QPointF> points = reduceLineAt(passes.rows(), 0, 8000, columns);
        int breaks = 0;
        for (qsizetype i = 0; i < points.size(); ++i) {
            if (!std::isnan(points[i].x())) continue;
            ++breaks;
            ASSERT_GT(i, 0);
            EXPECT_EQ(points[i - 1].x(), 1590.0) << columns;
            EXPECT_EQ(points[i + 1].x(), 7000.0) << columns;
        }
        EXPECT_EQ(breaks, 1) << columns;
    }
    // Within one pass nothing breaks, and the view's neighbours reach its edges.
    const QList<QPointF> inside = reduceLineAt(passes.rows(), 1205, 1395, 600);
    ASSERT_FALSE(inside.isEmpty());
    EXPECT_EQ(inside.front().x(), 1200.0);
    EXPECT_EQ(inside.back().x(), 1400.0);
    for (const QPointF& p : inside) EXPECT_FALSE(std::isnan(p.x()));
}

TEST(ChartTimeReduction, ManyTimedRowsKeepEachColumnsExtremes) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-5, 5);
    std::vector<double> xs(200000);
    std::vector<double> values(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        xs[i] = static_cast<double>(i);
        values[i] = value(random);
    }
    values[123456] = 99;
    values[7] = -99;
    const int columns = 500;
    const QList<QPointF> points = reduceLineAt({xs, values, 10}, 0, 200000, columns);
    EXPECT_LE(points.size(), 2 * columns + 2);
    double top = -1e9;
    double bottom = 1e9;
    for (const QPointF& p : points) {
        top = std::max(top, p.y());
        bottom = std::min(bottom, p.y());
    }
    EXPECT_EQ(top, 99);
    EXPECT_EQ(bottom, -99);
    const BarShape bars = reduceBarsAt({xs, values, 10}, 0, 200000, columns, 0.7);
    EXPECT_LE(bars.upper.size(), 4 * (columns + 1));
    double barTop = 0;
    for (const QPointF& p : bars.upper) barTop = std::max(barTop, p.y());
    EXPECT_EQ(barTop, 99);
}

TEST(ChartTimeReduction, BarsStandOnlyWhereRecordsAre) {
    const TwoPasses passes;
    for (int columns : {60, 600, 6000}) {
        const BarShape shape = reduceBarsAt(passes.rows(), 0, 8000, columns, 7);
        ASSERT_EQ(shape.upper.size(), shape.lower.size());
        for (qsizetype i = 0; i < shape.upper.size(); ++i) {
            // Bars fill whole pixel columns, or half a bar: that much around each pass.
            const double x = shape.upper[i].x();
            const double column = std::max(8000.0 / columns, 3.5);
            const bool inPass = (x >= 1000 - column && x <= 1590 + column) ||
                                (x >= 7000 - column && x <= 7590 + column);
            if (!inPass) {
                EXPECT_EQ(shape.upper[i].y(), 0) << columns << " at " << x;
                EXPECT_EQ(shape.lower[i].y(), 0) << columns << " at " << x;
            }
        }
    }
    // Rows far apart on screen are a bar each, as wide as asked.
    const BarShape close = reduceBarsAt(passes.rows(), 1000, 1100, 600, 7);
    ASSERT_GE(close.upper.size(), 4);
    EXPECT_DOUBLE_EQ(close.upper[2].x() - close.upper[1].x(), 7.0);
    // Records of one time stand side by side in its bar's width, each bar its
    // own record's value (one bar from the lowest to the highest showed a
    // value no record at the cursor had).
    const std::vector<double> xs{100, 100, 100, 200};
    const std::vector<double> values{5, 9, -2, 1};
    const BarShape sideBySide = reduceBarsAt({xs, values, 1000}, 0, 300, 600, 50);
    ASSERT_EQ(sideBySide.upper.size(), 16);
    ASSERT_EQ(sideBySide.lower.size(), 16);
    const double third = 50.0 / 3;
    for (int bar = 0; bar < 3; ++bar) {
        const double left = 75 + bar * third;
        const double v = values[static_cast<std::size_t>(bar)];
        const qsizetype at = 4 * bar;
        EXPECT_NEAR(sideBySide.upper[at + 1].x(), left, 1e-9);
        EXPECT_NEAR(sideBySide.upper[at + 2].x(), left + third, 1e-9);
        EXPECT_EQ(sideBySide.upper[at + 1].y(), std::max(v, 0.0)) << bar;
        EXPECT_EQ(sideBySide.lower[at + 1].y(), std::min(v, 0.0)) << bar;
    }
    EXPECT_EQ(sideBySide.upper[13], QPointF(175, 1));
}

TEST(ChartTimeReduction, RecordsOfOneSecondArePointsOnALineThroughTheirMean) {
    // Four records at each of three seconds, values going up and down within
    // each: a line through them would saw up and down at every second.
    const std::vector<double> xs{10, 10, 10, 10, 11, 11, 11, 11, 12, 13};
    const std::vector<double> values{1, 9, 2, 8, 3, 7, 4, 6, 5, 5};
    const PlacedRows rows{xs, values, 100};
    const QList<QPointF> line = reduceLineAt(rows, 9, 14, 600);
    EXPECT_EQ(line, QList<QPointF>({{10, 5}, {11, 5}, {12, 5}, {13, 5}}));
    QList<QPointF> expected;
    for (std::size_t i = 0; i < 8; ++i) expected.append(QPointF(xs[i], values[i]));
    EXPECT_EQ(sharedPlacePoints(rows, 9, 14, 600), expected);
    // Seconds closer than two pixel columns: the column's lowest and highest
    // stand for them, and no points are drawn.
    EXPECT_EQ(reduceLineAt(rows, 9, 14, 3).size(), 5);
    EXPECT_TRUE(sharedPlacePoints(rows, 9, 14, 3).isEmpty());
}

}  // namespace
}  // namespace tarvik
