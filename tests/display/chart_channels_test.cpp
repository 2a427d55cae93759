// Several channels in the window's chart: Ctrl+click and Ctrl+Space on the
// channel options add and remove them, a plain click charts one alone, the
// choice outlives the next file, and the chart's data is saved as CSV.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

#include "channel_catalogue.h"
#include "kiss_reader.h"
#include "qt_channel_chart.h"
#include "read_listener.h"
#include "record_store.h"
#include "window_fixture.h"
#include "window_layout.h"

namespace tarvik {
namespace {

using testing::addRecord;
using testing::values;

class ChartChannelsTest : public testing::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        openKiss({write("pass.kss", capture(20))});
    }
    // `beacons` beacon records, a timestamp before the first, and a MEM record.
    // Beacon i holds 40 + i, 90 - i, 8000 + i and i - 5 (plus `shift` each).
    testing::Bytes capture(int beacons, double shift = 0) const {
        testing::Bytes bytes;
        testing::append(bytes, testing::kissTimestamp("2017-03-04 10:15:00 UTC"));
        for (int i = 0; i < beacons; ++i) {
            addRecord(bytes, RecordGroup::Beacon,
                      values({{5, 40.0 + i + shift},
                              {6, 90.0 - i + shift},
                              {7, 8000.0 + i + shift},
                              {8, i - 5.0 + shift}}));
        }
        addRecord(bytes, RecordGroup::Mem, values({}));
        return bytes;
    }
    QRadioButton* option(int channel) const {
        return w().channelOptions[static_cast<std::size_t>(channel)];
    }
    void ctrlClick(int channel) {
        QRadioButton* button = option(channel);
        // Options on other pages are out of sight; the click goes to the widget itself.
        QTest::mouseClick(button, Qt::LeftButton, Qt::ControlModifier, button->rect().center());
    }
    const QtChannelChart& chart() const { return *w().chart; }
    // A charted channel's box carries a stripe of its series' colour.
    bool highlighted(int channel) const {
        return w().valueBoxes[static_cast<std::size_t>(channel)]->stripe().isValid();
    }
};

TEST_F(ChartChannelsTest, CtrlClickAndCtrlSpaceAddAndRemovePlainClickChartsOneAlone) {
    ASSERT_EQ(window->chartChannels(), std::vector<int>({5}));
    ctrlClick(6);
    EXPECT_EQ(window->chartChannels(), std::vector<int>({5, 6}));
    EXPECT_TRUE(option(5)->isChecked());
    EXPECT_FALSE(option(6)->isChecked());
    EXPECT_TRUE(highlighted(6));
    EXPECT_EQ(chart().legendTexts().size(), 2);
    EXPECT_EQ(window->selectedChannel(), 5);

    option(7)->setFocus();
    QTest::keyClick(option(7), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(window->chartChannels(), std::vector<int>({5, 6, 7}));
    EXPECT_FALSE(option(7)->isChecked());

    // Again on a chosen channel takes it away; the first gives way to the next.
    ctrlClick(6);
    EXPECT_EQ(window->chartChannels(), std::vector<int>({5, 7}));
    EXPECT_FALSE(highlighted(6));
    ctrlClick(5);
    EXPECT_EQ(window->chartChannels(), std::vector<int>({7}));
    EXPECT_TRUE(option(7)->isChecked());
    ctrlClick(7);  // the last one stays
    EXPECT_EQ(window->chartChannels(), std::vector<int>({7}));

    // A channel of the MEM records does not join a chart of beacons.
    const int mem = ChannelCatalogue::channelsOf(RecordGroup::Mem).first;
    ctrlClick(mem);
    EXPECT_EQ(window->chartChannels(), std::vector<int>({7}));
    EXPECT_TRUE(window->statusText().contains("only channels of one record list"));

    ctrlClick(5);
    ctrlClick(8);
    EXPECT_EQ(chart().state().seriesCount(), 3u);
    QTest::mouseClick(option(6), Qt::LeftButton, Qt::NoModifier, option(6)->rect().center());
    EXPECT_EQ(window->chartChannels(), std::vector<int>({6}));
    EXPECT_EQ(chart().state().seriesCount(), 1u);
    EXPECT_FALSE(highlighted(5));
    EXPECT_TRUE(highlighted(6));
}

TEST_F(ChartChannelsTest, ChosenChannelsStayForTheNextFile) {
    window->setChartChannels({6, 7, 8});
    EXPECT_EQ(w().chartFrame->title().count(','), 2);
    openKiss({write("next.kss", capture(30))});
    EXPECT_EQ(window->chartChannels(), std::vector<int>({6, 7, 8}));
    EXPECT_EQ(chart().rowCount(), 30u);
    EXPECT_EQ(chart().state().seriesCount(), 3u);
    EXPECT_TRUE(option(6)->isChecked());
    // One channel alone gives way to the channel every file starts with.
    window->setChartChannels({8});
    openKiss({write("third.kss", capture(3))});
    EXPECT_EQ(window->chartChannels(), std::vector<int>({5}));
}

// The window keeps the charted channels decoded between drawings: what the
// chart shows must still be the records as they are now.
TEST_F(ChartChannelsTest, ChartedValuesFollowTheRecords) {
    const auto expectSeries = [&](std::size_t beacons, double shift, const char* when) {
        const ChartState& state = chart().state();
        ASSERT_EQ(state.rowCount(), beacons) << when;
        for (std::size_t s = 0; s < state.seriesCount(); ++s) {
            const int channel = window->chartChannels()[s];
            const std::span<const double> shown = state.seriesValues(s);
            ASSERT_EQ(shown.size(), beacons) << when;
            for (std::size_t i = 0; i < beacons; ++i) {
                const double want = window->store().valueAt(RecordGroup::Beacon, i + 1, channel);
                ASSERT_EQ(shown[i], want) << when << ": channel " << channel << " row " << i;
            }
            double low = shown[0];
            double high = shown[0];
            for (double v : shown) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
            // The axis holds the values: measured from these values, not earlier ones.
            const auto [axisLow, axisHigh] = w().chart->seriesAxisRange(s);
            EXPECT_LE(axisLow, low) << when << ": series " << s;
            EXPECT_GE(axisHigh, high) << when << ": series " << s;
            EXPECT_LT(axisHigh - axisLow, 4 * (high - low) + 100) << when << ": series " << s;
        }
        // The first channel's first value as written (channel 5 keeps whole numbers).
        EXPECT_EQ(state.seriesValues(0)[0], 40.0 + shift) << when;
    };
    window->setChartChannels({5, 6, 7});
    expectSeries(20, 0, "first file");
    // Another file of as many records, other values.
    openKiss({write("same-count.kss", capture(20, 3))});
    expectSeries(20, 3, "a file of as many records");
    // A channel taken away and added again, then one more.
    window->toggleChartChannel(6);
    window->toggleChartChannel(6);
    window->toggleChartChannel(8);
    EXPECT_EQ(window->chartChannels(), std::vector<int>({5, 7, 6, 8}));
    expectSeries(20, 3, "channels changed");
    // Records received live after the file's: the lists are emptied, then grow.
    window->beginLive();
    for (int batch = 0; batch < 2; ++batch) {
        RecordStore received;
        ReadListener quiet;
        const testing::Bytes bytes = capture(5 + batch, -2);
        readKissBytes(bytes, received, quiet);
        ASSERT_TRUE(window->takeLiveRecords(received));
        window->showNewFrames();
        window->setChartChannels(window->chartChannels());  // drawn now, not a second later
    }
    expectSeries(11, -2, "received live");
}

TEST_F(ChartChannelsTest, ATitleWiderThanTheChartEndsInAnEllipsisTheTooltipNamesAll) {
    window->setChartChannels({5, 6, 7, 8, 2, 4, 9, 10});
    const QString title = w().chartFrame->title();
    EXPECT_TRUE(title.endsWith(QChar(0x2026))) << title.toStdString();
    EXPECT_LE(QFontMetrics(w().chartFrame->font()).horizontalAdvance(title),
              w().chartFrame->width());
    EXPECT_EQ(w().chartFrame->toolTip().count(','), 7);
    // Two short names fit: no ellipsis, no tooltip.
    window->setChartChannels({5, 6});
    EXPECT_FALSE(w().chartFrame->title().endsWith(QChar(0x2026)));
    EXPECT_EQ(w().chartFrame->toolTip(), QString());
}

TEST_F(ChartChannelsTest, RecentSelectionsBringTheirChannelsBackInALaterRun) {
    const QString settings = dir.filePath("config/recent.ini");
    window->setRecentFilesFile(settings);
    const QString first = write("first.kss", capture(5));
    const QString second = write("second.kss", capture(6));
    openKiss({first});
    window->setChartChannels({7, 8, 9});
    openKiss({second});
    // A plain click on the second file's chart: it is charted alone.
    QTest::mouseClick(option(6), Qt::LeftButton, Qt::NoModifier, option(6)->rect().center());

    MainWindow later;
    later.setRecentFilesFile(settings);
    later.show();
    ASSERT_EQ(later.recentMenu->actions().size(), 2);
    later.recentMenu->actions()[1]->trigger();  // the first file
    EXPECT_EQ(later.chartChannels(), std::vector<int>({7, 8, 9}));
    EXPECT_EQ(later.chart().state().seriesCount(), 3u);
    EXPECT_EQ(later.chart().rowCount(), 5u);
    later.recentMenu->actions()[1]->trigger();  // now the second, charted alone
    // The chosen channels stay while the program runs.
    EXPECT_EQ(later.chartChannels(), std::vector<int>({7, 8, 9}));
    EXPECT_EQ(later.chart().rowCount(), 6u);
}

TEST_F(ChartChannelsTest, ChartDataAreSavedForTheShownRecordsAndChannels) {
    window->setChartChannels({5, 8});
    w().chart->zoomTo(2.6, 4.4);  // records 3 and 4
    const QString path = dir.filePath("chart.csv");
    window->setChartDataChooser([&] { return path; });
    std::unique_ptr<QMenu> menu(w().chart->makeContextMenu());
    QAction* save = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Save chart data as CSV\u2026")) save = action;
    }
    ASSERT_NE(save, nullptr);
    save->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString name5 = QString::fromLatin1(ChannelCatalogue::channel(5).name.data(),
                                              ChannelCatalogue::channel(5).name.size())
                              .trimmed();
    const QByteArray content = file.readAll();
    const QList<QByteArray> lines = content.split('\n');
    ASSERT_EQ(lines.size(), 4) << content.toStdString();
    EXPECT_TRUE(lines[0].startsWith("record;time;" + name5.toLatin1()));
    // The export's numbers: two decimals in the locale's separator.
    EXPECT_EQ(lines[1], "3;2017-03-04 10:15:00 UTC;42,00;-3,00;\r");
    EXPECT_EQ(lines[2], "4;2017-03-04 10:15:00 UTC;43,00;-2,00;\r");
    EXPECT_TRUE(window->statusText().contains("has been written"));

    // A hidden channel is left out.
    w().chart->setSeriesShown(1, false);
    window->saveChartData(path);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll().split('\n').value(1), "3;2017-03-04 10:15:00 UTC;42,00;\r");
}

}  // namespace
}  // namespace tarvik
