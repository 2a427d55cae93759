// The window by keyboard: the channel options, the navigator and the menus.
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>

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

int pageOf(const Form1Widgets& w, int channel) {
    return w.SSTab1->indexOf(w.Option1[static_cast<std::size_t>(channel)]->parentWidget());
}

// Arrow keys move among the options of the page in front only, and never
// onto the rows kept out of sight (0, 10, 23).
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
        w().SSTab1->setCurrentIndex(page);
        QRadioButton* start = w().Option1[static_cast<std::size_t>(c.from)];
        start->click();
        press(start, c.key);
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        EXPECT_EQ(window->selectedChannel(), c.to);
        EXPECT_TRUE(w().Option1[static_cast<std::size_t>(c.to)]->isChecked());
        EXPECT_EQ(w().SSTab1->currentIndex(), page);
        EXPECT_EQ(pageOf(w(), window->selectedChannel()), page);
    }
}

TEST_F(KeyboardTest, TheNavigatorTakesTheFocusAndStepsByKey) {
    Bytes capture;
    for (int i = 1; i <= 30; ++i) addRecord(capture, RecordGroup::Beacon, values({{5, i}}));
    openKiss({write("pass.kss", capture)});
    QScrollBar* navigator = w().HScroll1;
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
        {window->MenuFileOpen, "Open KISS File", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {window->MnuOpenServerLog, "Open Serverlog", {}},
        {window->MenuFileExit, "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {window->WriteCSVFile, "Write CSV File", {}},
        {window->WriteTLMFile, "Write TLM File", {}},
        {window->WriteCSVFileAs, "Write CSV File As\u2026", {}},
        {window->WriteTLMFileAs, "Write TLM File As\u2026", {}},
        {window->MnuInfo, "Info", {}},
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
