// Several channels in one chart: value axes and panes by unit, every series
// keeping its peaks through the column reduction, the legend that hides and
// shows, the readout of every series, and bounds drawn across the plot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "qt_channel_chart.h"

namespace tarvik {
namespace {

TEST(SeriesPlaces, UnitsTakeLeftThenRightAxisThenAPaneBelow) {
    struct Case {
        std::vector<QString> units;
        std::vector<SeriesPlace> places;
    };
    const std::vector<Case> cases = {
        {{"V"}, {{0, false}}},
        {{"V", "V", "V"}, {{0, false}, {0, false}, {0, false}}},
        {{"V", "mA"}, {{0, false}, {0, true}}},
        {{"mA", "V", "mA"}, {{0, false}, {0, true}, {0, false}}},
        {{"V", "mA", "C"}, {{0, false}, {0, true}, {1, false}}},
        {{"V", "mA", "C", "V", "deg"}, {{0, false}, {0, true}, {1, false}, {0, false}, {1, true}}},
        // A channel without a unit shares an axis only with others without one.
        {{"", "V", ""}, {{0, false}, {0, true}, {0, false}}},
        {{"a", "b", "c", "d", "e", "f", "g", "h"},
         {{0, false},
          {0, true},
          {1, false},
          {1, true},
          {2, false},
          {2, true},
          {3, false},
          {3, true}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placesByUnit(c.units), c.places) << c.units.size() << " units";
    }
}

// The values with some set anew (row index, value).
std::vector<double> withPeaks(const SeriesValues& values,
                              std::initializer_list<std::pair<std::size_t, double>> peaks) {
    std::vector<double> changed = values.copy();
    for (const auto& [row, value] : peaks) changed[row] = value;
    return changed;
}

// Rows 1..n holding a slow wave, with one series' own spikes up and down.
ChartRows waveRows(std::size_t n) {
    ChartRows rows;
    std::vector<double> values(n);
    std::vector<double> times(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = std::sin(static_cast<double>(i) / 5000.0);
        rows.labels.appendRowNumber();
        times[i] = 1.5e9 + 8.0 * static_cast<double>(i);
    }
    rows.values = std::move(values);
    rows.times = std::move(times);
    return rows;
}

ChartSeries waveSeries(const QString& name, const QString& unit, std::size_t n, double scale) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = scale * std::cos(static_cast<double>(i) / 3000.0);
    }
    return {name, unit, std::move(values)};
}

class SeveralSeriesTest : public ::testing::Test {
  protected:
    static constexpr std::size_t kRows = 200000;
    void SetUp() override {
        chart.resize(700, 420);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
    // Three series in volts, milliamperes and degrees: two panes.
    void showThree() {
        std::vector<ChartSeries> more = {waveSeries("current", "mA", kRows, 300),
                                         waveSeries("panel temp", "C", kRows, 40)};
        ChartRows rows = waveRows(kRows);
        // Each series' peaks at rows of its own, between column boundaries.
        rows.values = withPeaks(rows.values, {{1234, 9}, {150001, -7}});
        more[0].values = withPeaks(more[0].values, {{77777, 2500}, {5, -900}});
        more[1].values = withPeaks(more[1].values, {{199990, 120}, {100000, -60}});
        chart.setForm(ChartForm::Line);
        chart.setUnit("V");
        chart.setSeriesName("battery");
        chart.setMoreSeries(std::move(more));
        chart.setRows(std::move(rows));
    }
    QPoint inPane(int pane, double x) const {
        return QPointF(chart.viewXOf(x), chart.panePlotArea(pane).center().y()).toPoint();
    }
    static std::pair<double, double> extremes(const QList<QPointF>& points) {
        double low = 1e300;
        double high = -1e300;
        for (const QPointF& p : points) {
            if (std::isnan(p.y())) continue;
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        return {low, high};
    }

    QtChannelChart chart;
};

TEST_F(SeveralSeriesTest, EverySeriesKeepsItsPeaksAtEveryZoomAndOnBothAxes) {
    showThree();
    const std::vector<std::pair<double, double>> peaks = {{-7, 9}, {-900, 2500}, {-60, 120}};
    struct Step {
        const char* what;
        ChartAxis axis;
        bool zoom;
    };
    for (const Step& step :
         {Step{"records", ChartAxis::Records, false},
          Step{"records zoomed", ChartAxis::Records, true}, Step{"time", ChartAxis::Time, false},
          Step{"time zoomed", ChartAxis::Time, true}}) {
        chart.setAxis(step.axis);
        chart.resetView();
        if (step.zoom) {
            // Still all rows in view, but through the zoomed path.
            const auto full = chart.fullView();
            chart.zoomTo(full.low + 1e-6, full.high - 1e-6);
            chart.zoomTo(full.low, full.high - (full.high - full.low) * 1e-7);
        }
        for (std::size_t s = 0; s < 3; ++s) {
            const QList<QPointF> points = chart.drawnPoints(s);
            EXPECT_LE(points.size(), 4 * chart.panePlotArea(0).width() + 8) << step.what;
            EXPECT_EQ(extremes(points), peaks[s]) << step.what << " series " << s;
        }
    }
}

TEST_F(SeveralSeriesTest, UnitsGetAxesAndPanesThatLineUpAndMoveTogether) {
    showThree();
    ASSERT_EQ(chart.paneCount(), 2);
    EXPECT_EQ(chart.seriesAxisTitle(0), "V");
    EXPECT_EQ(chart.seriesAxisTitle(1), "mA");
    EXPECT_EQ(chart.seriesAxisTitle(2), "C");
    // Each axis spans its own series' values.
    EXPECT_LE(chart.seriesAxisRange(1).first, -900);
    EXPECT_GE(chart.seriesAxisRange(1).second, 2500);
    EXPECT_GT(chart.seriesAxisRange(0).second, 9 - 1e-9);
    EXPECT_LT(chart.seriesAxisRange(0).second, 100);

    const QRectF top = chart.panePlotArea(0);
    const QRectF bottom = chart.panePlotArea(1);
    EXPECT_NEAR(top.left(), bottom.left(), 1);
    EXPECT_NEAR(top.right(), bottom.right(), 1);
    EXPECT_GT(bottom.top(), top.bottom());
    EXPECT_GT(top.height(), 50);
    EXPECT_GT(bottom.height(), 50);
    // The labels under the plot stand under the lower pane.
    for (const QRectF& box : chart.shownLabelBoxes()) EXPECT_GE(box.top(), bottom.bottom());

    // Marker and zoom reach over both panes.
    chart.setMarkedRow(100000);
    ASSERT_TRUE(chart.markerViewX().has_value());
    chart.zoomTo(90000, 110000);
    EXPECT_NEAR(*chart.markerViewX(), chart.viewXOf(100000), 1e-6);
    EXPECT_EQ(extremes(chart.drawnPoints(2)).first, -60);
    // A click in the lower pane picks the record there too.
    std::size_t clicked = 0;
    QObject::connect(&chart, &QtChannelChart::rowClicked, [&](std::size_t row) { clicked = row; });
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, Qt::NoModifier, inPane(1, 100000));
    EXPECT_NEAR(static_cast<double>(clicked), 100000, 20);

    // Back to one channel: one pane, no legend.
    chart.setMoreSeries({});
    chart.setRows(waveRows(1000));
    EXPECT_EQ(chart.paneCount(), 1);
    EXPECT_TRUE(chart.legendTexts().isEmpty());
    EXPECT_EQ(chart.valueAxisTitle(), "V");
}

TEST_F(SeveralSeriesTest, LegendEntriesHideAndShowTheirSeriesAndTheReadoutListsTheShown) {
    showThree();
    EXPECT_EQ(chart.legendTexts(), QStringList({"battery (V)", "current (mA)", "panel temp (C)"}));
    QTest::mouseMove(chart.viewport(), inPane(1, 77778));
    const QStringList lines = chart.readoutText().split('\n');
    ASSERT_EQ(lines.size(), 4);
    // A pixel column holds a few hundred records.
    EXPECT_NEAR(lines[0].section(' ', 0, 0).mid(1).toDouble(), 77778, 700)
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("battery  "));
    EXPECT_TRUE(lines[1].endsWith(" V"));
    EXPECT_TRUE(lines[2].startsWith("current  "));
    EXPECT_TRUE(lines[3].startsWith("panel temp  "));

    const QPoint entry = chart.legendEntryBox(1).center().toPoint();
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, Qt::NoModifier, entry);
    EXPECT_TRUE(chart.drawnPoints(1).isEmpty());
    EXPECT_FALSE(chart.drawnPoints(0).isEmpty());
    // The entry stays, to be clicked back.
    EXPECT_EQ(chart.legendTexts().size(), 3);
    QTest::mouseMove(chart.viewport(), inPane(0, 5000));
    EXPECT_EQ(chart.readoutText().split('\n').size(), 3);
    EXPECT_FALSE(chart.readoutText().contains("current"));

    // New records of the same channels keep it hidden; other channels show all.
    showThree();
    EXPECT_TRUE(chart.drawnPoints(1).isEmpty());
    QTest::mouseClick(chart.viewport(), Qt::LeftButton, Qt::NoModifier,
                      chart.legendEntryBox(1).center().toPoint());
    EXPECT_EQ(extremes(chart.drawnPoints(1)), std::make_pair(-900.0, 2500.0));
}

TEST_F(SeveralSeriesTest, BoundsAreDrawnOnTheirSeriesAxisWhileItIsShown) {
    showThree();
    chart.setBounds(2, {{-20, 50, QColor(Qt::red), "red low -20 C", "red high 50 C"},
                        {-10, std::nan(""), QColor(Qt::yellow), "yellow low -10 C", ""}});
    std::vector<std::pair<double, QColor>> drawn = chart.drawnBounds(2);
    std::sort(drawn.begin(), drawn.end(), [](auto& a, auto& b) { return a.first < b.first; });
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0], std::make_pair(-20.0, QColor(Qt::red)));
    EXPECT_EQ(drawn[1], std::make_pair(-10.0, QColor(Qt::yellow)));
    EXPECT_EQ(drawn[2], std::make_pair(50.0, QColor(Qt::red)));
    EXPECT_TRUE(chart.drawnBounds(1).empty());
    chart.setSeriesShown(2, false);
    EXPECT_TRUE(chart.drawnBounds(2).empty());
    chart.setSeriesShown(2, true);
    chart.zoomTo(10, 5000);  // bounds follow the zoom
    EXPECT_EQ(chart.drawnBounds(2).size(), 3u);
    // One channel alone takes bounds as well.
    chart.setMoreSeries({});
    chart.setRows(waveRows(100));
    chart.setBounds(0, {{0.25, 0.75, QColor(Qt::blue), {}, {}}});
    EXPECT_EQ(chart.drawnBounds(0).size(), 2u);
}

// Two series of one pane, each with a bound: each line's label at its right
// end, in its series' colour, so it is clear whose line it is.
TEST_F(SeveralSeriesTest, BoundLinesAreLabelledInTheirSeriesColour) {
    showThree();
    chart.setAllBounds({{{0.5, std::nan(""), QColor(Qt::red), "red low 0.50 V", ""}},
                        {{std::nan(""), 2000, QColor(Qt::red), "", "red high 2000 mA"}}});
    for (std::size_t s : {0u, 1u}) {
        const std::vector<QtChannelChart::BoundLabel> labels = chart.drawnBoundLabels(s);
        ASSERT_EQ(labels.size(), 1u) << s;
        EXPECT_EQ(labels[0].text, s == 0 ? "red low 0.50 V" : "red high 2000 mA");
        EXPECT_EQ(labels[0].colour, QtChannelChart::seriesColour(s));
        // At the line's end, inside the plot, just above or below the line.
        const QRectF plot = chart.panePlotArea(0);
        const auto [low, high] = chart.seriesAxisRange(s);
        const double v = s == 0 ? 0.5 : 2000;
        const double lineY = plot.bottom() - (v - low) / (high - low) * plot.height();
        EXPECT_NEAR(labels[0].box.right(), plot.right(), 8) << s;
        EXPECT_TRUE(plot.contains(labels[0].box.center())) << s;
        EXPECT_LT(std::min(std::abs(labels[0].box.bottom() - lineY),
                           std::abs(labels[0].box.top() - lineY)),
                  3)
            << s;
    }
    EXPECT_TRUE(chart.drawnBoundLabels(2).empty());
    chart.setSeriesShown(1, false);
    EXPECT_TRUE(chart.drawnBoundLabels(1).empty());
    EXPECT_EQ(chart.drawnBoundLabels(0).size(), 1u);
}

TEST_F(SeveralSeriesTest, PicturesHoldEveryPane) {
    showThree();
    const QImage image = chart.picture(QSize(900, 600));
    ASSERT_EQ(image.size(), QSize(900, 600) * image.devicePixelRatio());
    // The third series' colour shows in the lower half, where its pane is.
    const QColor wanted = QtChannelChart::seriesColour(2);
    bool found = false;
    for (int y = image.height() / 2; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x) {
            found = image.pixelColor(x, y) == wanted;
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tarvik
