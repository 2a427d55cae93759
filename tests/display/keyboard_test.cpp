// The window by keyboard: the channel options, the navigator and the menus.
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QButtonGroup>
#include <QImage>
#include <QTest>

#include "dump_view.h"
#include "qt_channel_chart.h"
#include "window_fixture.h"

namespace tarvik::testing {
namespace {

using KeyboardTest = WindowTest;

void press(QWidget* target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &up);
}

int pageOf(const WindowWidgets& w, int channel) {
    return w.tabs->indexOf(w.channelOptions[static_cast<std::size_t>(channel)]->parentWidget());
}

// Arrow keys move the focus among the options of the page in front only, and
// never onto the rows kept out of sight (0, 10, 23); they chart nothing.
TEST_F(KeyboardTest, ArrowKeysStayAmongTheOptionsOfThePageInFront) {
    struct Case {
        int from;
        int key;
        int to;
    };
    const std::vector<Case> cases{
        {2, Qt::Key_Up, 2},    // "uptime": channel 0 lies above, out of sight
        {2, Qt::Key_Down, 1},  // past the duration box's row
        {2, Qt::Key_Left, 2},    {2, Qt::Key_Right, 11},
        {11, Qt::Key_Up, 11},   // channel 10 lies above
        {24, Qt::Key_Up, 24},   // channel 23 lies above
        {20, Qt::Key_Down, 3},  // RTC, a row and a half lower
        {3, Qt::Key_Down, 3},   // the last row of the page
        {22, Qt::Key_Right, 22}, {86, Qt::Key_Down, 86},
        {31, Qt::Key_Up, 31},  // first row of "ADCS Sensors"
        {43, Qt::Key_Down, 43},  {85, Qt::Key_Down, 85},
        {56, Qt::Key_Left, 53},  {53, Qt::Key_Left, 31},
        {44, Qt::Key_Up, 55},
    };
    window->show();
    for (const Case& c : cases) {
        const int page = pageOf(w(), c.from);
        w().tabs->setCurrentIndex(page);
        QRadioButton* start = w().channelOptions[static_cast<std::size_t>(c.from)];
        start->click();
        start->setFocus();
        press(start, c.key);
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        EXPECT_EQ(window->focusWidget(), w().channelOptions[static_cast<std::size_t>(c.to)]);
        EXPECT_EQ(window->selectedChannel(), c.from);
        EXPECT_TRUE(start->isChecked());
        EXPECT_EQ(w().tabs->currentIndex(), page);
    }
}

// Space charts the channel in focus, Ctrl+Space adds it to the chart (or
// takes it out), so several channels are charted without the mouse. Tab
// enters a page's options at the charted channel and leaves them as a whole.
TEST_F(KeyboardTest, SpaceChartsCtrlSpaceAddsAndTabGoesToTheChartedChannel) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto option = [&](int c) { return w().channelOptions[static_cast<std::size_t>(c)]; };
    const auto ctrlSpace = [&](QWidget* target) {
        QTest::keyClick(target, Qt::Key_Space, Qt::ControlModifier);
    };
    option(5)->setFocus();
    QTest::keyClick(option(5), Qt::Key_Space);
    EXPECT_EQ(window->chartChannels(), std::vector<int>{5});
    press(option(5), Qt::Key_Down);
    ctrlSpace(window->focusWidget());
    press(window->focusWidget(), Qt::Key_Down);
    ctrlSpace(window->focusWidget());
    EXPECT_EQ(window->chartChannels(), (std::vector<int>{5, 6, 7}));
    ctrlSpace(option(6));
    EXPECT_EQ(window->chartChannels(), (std::vector<int>{5, 7}));
    EXPECT_EQ(window->selectedChannel(), 5);

    // Tab out of the options goes past the page's other rows; Shift+Tab back
    // lands on the charted channel, not on the row the chain reaches first.
    option(7)->setFocus();
    QTest::keyClick(option(7), Qt::Key_Tab);
    QWidget* after = window->focusWidget();
    ASSERT_NE(after, nullptr);
    EXPECT_LT(w().options->id(qobject_cast<QAbstractButton*>(after)), 0)
        << after->objectName().toStdString();
    QTest::keyClick(after, Qt::Key_Backtab);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->focusWidget(), option(5));

    QTest::keyClick(option(5), Qt::Key_Space);
    EXPECT_EQ(window->chartChannels(), std::vector<int>{5});
}

// The navigator, the chart and the dump show that they have the focus.
TEST_F(KeyboardTest, TheNavigatorTheChartAndTheDumpShowTheirFocus) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (QWidget* target : {static_cast<QWidget*>(w().navigator), static_cast<QWidget*>(w().chart),
                            static_cast<QWidget*>(w().dump)}) {
        if (target == w().dump) w().tabs->setCurrentWidget(target->parentWidget());
        auto* mark = target->parentWidget()->findChild<QWidget*>(target->objectName() +
                                                                 QStringLiteral("FocusMark"));
        ASSERT_NE(mark, nullptr) << target->objectName().toStdString();
        w().channelOptions[5]->setFocus();
        EXPECT_FALSE(mark->isVisible());
        target->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(mark->isVisible());
        EXPECT_TRUE(mark->geometry().intersects(target->geometry()));
        // Drawn in the scheme's highlight colour around the target, or on its
        // edge where the target fills its parent.
        const QImage shot = window->clientArea()->grab().toImage();
        const QPoint edge = mark->mapTo(window->clientArea(), QPoint(0, mark->height() / 2));
        EXPECT_EQ(QColor(shot.pixel(edge * shot.devicePixelRatio())),
                  window->palette().color(QPalette::Highlight));
    }
}

TEST_F(KeyboardTest, TheNavigatorTakesTheFocusAndStepsByKey) {
    Bytes capture;
    for (int i = 1; i <= 30; ++i) addRecord(capture, RecordGroup::Beacon, values({{5, i}}));
    openKiss({write("pass.kss", capture)});
    QScrollBar* navigator = w().navigator;
    EXPECT_TRUE(navigator->focusPolicy() & Qt::TabFocus);
    struct Step {
        int key;
        int position;
    };
    const std::vector<Step> steps{
        {Qt::Key_Right, 2}, {Qt::Key_PageDown, 12}, {Qt::Key_End, 30}, {Qt::Key_Right, 30},
        {Qt::Key_Left, 29}, {Qt::Key_PageUp, 19},   {Qt::Key_Home, 1}, {Qt::Key_Left, 1},
    };
    for (const Step& step : steps) {
        press(navigator, step.key);
        EXPECT_EQ(navigator->value(), step.position) << step.key;
        EXPECT_EQ(box(5), QString::number(step.position)) << step.key;
    }
}

// The menu texts stay as they are apart from the ampersand of the Alt key letter.
TEST_F(KeyboardTest, MenusHaveAltLettersAndTheUsualShortcuts) {
    struct Item {
        QAction* action;
        const char* text;
        QKeySequence shortcut;
    };
    const std::vector<Item> items{
        {window->openKissAction, "Open KISS File", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {window->openServerLogAction, "Open Serverlog", {}},
        {window->exitAction, "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {window->writeCsvAction, "Write CSV File", {}},
        {window->writeTlmAction, "Write TLM File", {}},
        {window->writeCsvAsAction, "Write CSV File As\u2026", {}},
        {window->writeTlmAsAction, "Write TLM File As\u2026", {}},
        {window->infoAction, "Info", {}},
    };
    QStringList letters;
    for (const Item& item : items) {
        const QString text = item.action->text();
        EXPECT_EQ(QString(text).remove('&'), QString::fromUtf8(item.text));
        EXPECT_EQ(text.count('&'), 1) << item.text;
        EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.text;
    }
    for (QAction* menu : window->menuBar()->actions()) {
        const QString text = menu->text();
        EXPECT_EQ(text.count('&'), 1) << text.toStdString();
        letters << text.mid(text.indexOf('&') + 1, 1).toLower();
    }
    EXPECT_EQ(QString(window->menuBar()->actions().front()->text()).remove('&'), "File");
    letters.removeDuplicates();
    EXPECT_EQ(letters.size(), window->menuBar()->actions().size());
}

}  // namespace
}  // namespace tarvik::testing
