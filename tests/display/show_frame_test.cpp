// ShowFrame on the real window: record n of all three lists at once.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>

#include "status_bits.h"
#include "window_fixture.h"

namespace tarvik::testing {
namespace {

using ShowFrameTest = WindowTest;

QColor lamp(const WindowWidgets& w, Lamp which) {
    return backgroundOf(w.lamps[static_cast<std::size_t>(which)]);
}

const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kGrey(192, 192, 192);

TEST_F(ShowFrameTest, BeforeAnyFileTheBoxesAreEmptyAndTheLampsGrey) {
    for (int c = 0; c < kChannelCount; ++c) {
        EXPECT_EQ(box(c), "") << c;
        EXPECT_EQ(backgroundOf(w().valueBoxes[static_cast<std::size_t>(c)]), kBoxGrey) << c;
    }
    EXPECT_EQ(backgroundOf(w().valueBoxes[kUptimeBox]), kBoxWhite);
    for (QFrame* shape : w().lamps) EXPECT_EQ(backgroundOf(shape), QColor(192, 192, 192));
    EXPECT_EQ(w().modeLabel->text(), "");
    EXPECT_EQ(w().channelOptions[0]->text(), "beacon rate      ");
    EXPECT_EQ(w().channelCaptions[53]->text(), QString::fromUtf8("µT"));
    EXPECT_FALSE(w().tabs->isTabEnabled(kAdcsSunTab));
    EXPECT_NE(w().tabs->tabToolTip(kAdcsSunTab).indexOf(QStringLiteral("CSV")), -1);
}

// 20 beacon records and 300 ADCS records: position 25 shows ADCS record 25
// and the all-zero texts of the beacon and (empty) MEM lists.
TEST_F(ShowFrameTest, ListsAreShownInLockstepAndShortListsReadAsZero) {
    Bytes capture = kissTimestamp("2017-03-04 10:15:00 UTC");
    for (int i = 1; i <= 300; ++i) {
        if (i <= 20) addRecord(capture, RecordGroup::Beacon, values({{5, i}, {2, 1000}, {4, 64}}));
        addRecord(capture, RecordGroup::Adcs, values({{32, 100 + i}, {81, 1}, {99, 2}}));
    }
    openKiss({write("pass.kss", capture)});
    window->selectChannel(32);
    scrollTo(25);

    EXPECT_EQ(box(32), "125");
    EXPECT_EQ(box(81), "ECL");
    EXPECT_EQ(box(99), "REV");
    EXPECT_EQ(box(40), "0,00");
    EXPECT_EQ(box(37), "01.01.1900");
    // Beyond the beacon list.
    EXPECT_EQ(box(5), "0");
    EXPECT_EQ(box(2), "0");
    EXPECT_EQ(box(kUptimeBox), "0d 00:00:00");
    EXPECT_EQ(box(3), "");
    // The MEM list is empty.
    EXPECT_EQ(box(21), "0");
    EXPECT_EQ(box(24), "");
    EXPECT_EQ(w().frameTimeLabel->text(), "");
    // No beacon here: no state byte to read the lamps and the mode from, and
    // the beacon and MEM boxes are drawn greyed.
    EXPECT_EQ(w().modeLabel->text(), "");
    for (QFrame* shape : w().lamps) EXPECT_EQ(backgroundOf(shape), kGrey);
    const auto missing = [&](int c) { return w().valueBoxes[static_cast<std::size_t>(c)]->isMissing(); };
    for (int c : {5, 2, kUptimeBox, 21, 24}) EXPECT_TRUE(missing(c)) << c;
    for (int c : {32, 81, 40}) EXPECT_FALSE(missing(c)) << c;
    EXPECT_EQ(w().valueBoxes[5]->palette().color(QPalette::Text), ValueBox::missingTextColour());

    scrollTo(20);
    EXPECT_EQ(box(5), "20");
    EXPECT_EQ(box(32), "120");
    EXPECT_EQ(w().frameTimeLabel->text(), "2017-03-04 10:15:00 UTC");
    EXPECT_EQ(w().modeLabel->text(), "NOMINAL Mode");
    EXPECT_EQ(lamp(w(), Lamp::RadioA), kRed);
    for (int c : {5, 2, kUptimeBox, 32}) EXPECT_FALSE(missing(c)) << c;
    EXPECT_NE(w().valueBoxes[5]->palette().color(QPalette::Text), ValueBox::missingTextColour());
    EXPECT_TRUE(missing(21));
}

// Where no beacon was read, nothing reads as a state: not an empty file, not
// a file without frames, not a position past the beacons.
TEST_F(ShowFrameTest, WithoutABeaconTheLampsAreGreyAndTheModeEmpty) {
    Bytes adcsOnly;
    for (int i = 0; i < 3; ++i) addRecord(adcsOnly, RecordGroup::Adcs, values({{32, 7}}));
    Bytes oneBeacon;
    addRecord(oneBeacon, RecordGroup::Beacon, values({{4, 64}}));
    addRecord(oneBeacon, RecordGroup::Adcs, values({{32, 7}}));
    addRecord(oneBeacon, RecordGroup::Adcs, values({{32, 7}}));
    const Bytes foreign{'P', 'K', 3, 4, 0x0A, 0xC0, 0x00, 0xC0};
    struct Case {
        const char* name;
        Bytes bytes;
        int channel;  // selected after reading, for its navigator range
        int position;
    };
    const std::vector<Case> cases{
        {"empty", {}, 5, 1},
        {"foreign", foreign, 5, 1},
        {"adcs-only", adcsOnly, 32, 3},
        {"past-the-beacons", oneBeacon, 32, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame with a state shown first, so stale colours would show.
        Bytes nominal;
        addRecord(nominal, RecordGroup::Beacon, values({{4, 64}}));
        openKiss({write("nominal.kss", nominal)});
        ASSERT_EQ(w().modeLabel->text(), "NOMINAL Mode");

        openKiss({write(QString(c.name) + ".kss", c.bytes)});
        w().channelOptions[static_cast<std::size_t>(c.channel)]->click();
        scrollTo(c.position);
        ASSERT_EQ(w().navigator->value(), c.position);
        EXPECT_EQ(w().modeLabel->text(), "");
        for (QFrame* shape : w().lamps) EXPECT_EQ(backgroundOf(shape), kGrey);
        EXPECT_TRUE(w().valueBoxes[4]->isMissing());
        EXPECT_EQ(box(4), "0");  // the texts stay what the snapshot writes
    }
}

TEST_F(ShowFrameTest, UptimeRtcModeAndLampsOfABeacon) {
    Bytes capture;
    addRecord(capture, RecordGroup::Beacon, values({{2, 90061}, {3, 3697619640.0}, {4, 75}}));
    addRecord(capture, RecordGroup::Beacon, values({{3, 3697574400.0}, {4, 192}}));
    openKiss({write("pass.kss", capture)});

    EXPECT_EQ(box(2), "90061");
    EXPECT_EQ(box(kUptimeBox), "1d 01:01:01");
    EXPECT_EQ(box(3), "04.03.2017 12:34");
    EXPECT_EQ(box(4), "75");
    EXPECT_EQ(w().modeLabel->text(), "NOMINAL Mode");
    EXPECT_EQ(lamp(w(), Lamp::Adcs), kRed);
    EXPECT_EQ(lamp(w(), Lamp::RadioA), kGreen);
    EXPECT_EQ(lamp(w(), Lamp::RadioB), kRed);
    EXPECT_EQ(lamp(w(), Lamp::PowerA), kGreen);
    EXPECT_EQ(lamp(w(), Lamp::PowerB), kRed);
    EXPECT_EQ(lamp(w(), Lamp::McuA), kRed);
    EXPECT_EQ(lamp(w(), Lamp::McuB), kGreen);

    scrollTo(2);
    EXPECT_EQ(box(3), "04.03.2017");  // midnight: the date alone
    EXPECT_EQ(w().modeLabel->text(), "SAFE Mode");
}

// Every frame writes every box: a value without a name or beyond 32 bits
// shows what was received, never the text of the frame before.
TEST_F(ShowFrameTest, EveryValueWritesItsBox) {
    Bytes first;
    addRecord(first, RecordGroup::Adcs, values({{38, 6}, {81, 0}, {36, 100}, {104, 1}, {88, 60}}));
    addRecord(first, RecordGroup::Adcs,
              values({{38, 3}, {81, 2}, {36, 4294967295.0}, {104, 3}, {88, 4294967295.0}}));
    openKiss({write("first.kss", first)});
    window->selectChannel(36);
    EXPECT_EQ(box(38), "LOW");
    EXPECT_EQ(box(81), "SUN");
    EXPECT_EQ(box(36), "100");
    EXPECT_EQ(box(104), "FORW");
    EXPECT_EQ(box(88), "0d 00:01:00");

    scrollTo(2);
    EXPECT_EQ(box(38), "3");
    EXPECT_EQ(box(81), "2");
    EXPECT_EQ(box(36), "4294967295");
    EXPECT_EQ(box(104), "3");
    EXPECT_EQ(box(88), "49710d 06:28:15");
}

}  // namespace
}  // namespace tarvik::testing
