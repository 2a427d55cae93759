// The chart under the mouse, without a window: zoom, pan, range zoom and reset,
// the readout and the marker, the time axis, and saving or copying the chart as
// a picture.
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

namespace tarvik {
namespace {

constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();

// Builds n records whose values climb from 0 to 99 and start again (i % 100), each labelled with
// its row number. On the records axis record i + 1 holds values[i], so 1000 records give a full
// view of 0.5 to 1000.5, half a unit past the first and the last.
ChartRows rampRows(std::size_t n) {
    ChartRows rows;
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = static_cast<double>(i % 100);
        rows.labels.appendRowNumber();
    }
    rows.values = std::move(values);
    return rows;
}

// Every test gets one QtChannelChart shown at a fixed 673 by 233. This keeps the pixel-to-axis
// arithmetic the same from run to run, along with the 673 by 233 default picture size that later
// tests expect.
class ChartMouseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chart.resize(673, 233);
        chart.show();
        // Waits for the window to be exposed, so the plot area has its laid-out size before any
        // test maps axis values to pixels.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
    // The view point at axis value x, halfway up the plot.
    QPoint at(double x) const {
        // toPoint rounds to whole pixels, so the point can sit up to half a pixel off x. Tests
        // therefore allow a pixel's worth of axis units or pick an x well inside a record.
        return QPointF(chart.viewXOf(x), chart.chart()->plotArea().center().y()).toPoint();
    }
    void wheel(const QPoint& p, int delta) {
        // One notch is an angle delta of 120: positive deltas zoom in and negative ones zoom out.
        // The event goes to the viewport, where the chart takes its mouse input, and carries no
        // pixel delta.
        QWheelEvent event(p, chart.mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart.viewport(), &event);
    }
    void drag(const QPoint& from, const QPoint& to,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Press, a move to the midpoint, a move to the end, then release, so the chart sees motion
        // between press and release as a hand-made drag would give it.
        QTest::mousePress(chart.viewport(), Qt::LeftButton, modifiers, from);
        QTest::mouseMove(chart.viewport(), (from + to) / 2);
        QTest::mouseMove(chart.viewport(), to);
        QTest::mouseRelease(chart.viewport(), Qt::LeftButton, modifiers, to);
    }
    // Span of the visible axis range; 1000 records shown unzoomed give 1000.
    double width() const { return chart.view().high - chart.view().low; }

    QtChannelChart chart;
};

TEST_F(ChartMouseTest, WheelZoomsAroundTheCursorAndBackOut) {
    chart.setRows(rampRows(1000));
    ASSERT_FALSE(chart.isZoomed());
    const QPoint p = at(250);
    // The axis value under the cursor before zooming; each zoom below must keep it at the same
    // pixel.
    const double under = chart.axisValueAt(p);
    wheel(p, 120);
    EXPECT_TRUE(chart.isZoomed());
    // One notch scales the span by 0.8, so 1000 becomes 800. Three more notches give 1000 × 0.8^4
    // = 409.6.
    EXPECT_NEAR(width(), 1000 * 0.8, 1e-6);
    EXPECT_NEAR(chart.axisValueAt(p), under, 1e-6);
    wheel(p, 3 * 120);
    EXPECT_NEAR(width(), 1000 * std::pow(0.8, 4), 1e-6);
    EXPECT_NEAR(chart.axisValueAt(p), under, 1e-6);
    // Out past everything: the whole list, not more.
    wheel(p, -20 * 120);
    EXPECT_FALSE(chart.isZoomed());
    // Exact equality: zooming out clamps to the full range's half-unit margins, not merely close
    // to them.
    EXPECT_EQ(chart.view().low, 0.5);
    EXPECT_EQ(chart.view().high, 1000.5);
    // In as far as it goes: two records.
    wheel(p, 100 * 120);
    // The narrowest span is 2 axis units, however many notches are sent.
    EXPECT_NEAR(width(), 2, 1e-9);
}

TEST_F(ChartMouseTest, DragPansAndStopsAtTheEnds) {
    chart.setRows(rampRows(1000));
    chart.zoomTo(100, 200);
    // With the view 100 units wide, one pixel spans 100 / plot width axis units.
    const double perPixel = 100 / chart.chart()->plotArea().width();
    drag(at(150), at(150) + QPoint(-100, 0));
    // Dragging the content 100 pixels left brings later records into view, so low grows by about
    // 100 pixels' worth. Two pixels of slack cover the rounding in at().
    EXPECT_NEAR(chart.view().low, 100 + 100 * perPixel, 2 * perPixel);
    EXPECT_NEAR(width(), 100, 1e-9);
    chart.zoomTo(30, 130);
    // Dragging right by 400 pixels would move the view left by more than the 29.5 units it has to
    // spare, so low stops at 0.5 and the span stays 100.
    drag(at(40), at(40) + QPoint(400, 0));
    EXPECT_EQ(chart.view().low, 0.5);
    EXPECT_NEAR(width(), 100, 1e-9);
}

TEST_F(ChartMouseTest, ShiftDragZoomsToTheBandedRange) {
    chart.setRows(rampRows(1000));
    drag(at(300), at(400), Qt::ShiftModifier);
    // Unzoomed, one pixel spans 1000 / plot width units, and the band's ends may miss by that
    // much.
    const double perPixel = 1000 / chart.chart()->plotArea().width();
    EXPECT_NEAR(chart.view().low, 300, perPixel);
    EXPECT_NEAR(chart.view().high, 400, perPixel);
    // A band of a pixel or two is a click, not a zoom.
    const auto before = chart.view();
    drag(at(350), at(350) + QPoint(2, 0), Qt::ShiftModifier);
    EXPECT_EQ(chart.view().low, before.low);
    EXPECT_EQ(chart.view().high, before.high);
}

TEST_F(ChartMouseTest, KeysZoomAndDoubleClickOrHomeShowEverythingAgain) {
    chart.setRows(rampRows(1000));
    // The two gestures that must each bring back the full view: a double-click in the plot, and
    // the Home key with focus on the chart.
    const std::function<void()> resets[] = {
        [&] { QTest::mouseDClick(chart.viewport(), Qt::LeftButton, Qt::NoModifier, at(500)); },
        [&] {
            chart.setFocus();
            QTest::keyClick(&chart, Qt::Key_Home);
        },
    };
    // The keyboard zooms about the middle as well.
    chart.setFocus();
    // Plus zooms by 0.8 about the view's middle: 1000 becomes 800 and the centre stays at 500.5,
    // midway between 0.5 and 1000.5. Minus then returns to the full view.
    QTest::keyClick(&chart, Qt::Key_Plus);
    EXPECT_NEAR(width(), 800, 1e-6);
    EXPECT_NEAR(chart.view().low + width() / 2, 500.5, 1e-6);
    QTest::keyClick(&chart, Qt::Key_Minus);
    EXPECT_FALSE(chart.isZoomed());
    for (const auto& reset : resets) {
        // Each gesture starts from a zoomed 100..200 view, so isZoomed turning false comes from
        // that gesture alone.
        chart.zoomTo(100, 200);
        ASSERT_TRUE(chart.isZoomed());
        reset();
        EXPECT_FALSE(chart.isZoomed());
        EXPECT_EQ(chart.view().high, 1000.5);
    }
}

// A million records zoomed or panned anywhere still reach Qt Charts as about
// two points per pixel column, and a spike inside the view is not lost.
TEST_F(ChartMouseTest, EveryZoomKeepsTheColumnReduction) {
    // Values repeat 0..99 except for one spike of 5000 at index 654321, which is record 654322 on
    // the records axis.
    ChartRows rows = rampRows(1000000);
    std::vector<double> values = rows.values.copy();
    values[654321] = 5000;
    rows.values = std::move(values);
    std::vector<double> times(rows.values.size());
    // Index i has time 1.5e9 + i, so record r (index r - 1) sits at 1.5e9 - 1 + r. That is why
    // origin is 1.5e9 - 1 below: each low/high pair then names the same records on both axes.
    for (std::size_t i = 0; i < times.size(); ++i) times[i] = 1.5e9 + static_cast<double>(i);
    rows.times = std::move(times);
    chart.setRows(std::move(rows));
    // Plot width truncated to whole pixel columns, the unit of the point budget.
    const int columns = static_cast<int>(chart.chart()->plotArea().width());
    for (ChartAxis axis : {ChartAxis::Records, ChartAxis::Time}) {
        chart.setAxis(axis);
        const double origin = axis == ChartAxis::Time ? 1.5e9 - 1 : 0;
        for (ChartForm form : {ChartForm::Line, ChartForm::Bar}) {
            chart.setForm(form);
            // The three ranges are everything, a tenth of the records, and a thousand records; the
            // spike at record 654322 lies inside all three.
            for (const auto& [low, high] :
                 {std::pair{1.0, 1000000.0}, {600000.0, 700000.0}, {654000.0, 655000.0}}) {
                chart.zoomTo(origin + low, origin + high);
                // Line form may hand Qt Charts at most two points per column plus 8, and bar form
                // at most four per column plus 16.
                const qsizetype most = form == ChartForm::Line ? 2 * columns + 8 : 4 * columns + 16;
                EXPECT_LE(chart.drawnPointCount(), most) << low << " " << high;
                // In line form the test reads series 1 as the line; in bar form it reads the upper
                // series of the area series at index 0.
                const auto* series =
                    form == ChartForm::Line
                        ? static_cast<QXYSeries*>(chart.chart()->series().at(1))
                        : static_cast<QXYSeries*>(
                              static_cast<QAreaSeries*>(chart.chart()->series().at(0))
                                  ->upperSeries());
                double top = 0;
                // The highest drawn y must be exactly 5000, so reducing each column to a few
                // points keeps the column's maximum.
                for (const QPointF& p : series->points()) top = std::max(top, p.y());
                EXPECT_EQ(top, 5000) << low << " " << high;
            }
            // Panning 200 pixels away from the last range must stay within the same budget.
            chart.panByPixels(-200);
            EXPECT_LE(chart.drawnPointCount(),
                      form == ChartForm::Line ? 2 * columns + 8 : 4 * columns + 16);
        }
    }
}

TEST_F(ChartMouseTest, ReadoutNamesTheRecordUnderTheMouseAndAClickPicksIt) {
    ChartRows rows = rampRows(50);
    std::vector<double> values = rows.values.copy();
    // Index 11 is record 12: it gets the value 42.5 and the only time. Every other record keeps
    // its ramp value and has no time.
    values[11] = 42.5;
    rows.values = std::move(values);
    std::vector<double> times(50, kNoTime);
    times[11] = *utcSeconds("2017-03-04 10:15:05 UTC");
    rows.times = std::move(times);
    chart.setRows(std::move(rows));
    chart.setUnit("mA");
    // The axes take their new labels' room before the plot's place is read.
    QApplication::processEvents();
    std::size_t clicked = 0;
    // rowClicked carries the record number as shown on the axis, so a click at x = 30 gives 30.
    QObject::connect(&chart, &QtChannelChart::rowClicked, [&](std::size_t row) { clicked = row; });

    // x = 12.2 falls within record 12's unit (11.5 to 12.5), so the readout names #12 with its
    // time, value and unit.
    QTest::mouseMove(chart.viewport(), at(12.2));
    EXPECT_EQ(chart.readoutText(), "#12  2017-03-04 10:15:05 UTC  42.5 mA");
    // Record 13 is index 12, with value 12 % 100 = 12 and no time.
    QTest::mouseMove(chart.viewport(), at(13));
    EXPECT_EQ(chart.readoutText(), "#13  no time  12 mA");
    QTest::mouseMove(chart.viewport(), QPoint(2, 2));  // beside the plot
    EXPECT_EQ(chart.readoutText(), "");

    QTest::mouseClick(chart.viewport(), Qt::LeftButton, Qt::NoModifier, at(30));
    EXPECT_EQ(clicked, 30u);
    // A drag is no click.
    clicked = 0;
    // After zooming to 10..40, a 40-pixel drag pans the view; rowClicked must not fire for it.
    chart.zoomTo(10, 40);
    drag(at(20), at(20) + QPoint(40, 0));
    EXPECT_EQ(clicked, 0u);
}

// The chart's tool tip shows beside the plot, never over the values read.
TEST_F(ChartMouseTest, TheToolTipStaysOffThePlotWhileValuesAreRead) {
    chart.setRows(rampRows(50));
    chart.setToolTip(QStringLiteral("graphical value"));
    const auto askForTip = [&](const QPoint& p) {
        // Sends the ToolTip help event Qt sends after hovering, at viewport point p and at its
        // global position.
        QHelpEvent help(QEvent::ToolTip, p, chart.viewport()->mapToGlobal(p));
        QApplication::sendEvent(chart.viewport(), &help);
    };
    askForTip(QPoint(2, 2));  // beside the plot
    // In the corner outside the plot, the chart's own tip shows as usual.
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("graphical value"));

    // Reading a value takes it away (Qt lets a tip fade for a moment), and
    // it does not come back over the plot.
    QTest::mouseMove(chart.viewport(), at(12));
    ASSERT_NE(chart.readoutText(), "");
    // Waits up to 5 seconds for the fading tip to disappear.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    // A fresh request over the plot, while the readout is showing, yields no tip at all.
    askForTip(at(12));
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(ChartMouseTest, TheMarkerStandsOnTheMarkedRecordWhileItIsInView) {
    ChartRows rows = rampRows(100);
    std::vector<double> times(100);
    // Record r (index r - 1) is at time 1000 + 10(r - 1); index 49, which is record 50, has no
    // time.
    for (std::size_t i = 0; i < 100; ++i) times[i] = 1000.0 + 10 * static_cast<double>(i);
    times[49] = kNoTime;
    rows.times = std::move(times);
    chart.setRows(std::move(rows));
    chart.setMarkedRow(20);
    ASSERT_TRUE(chart.markerViewX().has_value());
    // With record 20 marked, its marker on the records axis stands at x = 20.
    EXPECT_NEAR(*chart.markerViewX(), chart.viewXOf(20), 1e-9);
    chart.zoomTo(50, 90);
    // Zoomed to 50..90, record 20 is out of view, so there is no marker position.
    EXPECT_FALSE(chart.markerViewX().has_value());
    chart.resetView();
    chart.setAxis(ChartAxis::Time);
    // On the time axis record 20 stands at 1000 + 10 × 19 = 1190.
    EXPECT_NEAR(*chart.markerViewX(), chart.viewXOf(1190), 1e-9);
    chart.setMarkedRow(50);  // a record without a time has no place on the time axis
    EXPECT_FALSE(chart.markerViewX().has_value());
    // A marked row of 0 also yields no marker position.
    chart.setMarkedRow(0);
    EXPECT_FALSE(chart.markerViewX().has_value());
}

TEST_F(ChartMouseTest, TimeAxisPlacesRecordsAtTheirTimesAndCountsTheOnesWithout) {
    // Two passes, ninety minutes apart, out of order, and two records without a time.
    const double first = *utcSeconds("2017-03-04 10:00:00 UTC");
    ChartRows rows = rampRows(22);
    std::vector<double> times(22);
    // Indices 0..9 (records 1..10) form the later pass, starting at first + 5400 in 10-second
    // steps. Indices 10..19 (records 11..20) form the earlier pass, starting at first.
    for (std::size_t i = 0; i < 10; ++i) times[i] = first + 5400 + 10 * static_cast<double>(i);
    for (std::size_t i = 10; i < 20; ++i) times[i] = first + 10 * static_cast<double>(i - 10);
    times[20] = kNoTime;
    times[21] = kNoTime;
    rows.times = std::move(times);
    chart.setRows(std::move(rows));
    chart.setForm(ChartForm::Line);
    // The records axis has no title; the time axis names its zone and counts the records left out.
    EXPECT_EQ(chart.axisTitle(), "");
    chart.setAxis(ChartAxis::Time);
    EXPECT_EQ(chart.axisTitle(), "UTC (2 records without a time left out)");
    // The full time view spans both passes, from before first to past first + 5490, the last time.
    EXPECT_LT(chart.view().low, first);
    EXPECT_GT(chart.view().high, first + 5490);

    // Record 11 (index 10) has the earliest time, first, and a point one second before it still
    // picks that record.
    EXPECT_EQ(chart.rowAt(at(first - 1)), 11u);  // 10:00:00
    // One break in the line between the passes.
    const auto* line = static_cast<QXYSeries*>(chart.chart()->series().at(1));
    int breaks = 0;
    // NaN y values are gaps in the line. Exactly one must appear, for the 5310 seconds between
    // first + 90 and first + 5400.
    for (const QPointF& p : line->points()) breaks += std::isnan(p.y()) ? 1 : 0;
    EXPECT_EQ(breaks, 1);
    const QStringList labels = chart.shownCategoryLabels();
    ASSERT_FALSE(labels.isEmpty());
    // The first category label ends with the date, set on its own line after a newline.
    EXPECT_TRUE(labels.front().endsWith("\n2017-03-04")) << labels.front().toStdString();

    // Close up, under the mouse at 11:30:21 stands record 3 (11:30:20).
    chart.zoomTo(first + 5380, first + 5500);
    // Records 3 and 4 (indices 2 and 3) stand at first + 5420 and first + 5430. 5421 is nearer
    // record 3 and 5426 is nearer record 4.
    EXPECT_EQ(chart.rowAt(at(first + 5421)), 3u);
    EXPECT_EQ(chart.rowAt(at(first + 5426)), 4u);

    chart.setAxis(ChartAxis::Records);
    EXPECT_EQ(chart.axisTitle(), "");
    // Back on the records axis, the view ends at 22.5, half a unit past record 22.
    EXPECT_EQ(chart.view().high, 22.5);
}

TEST(ChartPictureSize, TypedSizesAreRead) {
    // x, X, * and the multiplication sign all separate width from height, with blanks allowed
    // around the parts. A lone number, a zero side, an oversized side or a non-numeric side each
    // give an empty QSize.
    const std::pair<const char*, QSize> table[] = {
        {"1600 x 900", {1600, 900}},
        {"800x600", {800, 600}},
        {" 640 X 480 ", {640, 480}},
        {"320*200", {320, 200}},
        {"800 \u00D7 600", {800, 600}},
        {"800", {}},
        {"0 x 600", {}},
        {"20000 x 600", {}},
        {"a x b", {}},
    };
    for (const auto& [text, size] : table)
        EXPECT_EQ(pictureSizeFrom(QString::fromUtf8(text)), size) << text;
}

// Where the series' colour is in a picture.
QRect seriesBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Bluish pixels (little red, some green, much blue) count as the series. Each one
            // widens the box, which stays empty when none is found.
            if (c.red() < 40 && c.green() > 40 && c.green() < 100 && c.blue() > 130)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Adds a temporary directory, removed along with the fixture, and gives the chart 500 records.
class ChartPictureTest : public ChartMouseTest {
  protected:
    void SetUp() override {
        ChartMouseTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        chart.setRows(rampRows(500));
    }
    QTemporaryDir dir;
};

TEST_F(ChartPictureTest, SavedAsPngOrSvgAtTheChartsOrAChosenSize) {
    struct Case {
        const char* name;
        QSize asked;
        QSize made;
    };
    // An empty asked size means the chart's shown size of 673 by 233; otherwise the picture is
    // made at the asked size.
    const Case cases[] = {
        {"shown.png", {}, {673, 233}},
        {"large.png", {1200, 500}, {1200, 500}},
        {"shown.svg", {}, {673, 233}},
        {"large.svg", {1200, 500}, {1200, 500}},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        QString error;
        ASSERT_TRUE(chart.savePicture(path, c.asked, &error)) << error.toStdString();
        // A PNG is checked by its decoded size. An SVG is checked by its width attribute, and by
        // rendering it and comparing where the series lands.
        if (path.endsWith(".png")) {
            EXPECT_EQ(QImage(path).size(), c.made) << c.name;
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray svg = file.readAll();
            EXPECT_TRUE(svg.contains("<svg")) << c.name;
            // Only the opening of the width attribute and its number are matched; whatever follows
            // the digits is not checked.
            EXPECT_TRUE(svg.contains(QStringLiteral("width=\"%1").arg(c.made.width()).toLatin1()))
                << c.name;
            // Drawn where the picture draws it, at the same scale.
            QSvgRenderer renderer(svg);
            QImage drawn(c.made, QImage::Format_RGB32);
            drawn.fill(Qt::white);
            QPainter painter(&drawn);
            renderer.render(&painter);
            painter.end();
            // The raster picture at the same asked size is the reference. The SVG, rendered onto
            // white, must put both corners of the series box within 4 pixels of it (Manhattan
            // distance).
            const QRect expected = seriesBox(chart.picture(c.asked));
            const QRect got = seriesBox(drawn);
            ASSERT_FALSE(expected.isEmpty());
            for (const QPoint& d :
                 {got.topLeft() - expected.topLeft(), got.bottomRight() - expected.bottomRight()}) {
                EXPECT_LE(d.manhattanLength(), 4) << c.name;
            }
        }
    }
    // Nothing but the pictures: no temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

TEST_F(ChartPictureTest, FailuresAreToldAndLeaveNoFile) {
    // A .bmp name is refused and a path inside a missing directory cannot be written. Both report
    // why in error and leave no file at the path.
    const std::pair<QString, const char*> table[] = {
        {dir.filePath("chart.bmp"), "not a .png or .svg name"},
        {dir.filePath("missing/chart.png"), "cannot write"},
    };
    for (const auto& [path, why] : table) {
        QString error;
        EXPECT_FALSE(chart.savePicture(path, {}, &error));
        EXPECT_TRUE(error.contains(why)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(ChartPictureTest, TheContextMenuSavesCopiesAndChoosesTheSize) {
    QString filter;
    // The chooser receives the filter text and returns menu.svg when the filter mentions svg, else
    // menu.png; filter keeps the last text passed.
    chart.setSaveChooser([&](QWidget*, const QString& f) {
        filter = f;
        return dir.filePath(f.contains("svg") ? "menu.svg" : "menu.png");
    });
    // The caller owns the menu makeContextMenu returns; the unique_ptr deletes it at the end of
    // the test.
    std::unique_ptr<QMenu> menu(chart.makeContextMenu());
    // Finds an action by the start of its text, and records a failure when none matches.
    auto action = [&](const QString& start) -> QAction* {
        for (QAction* a : menu->actions()) {
            if (a->text().startsWith(start)) return a;
        }
        ADD_FAILURE() << start.toStdString();
        return nullptr;
    };
    // Order matters here. The size chosen now applies to the PNG saved next, and choosing the
    // chart's size afterwards makes the copied image 673 by 233.
    action("Picture of 1280 x 720")->trigger();
    EXPECT_EQ(chart.pictureSize(), QSize(1280, 720));
    action("Save Chart as PNG")->trigger();
    EXPECT_EQ(QImage(dir.filePath("menu.png")).size(), QSize(1280, 720));
    action("Save Chart as SVG")->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath("menu.svg")));
    action("Picture at the Chart's Size")->trigger();
    action("Copy Chart")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(673, 233));
}

}  // namespace
}  // namespace tarvik
