// The chart in the window: what it shows after a change of axis, a click that
// moves the navigator, the time box and the check boxes standing on the chart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <QXYSeries>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

#include "chart_time.h"
#include "qt_channel_chart.h"
#include "sample_capture.h"
#include "window_fixture.h"

namespace tarvik {
namespace {

// The chart on screen is the chart as it is: a change of axis by a click on
// "UTC" (which stands on the chart) leaves nothing of the old axis behind.
class ChartOnScreenTest : public testing::WindowTest {
  protected:
    // Pixels of the chart's area that differ between the screen and a fresh drawing.
    int stalePixels() {
        QApplication::processEvents();
        const QRect area(w().chart->mapTo(window.get(), QPoint(0, 0)), w().chart->size());
        const QImage shown = window->screen()
                                 ->grabWindow(window->winId())
                                 .toImage()
                                 .copy(area)
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.size() != fresh.size()) return -1;
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                differing += shown.pixel(x, y) != fresh.pixel(x, y) ? 1 : 0;
        }
        return differing;
    }
};

TEST_F(ChartOnScreenTest, TickingUtcLeavesOneAxisAndOneMarker) {
    const testing::Bytes capture = testing::syntheticCapture({.frames = 300});
    window->resize(window->defaultSize());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->openFiles({write(QStringLiteral("pass.kss"), capture)});
    ASSERT_EQ(stalePixels(), 0);
    for (bool utc : {true, false, true}) {
        SCOPED_TRACE(utc ? "ticked" : "unticked");
        QTest::mouseClick(w().utcBox, Qt::LeftButton, {}, QPoint(8, 8));
        ASSERT_EQ(w().utcBox->isChecked(), utc);
        EXPECT_EQ(w().chart->axisTitle().startsWith(QStringLiteral("UTC")), utc);
        EXPECT_EQ(stalePixels(), 0);
    }
}

}  // namespace
}  // namespace tarvik

namespace tarvik::testing {
namespace {

class WindowChartTest : public WindowTest {
  protected:
    // `n` beacons, ten seconds apart, channel 5 = position.
    void openBeacons(int n) {
        Bytes capture;
        for (int i = 1; i <= n; ++i) {
            const int s = 10 * i;
            char stamp[40];
            std::snprintf(stamp, sizeof stamp, "2017-03-04 10:%02d:%02d UTC", s / 60 % 60, s % 60);
            append(capture, kissTimestamp(stamp));
            addRecord(capture, RecordGroup::Beacon, values({{5, i}}));
        }
        openKiss({write("pass.kss", capture)});
    }
    QPoint chartPoint(double x) const {
        return QPointF(w().chart->viewXOf(x), w().chart->chart()->plotArea().center().y())
            .toPoint();
    }
};

TEST_F(WindowChartTest, AClickMovesTheNavigatorAndTheMarkerFollowsIt) {
    window->show();
    openBeacons(30);
    ASSERT_EQ(window->selectedChannel(), 5);
    QTest::mouseClick(w().chart->viewport(), Qt::LeftButton, Qt::NoModifier, chartPoint(17));
    EXPECT_EQ(w().navigator->value(), 17);
    EXPECT_EQ(w().frameCounter->text(), "#17 / 30");
    EXPECT_NEAR(*w().chart->markerViewX(), w().chart->viewXOf(17), 1e-9);
    scrollTo(4);
    EXPECT_NEAR(*w().chart->markerViewX(), w().chart->viewXOf(4), 1e-9);
}

TEST_F(WindowChartTest, TheTimeBoxSwitchesTheAxisAndTheValueAxisCarriesTheUnit) {
    window->show();
    openBeacons(30);
    EXPECT_EQ(w().chart->valueAxisTitle(), "%");
    w().utcBox->click();
    EXPECT_EQ(w().chart->state().axis, ChartAxis::Time);
    EXPECT_EQ(w().chart->axisTitle(), "UTC");
    // Another channel keeps the axis.
    window->selectChannel(2);
    EXPECT_EQ(w().chart->state().axis, ChartAxis::Time);
    w().utcBox->click();
    EXPECT_EQ(w().chart->state().axis, ChartAxis::Records);
}

// The check boxes stand on the chart's corner; the labels make way for them.
TEST_F(WindowChartTest, NoAxisLabelLiesUnderTheCheckBoxes) {
    window->show();
    for (int n : {40, 600}) {
        openBeacons(n);
        for (bool time : {false, true}) {
            w().utcBox->setChecked(time);
            const QRect covered = w().barFormBox->geometry()
                                      .united(w().utcBox->geometry())
                                      .translated(-w().chart->pos());
            const QList<QRectF> boxes = w().chart->shownLabelBoxes();
            ASSERT_FALSE(boxes.isEmpty());
            for (const QRectF& box : boxes)
                EXPECT_FALSE(box.intersects(QRectF(covered))) << n << " " << time;
        }
    }
    for (QWidget* control :
         {static_cast<QWidget*>(w().barFormBox), static_cast<QWidget*>(w().utcBox),
          static_cast<QWidget*>(w().screenshotButton)}) {
        EXPECT_FALSE(control->toolTip().isEmpty());
    }
}

}  // namespace
}  // namespace tarvik::testing
