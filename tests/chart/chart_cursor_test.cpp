// The cursor across the panes and its readout: where it stands, following
// the mouse and the navigator, and what it tells of the records there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QTest>
#include <cmath>
#include <vector>

#include "chart_time.h"
#include "qt_channel_chart.h"

namespace tarvik {
namespace {

const double kStart = *utcSeconds("2017-03-04 10:00:00 UTC");

class ChartCursorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chart.resize(700, 420);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
    // Records 1..n ten seconds apart holding 1..n volts, with the
    // current and the temperature of each: two panes.
    void showThree(std::size_t n) {
        ChartRows rows;
        std::vector<double> volts(n), current(n), temp(n), times(n);
        for (std::size_t i = 0; i < n; ++i) {
            volts[i] = static_cast<double>(i + 1);
            current[i] = 100.0 + static_cast<double>(i);
            temp[i] = -static_cast<double>(i);
            times[i] = kStart + 10.0 * static_cast<double>(i);
            rows.labels.appendRowNumber();
        }
        rows.values = std::move(volts);
        rows.times = std::move(times);
        chart.setForm(ChartForm::Line);
        chart.setUnit("V");
        chart.setSeriesName("battery");
        chart.setMoreSeries(
            {{"current", "mA", std::move(current)}, {"panel temp", "C", std::move(temp)}});
        chart.setRows(std::move(rows));
        QApplication::processEvents();
    }
    QPoint inPane(int pane, double x) const {
        return QPointF(chart.viewXOf(x), chart.panePlotArea(pane).center().y()).toPoint();
    }

    QtChannelChart chart;
};

TEST_F(ChartCursorTest, TheCursorCrossesEveryPaneAtTheMouseElseAtTheNavigatorsRecord) {
    showThree(30);
    chart.setStations({{kStart + 40, "OK0TRV"}, {kStart + 40, "DL0ABC"}, {kStart + 50, ""}});
    ASSERT_EQ(chart.paneCount(), 2);
    EXPECT_FALSE(chart.cursorLine().has_value());
    EXPECT_EQ(chart.readoutText(), "");

    // The navigator's record, with its values read out, the mouse away.
    chart.setMarkedRow(20);
    std::optional<QLineF> line = chart.cursorLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_NEAR(line->x1(), chart.viewXOf(20), 1e-9);
    EXPECT_NEAR(line->y1(), chart.panePlotArea(0).top(), 1e-9);
    EXPECT_NEAR(line->y2(), chart.panePlotArea(1).bottom(), 1e-9);
    EXPECT_EQ(chart.readoutText(),
              "#20  2017-03-04 10:03:10 UTC\nbattery  20 V\ncurrent  119 mA\npanel temp  -19 C");

    // The mouse in the lower pane: the cursor stands on its record, in both panes.
    QTest::mouseMove(chart.viewport(), inPane(1, 5.3));
    line = chart.cursorLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_NEAR(line->x1(), chart.viewXOf(5), 1e-9);
    EXPECT_NEAR(line->y1(), chart.panePlotArea(0).top(), 1e-9);
    EXPECT_NEAR(line->y2(), chart.panePlotArea(1).bottom(), 1e-9);
    EXPECT_EQ(chart.readoutText(),
              "#5  2017-03-04 10:00:40 UTC  OK0TRV, DL0ABC\nbattery  5 V\ncurrent  104 mA\n"
              "panel temp  -4 C");

    // Away from the plot it goes back to the navigator's record, and follows it.
    QTest::mouseMove(chart.viewport(), QPoint(1, 1));
    EXPECT_NEAR(chart.cursorLine()->x1(), chart.viewXOf(20), 1e-9);
    chart.setMarkedRow(7);
    EXPECT_NEAR(chart.cursorLine()->x1(), chart.viewXOf(7), 1e-9);
    EXPECT_TRUE(chart.readoutText().startsWith("#7  2017-03-04 10:01:00 UTC\n"));
    QTest::mouseMove(chart.viewport(), inPane(0, 12));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart, &leave);
    EXPECT_NEAR(chart.cursorLine()->x1(), chart.viewXOf(7), 1e-9);

    // On the time axis it stands at the record's time.
    chart.setAxis(ChartAxis::Time);
    EXPECT_NEAR(chart.cursorLine()->x1(), chart.viewXOf(kStart + 60), 1e-6);
}

// Records stamped with one second, as a capture's timestamp frame stamps the
// frames after it: 10:41:00 four times, then 10:41:30 and 10:42:00 twice.
ChartRows sharedSeconds(const std::vector<double>& values) {
    const double at = *utcSeconds("2017-03-04 10:41:00 UTC");
    const std::vector<double> offsets{0, 0, 0, 0, 30, 60, 60};
    ChartRows rows;
    std::vector<double> times;
    for (double offset : offsets) {
        times.push_back(at + offset);
        rows.labels.appendText(utcText(at + offset).mid(11, 8).toStdString());
    }
    rows.values = values;
    rows.times = std::move(times);
    return rows;
}

TEST_F(ChartCursorTest, RecordsOfOneSecondArePointsThereAndTheReadoutListsEveryOne) {
    const std::vector<double> values{8, 24, 11, 17, 20, 5, 9};
    const double at = *utcSeconds("2017-03-04 10:41:00 UTC");
    chart.setRows(sharedSeconds(values));
    chart.setUnit("C");
    chart.setForm(ChartForm::Line);
    chart.setAxis(ChartAxis::Time);
    QApplication::processEvents();

    // The line passes each second once; each record there is a mark of its own.
    QList<QPointF> line = chart.drawnPoints(0);
    ASSERT_EQ(line.size(), 3);
    EXPECT_EQ(line[0], QPointF(at, 15));
    EXPECT_EQ(line[2], QPointF(at + 60, 7));
    EXPECT_EQ(chart.drawnMarks(0),
              QList<QPointF>({{at, 8}, {at, 24}, {at, 11}, {at, 17}, {at + 60, 5}, {at + 60, 9}}));

    QTest::mouseMove(chart.viewport(),
                     QPointF(chart.viewXOf(at + 4), chart.panePlotArea(0).center().y()).toPoint());
    EXPECT_NEAR(chart.cursorLine()->x1(), chart.viewXOf(at), 1e-6);
    EXPECT_EQ(chart.readoutText(),
              "#1  2017-03-04 10:41:00 UTC  8 C\n#2  2017-03-04 10:41:00 UTC  24 C\n"
              "#3  2017-03-04 10:41:00 UTC  11 C\n#4  2017-03-04 10:41:00 UTC  17 C");
    // The navigator's record brings the others of its second along.
    QTest::mouseMove(chart.viewport(), QPoint(1, 1));
    chart.setMarkedRow(7);
    EXPECT_EQ(chart.readoutText(),
              "#6  2017-03-04 10:42:00 UTC  5 C\n#7  2017-03-04 10:42:00 UTC  9 C");

    // On the record axis the row labels stay the records' times, repeated.
    chart.setAxis(ChartAxis::Records);
    EXPECT_TRUE(chart.drawnMarks(0).isEmpty());
    EXPECT_EQ(chart.shownCategoryLabels().mid(0, 4),
              QStringList({"10:41:00", "10:41:00", "10:41:00", "10:41:00"}));
    EXPECT_EQ(chart.readoutText(), "#7  2017-03-04 10:42:00 UTC  9 C");
}

// The bar under the cursor holds what the readout tells: a record's own value,
// or where a bar stands for several records, the highest of those it lists.
TEST_F(ChartCursorTest, TheBarAtTheCursorShowsTheValuesTheReadoutTells) {
    const auto expectAgreement = [&](double x, const char* where) {
        const std::vector<std::size_t> rows = chart.rowsAtAxis(x);
        ASSERT_FALSE(rows.empty()) << where << " at " << x;
        double high = 0;
        double low = 0;
        for (std::size_t row : rows) {
            high = std::max(high, chart.state().rows.values[row - 1]);
            low = std::min(low, chart.state().rows.values[row - 1]);
        }
        const std::optional<std::pair<double, double>> bar = chart.drawnBarAt(x);
        ASSERT_TRUE(bar.has_value()) << where << " at " << x;
        EXPECT_EQ(bar->second, high) << where << " at " << x << ", first record " << rows.front();
        EXPECT_EQ(bar->first, low) << where << " at " << x;
    };
    // More records than pixel columns: every column of bars stands for its records.
    constexpr std::size_t kRows = 1601;
    ChartRows rows;
    std::vector<double> values(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        values[i] = i % 5 == 3 ? 24 : 8;
        rows.labels.appendRowNumber();
    }
    rows.values = std::move(values);
    chart.setRows(std::move(rows));
    chart.setForm(ChartForm::Bar);
    QApplication::processEvents();
    const QRectF plot = chart.panePlotArea(0);
    for (double px = plot.left() + 0.5; px < plot.right(); px += 1) {
        const double x = chart.axisValueAt(QPointF(px, plot.center().y()));
        if (chart.rowsAtAxis(x).size() < 2) continue;
        expectAgreement(x, "column");
    }
    // Zoomed in, a bar a record.
    chart.zoomTo(100.5, 140.5);
    for (double row = 101; row <= 140; ++row) expectAgreement(row, "zoomed");

    // Records of one second on the time axis: side by side, each its own value.
    const std::vector<double> shared{8, 24, 11, 17, 20, 5, 9};
    chart.setRows(sharedSeconds(shared));
    chart.setAxis(ChartAxis::Time);
    QApplication::processEvents();
    const double at = *utcSeconds("2017-03-04 10:41:00 UTC");
    std::vector<double> seen;
    for (double x = at - 12; x < at + 12; x += 0.25) {
        // Between bars the outline runs along 0.
        const auto bar = chart.drawnBarAt(x);
        if (bar && bar->second != 0 && (seen.empty() || seen.back() != bar->second))
            seen.push_back(bar->second);
    }
    EXPECT_EQ(seen, std::vector<double>({8, 24, 11, 17}));
    QTest::mouseMove(chart.viewport(),
                     QPointF(chart.viewXOf(at), chart.panePlotArea(0).center().y()).toPoint());
    EXPECT_EQ(chart.readoutText().count(QStringLiteral("10:41:00")), 4);
}

}  // namespace
}  // namespace tarvik
