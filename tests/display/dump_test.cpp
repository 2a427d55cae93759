// The dump: its lines made from the records when shown, the limits on what a
// read adds, the view's scrolling and copying, and when the window fills and
// empties it.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "dump_view.h"
#include "window_fixture.h"

namespace tarvik::testing {
namespace {

// A record of `group` whose information field (positions 18 on) holds `field`.
std::size_t appendWithField(RecordStore& store, RecordGroup group,
                            std::initializer_list<int> field) {
    FrameBuffer frame;
    int p = 18;
    for (int b : field) frame.set(p++, static_cast<std::uint8_t>(b));
    return store.appendRecord(group, frame, FrameSource::Kiss, p - 1);
}

// What the dump shows for a frame read from a capture: its bytes from
// position 18 on, as two hex digits and a blank each.
std::string hexFromPosition18(const Bytes& frame) {
    std::string text;
    for (std::size_t i = 16; i < frame.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", frame[i]);
        text += pair;
    }
    return text;
}

TEST(DumpLines, RecordsOfTheListAsTheyStoodWhenShown) {
    auto store = std::make_shared<RecordStore>();
    store->setCurrentTimestamp("2017-03-04 10:15:00 UTC");
    appendWithField(*store, RecordGroup::Adcs, {0x0A, 0xFF, 0x01});
    appendWithField(*store, RecordGroup::Beacon, {0x64});
    store->setCurrentTimestamp("");
    appendWithField(*store, RecordGroup::Adcs, {});

    DumpLines lines;
    lines.showRecords(store, RecordGroup::Adcs);
    appendWithField(*store, RecordGroup::Adcs, {0x02});  // after the selection: not shown
    ASSERT_EQ(lines.lineCount(), 2u);
    EXPECT_EQ(lines.line(0), "2017-03-04 10:15:00 UTC 0A FF 01 ");
    EXPECT_EQ(lines.line(1), " ");
    EXPECT_EQ(lines.line(2), "");
    EXPECT_EQ(lines.text(0, 5, "\r\n"), "2017-03-04 10:15:00 UTC 0A FF 01 \r\n \r\n");

    // The dump keeps the records it shows alive, and lets go of them when emptied.
    std::weak_ptr<RecordStore> watched = store;
    store.reset();
    EXPECT_EQ(lines.line(0), "2017-03-04 10:15:00 UTC 0A FF 01 ");
    lines.clear();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(lines.empty());
}

TEST(DumpLines, AppendedLinesFollowTheRecordsUpToTheLimits) {
    auto store = std::make_shared<RecordStore>();
    appendWithField(*store, RecordGroup::Beacon, {0x01});
    appendWithField(*store, RecordGroup::Beacon, {0x02});
    DumpLines lines(DumpLines::Limits{4, 1000, 5});
    lines.showRecords(store, RecordGroup::Beacon);
    for (const char* text : {"a", "b", "", "abcdefgh"}) lines.appendLine(text);
    EXPECT_EQ(lines.text(0, 10, "|"), " 01 | 02 |a|b||abcde|");
    EXPECT_EQ(lines.droppedLines(), 0u);

    // One line over: the records' lines go first, then the oldest appended
    // ones, down to half the limit.
    lines.appendLine("e");
    EXPECT_EQ(lines.text(0, 10, "|"), "abcde|e|");
    EXPECT_EQ(lines.droppedLines(), 5u);
    EXPECT_FALSE(lines.showsRecordsOf(store.get()));
}

// Empty lines count like any other against the limits (a log of nothing but
// line ends keeps only its newest lines), wherever they fall among the others.
TEST(DumpLines, EmptyLinesAreLinesLikeAnyOther) {
    struct Case {
        std::vector<const char*> appended;
        const char* text;
        std::size_t dropped;
    };
    const std::vector<Case> cases{
        {{"", "", "", ""}, "||||", 0},
        {{"", "", "", "", ""}, "||", 3},
        {{"", "", "", "", "", "", "", ""}, "||", 6},
        {{"a", "", "", "", ""}, "||", 3},
        {{"a", "", "", "", "", "", ""}, "||||", 3},
        {{"", "", "x", ""}, "||x||", 0},
        {{"", "", "x", "", "y"}, "|y|", 3},
        {{"", "", "", "", "", "x"}, "||x|", 3},
        {{"x", "", "y", ""}, "x||y||", 0},
    };
    for (const Case& c : cases) {
        DumpLines lines(DumpLines::Limits{4, 1000, 5});
        std::string sequence;
        for (const char* text : c.appended) {
            lines.appendLine(text);
            sequence += std::string(text) + ",";
        }
        EXPECT_EQ(lines.text(0, 10, "|"), c.text) << sequence;
        EXPECT_EQ(lines.droppedLines(), c.dropped) << sequence;
        const std::string shown = c.text;
        EXPECT_EQ(lines.lineCount(),
                  static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '|')))
            << sequence;
    }
}

TEST(DumpLines, TheByteLimitKeepsAtLeastTheNewestLine) {
    DumpLines lines(DumpLines::Limits{100, 10, 8});
    lines.appendLine("1234");
    lines.appendLine("5678");
    EXPECT_EQ(lines.lineCount(), 2u);
    lines.appendLine("abcdefgh");
    EXPECT_EQ(lines.text(0, 10, "|"), "abcdefgh|");
    lines.appendLine("");
    EXPECT_EQ(lines.text(0, 10, "|"), "abcdefgh||");
}

class DumpViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        view.resize(300, 150);
        view.show();
        for (int i = 0; i < 50; ++i) view.appendLine("line " + std::to_string(i));
        QCoreApplication::processEvents();  // the view catches up with appended lines
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&view, &event);
    }
    DumpView view;
};

TEST_F(DumpViewTest, ScrollsByLinesOverTheWholeDump) {
    const int page = view.linesPerPage();
    ASSERT_GT(page, 1);
    ASSERT_LT(page, 50);
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 50 - page);
    EXPECT_EQ(bar->pageStep(), page);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view.firstVisibleLine(), static_cast<std::size_t>(50 - page));

    view.clear();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(view.firstVisibleLine(), 0u);
}

TEST_F(DumpViewTest, SelectedLinesAreCopiedWhole) {
    view.selectLines(3, 1);
    EXPECT_EQ(view.selectedText(), "line 1\nline 2\nline 3\n");

    press(Qt::Key_Home);
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "line 0\nline 1\n");

    press(Qt::Key_End);  // the current line is scrolled into sight
    EXPECT_EQ(view.selectedText(), "line 49\n");
    EXPECT_EQ(view.firstVisibleLine(), static_cast<std::size_t>(50 - view.linesPerPage()));

    view.appendLine("line 50");
    view.clear();
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(view.selectedText(), "");
}

class DumpWindowTest : public WindowTest {
  protected:
    // Beacon i has charge batt A = i, ADCS i has 3V3 current = 100 + i; each
    // pair after a timestamp of its own.
    void openPass(int records) {
        Bytes capture;
        for (int i = 1; i <= records; ++i) {
            const std::string stamp = "2017-03-04 10:" + std::to_string(10 + i) + ":00 UTC";
            append(capture, kissTimestamp(stamp));
            const Bytes beacon = packetFrame(RecordGroup::Beacon, values({{5, i}}));
            const Bytes adcs = packetFrame(RecordGroup::Adcs, values({{32, 100 + i}}));
            append(capture, kissEncode(beacon));
            append(capture, kissEncode(adcs));
            beaconLines += stamp + " " + hexFromPosition18(beacon) + "\n";
            adcsLines += stamp + " " + hexFromPosition18(adcs) + "\n";
        }
        openKiss({write("pass.kss", capture)});
    }
    // Latin-1 is all the dump holds; std::string reads better in a failure.
    std::string dump() const { return w().dump->toPlainText().toStdString(); }

    std::string beaconLines;
    std::string adcsLines;
};

TEST_F(DumpWindowTest, ASelectionFillsItWithItsListAndTheNavigatorEmptiesIt) {
    openPass(4);
    EXPECT_EQ(dump(), "");  // after each file
    window->selectChannel(33);
    EXPECT_EQ(dump(), adcsLines);
    window->selectChannel(22);  // a MEM channel; no MEM records
    EXPECT_EQ(dump(), "");
    window->selectChannel(6);
    EXPECT_EQ(dump(), beaconLines);

    scrollTo(3);
    EXPECT_EQ(dump(), "");
    // The selection moves the navigator back to 1 before filling the dump.
    window->selectChannel(6);
    EXPECT_EQ(w().navigator->value(), 1);
    EXPECT_EQ(dump(), beaconLines);
}

// Opening files empties the lists at once, but the dump shows the old records
// until the first file ends, with a log's frame texts after them meanwhile.
TEST_F(DumpWindowTest, DuringTheNextReadTheOldRecordsStayInTheDump) {
    openPass(3);
    window->selectChannel(5);
    const Bytes frame = packetFrame(RecordGroup::Beacon, values({{5, 9}}));
    const std::string line = serverLogLine("2017-03-04 11:00:00", frame);
    const QString log = writeText("pass_71523.log", line + "\r\n" + line + "\r\n");

    window->setReadYieldInterval(0);
    std::string dumpDuringRead;
    QTimer poke;
    poke.setInterval(0);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (window->beaconsBeingRead() != 1) return;
        poke.stop();
        dumpDuringRead = dump();
    });
    poke.start();
    openLog({log});

    EXPECT_EQ(dumpDuringRead, beaconLines + line.substr(20) + "\n");
    EXPECT_EQ(dump(), "");
    EXPECT_EQ(window->store().count(RecordGroup::Beacon), 2u);
    window->selectChannel(5);
    EXPECT_EQ(dump(), "2017-03-04 11:00:00 UTC \n2017-03-04 11:00:00 UTC \n");
}

}  // namespace
}  // namespace tarvik::testing
