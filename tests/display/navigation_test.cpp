// Channel selection and frame navigation on the real window.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include "dump_view.h"
#include "qt_channel_chart.h"
#include "window_fixture.h"

namespace tarvik::testing {
namespace {

class NavigationTest : public WindowTest {
  protected:
    // `beacons` beacon records (charge batt A = position), `adcs` ADCS records
    // (3V3 current = 100 + position), each pair after a timestamp of its own.
    void openPass(int beacons, int adcs) {
        // Loops up to the larger count so each index gets exactly one timestamp. The minute is 10
        // + i % 50, so i = 1 gives 10:11:00 and i = 7 gives 10:17:00. Past i = 49 the minute wraps
        // back to 10:10, so timestamps repeat in long passes.
        Bytes capture;
        for (int i = 1; i <= std::max(beacons, adcs); ++i) {
            append(capture,
                   kissTimestamp("2017-03-04 10:" + std::to_string(10 + i % 50) + ":00 UTC"));
            // Beacon channel 5 carries the position and channel 6 a constant 50. That is why
            // box(5) reads back the navigator position in the tests below.
            if (i <= beacons) addRecord(capture, RecordGroup::Beacon, values({{5, i}, {6, 50}}));
            // ADCS channel 32 is 100 + position, e.g. 115 at position 15.
            if (i <= adcs) addRecord(capture, RecordGroup::Adcs, values({{32, 100 + i}}));
        }
        openKiss({write("pass.kss", capture)});
    }
    QStringList dumpLines() const {
        QStringList lines = w().dump->toPlainText().split('\n');
        // Text ending in a line break splits into a trailing empty element; dropping it makes the
        // list size equal the record count. An empty dump yields an empty list.
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        return lines;
    }
};

TEST_F(NavigationTest, SelectingAChannelResetsTheNavigatorFillsTheDumpAndMarksItsBox) {
    openPass(10, 0);
    // Channel 5 is selected by the open command, so scrolling moves box(5) along with the counter.
    scrollTo(7);
    EXPECT_EQ(w().frameCounter->text(), "#7 / 10");
    EXPECT_EQ(box(5), "7");

    // Selecting another channel sends the navigator back to 1 even though it stood at 7.
    window->selectChannel(6);
    EXPECT_EQ(window->selectedChannel(), 6);
    EXPECT_EQ(w().navigator->value(), 1);
    EXPECT_EQ(w().frameCounter->text(), "#1 / 10");
    EXPECT_EQ(box(5), "1");
    EXPECT_EQ(w().chartFrame->title(), "charge batt B     (%)");

    const QStringList lines = dumpLines();
    ASSERT_EQ(lines.size(), 10);
    // Each dump line is the record's timestamp, a space, then its hex dump, built the same way
    // here from the store.
    const std::string first = window->store().timestampAt(RecordGroup::Beacon, 1) + " " +
                              window->store().hexDumpAt(RecordGroup::Beacon, 1);
    EXPECT_EQ(lines[0], QString::fromLatin1(first.c_str()));
    // The first beacon follows the i = 1 timestamp, hence minute 11.
    EXPECT_TRUE(lines[0].startsWith("2017-03-04 10:11:00 UTC 00 "));

    // Only the selected channel's box carries a stripe, in the colour of the first shown series;
    // the previous channel's box loses it.
    EXPECT_EQ(w().valueBoxes[6]->stripe(), QtChannelChart::shownColour(0, 1));
    EXPECT_FALSE(w().valueBoxes[5]->stripe().isValid());
    EXPECT_EQ(backgroundOf(w().valueBoxes[6]), kBoxWhite);
    EXPECT_EQ(backgroundOf(w().valueBoxes[5]), kBoxWhite);
    EXPECT_EQ(backgroundOf(w().valueBoxes[104]), kBoxWhite);
    EXPECT_FALSE(w().channelOptions[5]->isChecked());  // marked by the open command before

    // The dump is filled only at position 1 and emptied on moving away.
    scrollTo(3);
    EXPECT_EQ(w().dump->toPlainText(), "");
    EXPECT_EQ(w().frameCounter->text(), "#3 / 10");
    EXPECT_EQ(box(5), "3");
}

TEST_F(NavigationTest, ReselectingAtPositionOneStillFillsTheDumpAndRedraws) {
    openPass(5, 0);
    // Opening leaves the dump empty, and channel 5 is already selected. Reselecting it must still
    // fill the dump and chart rather than be skipped as unchanged.
    EXPECT_EQ(w().dump->toPlainText(), "");  // emptied after the file
    window->selectChannel(5);
    EXPECT_EQ(dumpLines().size(), 5);
    EXPECT_EQ(window->chart().state().rowCount(), 5u);
}

TEST_F(NavigationTest, ShortAdcsListLimitsTheNavigatorWhileBeaconsStayBrowsable) {
    // The navigator range follows the selected channel's list.
    openPass(300, 20);
    EXPECT_EQ(w().frameCounter->text(), "#1 / 300");
    window->selectChannel(32);
    EXPECT_EQ(w().frameCounter->text(), "#1 / 20");
    EXPECT_EQ(w().navigator->maximum(), 20);
    // Beacons past 20 stay readable, since box(5) shows 15 while box(32) shows 115.
    scrollTo(15);
    EXPECT_EQ(box(5), "15");
    EXPECT_EQ(box(32), "115");
    // A position past the ADCS list is clamped to its last record, 20.
    scrollTo(25);
    EXPECT_EQ(w().navigator->value(), 20);
    EXPECT_EQ(w().chartFrame->title(), "3V3 Current  (mA)");
}

TEST_F(NavigationTest, AnEmptyListCountsZeroAtPositionOne) {
    openPass(3, 0);
    // An empty list still stands at position 1 but counts 0, with no dump lines and no chart rows.
    window->selectChannel(22);  // a MEM channel; the capture has no MEM frames
    EXPECT_EQ(w().frameCounter->text(), "#1 / 0");
    EXPECT_EQ(w().dump->toPlainText(), "");
    EXPECT_EQ(window->chart().state().rowCount(), 0u);
    window->selectChannel(1);  // no unit: no parentheses
    EXPECT_EQ(w().chartFrame->title(), "event indicator  ");
}

TEST_F(NavigationTest, ChartRowsCarryTheSelectedListsValuesAndTimesOfDay) {
    Bytes capture;
    // The first record precedes any timestamp and is labelled by its position "1". A timestamp
    // without a time of day gives the third record an empty label. The beacon adds no row because
    // channel 33 is ADCS.
    addRecord(capture, RecordGroup::Adcs, values({{33, 7}}));  // before any timestamp
    append(capture, kissTimestamp("2017-03-04 11:30:00 UTC"));
    addRecord(capture, RecordGroup::Adcs, values({{33, 8}}));
    append(capture, kissTimestamp("short UTC"));
    addRecord(capture, RecordGroup::Adcs, values({{33, 9}}));
    addRecord(capture, RecordGroup::Beacon, values({{5, 1}}));
    openKiss({write("pass.kss", capture)});

    window->selectChannel(33);
    const ChartState& chart = window->chart().state();
    ASSERT_EQ(chart.rowCount(), 3u);
    EXPECT_EQ(chart.rows.values.copy(), (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(chart.rows.labels.at(1), "1");
    EXPECT_EQ(chart.rows.labels.at(2), "11:30:00");
    EXPECT_EQ(chart.rows.labels.at(3), "");
    EXPECT_EQ(chart.form, ChartForm::Bar);
    EXPECT_EQ(chart.penWidth, 1);
}

TEST_F(NavigationTest, CheckBoxBSwitchesBetweenBarsAndAHeavyLine) {
    openPass(4, 0);
    // Ticking B turns the chart into a line with pen width 50, keeping all rows; a second click
    // restores bars of width 1.
    w().barFormBox->click();
    EXPECT_EQ(window->chart().state().form, ChartForm::Line);
    EXPECT_EQ(window->chart().state().penWidth, 50);
    EXPECT_EQ(window->chart().state().rowCount(), 4u);
    EXPECT_GT(QtChannelChart::penPixels(50), 2 * QtChannelChart::penPixels(1));
    w().barFormBox->click();
    EXPECT_EQ(window->chart().state().form, ChartForm::Bar);
    EXPECT_EQ(window->chart().state().penWidth, 1);
}

TEST_F(NavigationTest, TickingBBeforeAnyFileDrawsAnEmptyChart) {
    // With no file read, the form still switches and the chart has zero rows.
    w().barFormBox->click();
    EXPECT_EQ(window->chart().state().form, ChartForm::Line);
    EXPECT_EQ(window->chart().state().rowCount(), 0u);
}

}  // namespace
}  // namespace tarvik::testing
