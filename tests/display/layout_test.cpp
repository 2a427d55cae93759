// The window's layout: every channel row once, on the tab the channel table
// names, no visible row over another, captions that fit.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QSettings>
#include <QTemporaryDir>

#include "channel_catalogue.h"
#include "dump_view.h"
#include "qt_channel_chart.h"
#include "region_splitter.h"
#include "window_fixture.h"
#include "window_fonts.h"

namespace tarvik::testing {
namespace {

using LayoutTest = WindowTest;

int tabIndexOf(TabPage page) {
    switch (page) {
        case TabPage::Beacon:
            return 0;
        case TabPage::AdcsSensors:
            return 1;
        case TabPage::AdcsSun:
            return 2;
        case TabPage::None:
            break;
    }
    return -1;
}

TEST_F(LayoutTest, WindowOpensAtTheLaidOutClientSize) {
    window->resize(window->defaultSize());
    window->show();
    EXPECT_EQ(window->clientArea()->size(), QSize(kClientWidth, kClientHeight));
    EXPECT_EQ(window->findChild<QScrollArea*>("clientScroller")->size(),
              QSize(kClientWidth, kClientHeight));
    EXPECT_EQ(w().chartFrame->geometry(), QRect(8, 304, 689, 257));
    EXPECT_EQ(w().navigator->geometry(), QRect(608, 568, 89, 25));
}

// Extra room goes to the chart and the status line (the value rows would
// leave extra page height empty); in a window smaller than the chart can
// give, the client area scrolls, so every control can still be reached.
TEST_F(LayoutTest, TheWindowResizesAndScrollsInsteadOfCuttingOff) {
    window->resize(window->defaultSize() + QSize(300, 240));
    window->show();
    EXPECT_EQ(window->clientArea()->size(), QSize(kClientWidth + 300, kClientHeight + 240));
    EXPECT_EQ(w().chartFrame->width(), 689 + 300);
    EXPECT_EQ(w().chartFrame->height(), 257 + 240);
    EXPECT_EQ(w().tabs->height(), 233);
    EXPECT_EQ(w().navigator->geometry(), QRect(608 + 300, 568 + 240, 89, 25));
    EXPECT_EQ(w().statusLine->width(), 473 + 300);
    const QRect chart = w().chart->geometry();
    const QRect b = w().barFormBox->geometry();
    EXPECT_EQ(b.bottomRight() - chart.bottomRight(),
              QPoint(656 + 29 - 8 - 672, 232 + 16 - 16 - 232));
    for (QWidget* part :
         std::initializer_list<QWidget*>{w().statusFrame, w().tabs, w().chartFrame, w().screenshotButton,
                                         w().statusLine, w().frameCounter, w().navigator}) {
        EXPECT_TRUE(window->clientArea()->rect().contains(part->geometry()))
            << part->metaObject()->className();
    }

    window->resize(500, 380);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->clientArea()->size(), QSize(kClientWidth, kLeastClientHeight));
    auto* scroller = window->findChild<QScrollArea*>("clientScroller");
    ASSERT_NE(scroller, nullptr);
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(scroller->horizontalScrollBar()->maximum(), 0);
    scroller->ensureWidgetVisible(w().navigator, 0, 0);
    const QRect inView(w().navigator->mapTo(scroller->viewport(), QPoint(0, 0)),
                       w().navigator->size());
    EXPECT_TRUE(scroller->viewport()->rect().contains(inView));
}

// A window lower than the layout (a 1024x600 screen) takes the height from
// the chart: nothing scrolls, and the navigator and status line stay in
// sight. The handle between the pages and the chart moves room between them.
TEST_F(LayoutTest, ALowWindowShrinksTheChartAndTheHandleSharesTheRoom) {
    const int menu = window->defaultSize().height() - kClientHeight;
    window->resize(kClientWidth, 520 + menu);
    window->show();
    QCoreApplication::processEvents();
    auto* scroller = window->findChild<QScrollArea*>("clientScroller");
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(window->clientArea()->size(), QSize(kClientWidth, 520));
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(w().tabs->height(), 233);
    EXPECT_EQ(w().chartFrame->height(), 257 - (kClientHeight - 520));
    for (QWidget* part : {static_cast<QWidget*>(w().navigator), static_cast<QWidget*>(w().statusLine)})
        EXPECT_TRUE(window->clientArea()->rect().contains(part->geometry()));

    // Dragged down by 50 pixels, the pages take them from the chart; dragged
    // beyond what the chart can give, the chart keeps its least height.
    QWidget* handle = w().splitter;
    EXPECT_EQ(handle->geometry().top(), w().tabs->geometry().bottom() + 1);
    const auto drag = [&](int dy) {
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(0, dy));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, dy));
    };
    drag(50);
    EXPECT_EQ(w().tabs->height(), 233 + 50);
    EXPECT_EQ(w().chartFrame->height(), 257 - (kClientHeight - 520) - 50);
    EXPECT_EQ(w().chartFrame->geometry().top(), w().splitter->geometry().bottom() + 1);
    drag(400);
    EXPECT_EQ(w().chartFrame->height(), 257 - (kClientHeight - kLeastClientHeight));
    EXPECT_EQ(w().navigator->geometry().bottom(), 568 + 25 - 1 - (kClientHeight - 520));
    drag(-1000);
    EXPECT_EQ(w().tabs->height(), 233);
}

// The UTC axis and the pages' share are as the user left them at the next start.
TEST_F(LayoutTest, TheChartsAxisAndThePagesShareAreRestoredAtTheNextStart) {
    const QString file = dir.filePath(QStringLiteral("tarvik2.conf"));
    const auto settings = [file] {
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    };
    window->setWindowSettings(settings);
    window->resize(window->defaultSize() + QSize(0, 200));
    window->show();
    QCoreApplication::processEvents();
    w().utcBox->click();
    QWidget* handle = w().splitter;
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(0, 80));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 80));
    window.reset();

    MainWindow next;
    next.setWindowSettings(settings);
    next.resize(next.defaultSize() + QSize(0, 200));
    next.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(next.widgets().utcBox->isChecked());
    EXPECT_EQ(next.widgets().splitter->pagesShare(), 80);
    EXPECT_EQ(next.widgets().tabs->height(), 233 + 80);
}

// The window opens inside the screen's free area, title bar included, and
// at the laid-out size where that fits.
TEST(WindowPlace, OpensWithinTheFreeAreaOfTheScreen) {
    const QSize laidOut(702, 621);
    const QSize least(702, 621 - (kClientHeight - kLeastClientHeight));
    const QSize frame(16, 40);
    const int bar = 14;
    struct Case {
        QRect available;
        QRect expected;
    };
    const std::vector<Case> cases{
        {{0, 0, 1280, 1024}, {281, 181, 702, 621}},
        {{0, 0, 1024, 600}, {153, 0, 702, 560}},    // taller than the screen: the chart gives
        {{0, 0, 960, 540}, {121, 0, 702, 500}},     // 1920x1080 at scale factor 2
        {{0, 30, 1024, 570}, {153, 30, 702, 530}},  // a panel along the top
        {{0, 0, 1024, 480}, {146, 0, 716, 440}},    // lower than the chart can give: room for the bar
        {{0, 0, 640, 480}, {0, 0, 624, 440}},
        {{0, 0, 710, 1024}, {0, 174, 694, 635}},  // narrower than the window
    };
    for (const Case& c : cases) {
        const QRect place = windowPlaceOn(c.available, laidOut, least, frame, bar);
        EXPECT_EQ(place, c.expected) << c.available.width() << "x" << c.available.height();
        EXPECT_TRUE(c.available.contains(QRect(place.topLeft(), place.size() + frame)));
    }
}

TEST_F(LayoutTest, EveryRowLiesOnTheTabOfItsChannelAndHiddenRowsAreOutOfSight) {
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const int tab = tabIndexOf(ChannelCatalogue::channel(c).tab);
        QWidget* page = w().channelOptions[i]->parentWidget();
        EXPECT_EQ(w().valueBoxes[i]->parentWidget(), page) << c;
        EXPECT_EQ(w().channelCaptions[i]->parentWidget(), page) << c;
        if (tab < 0) {
            EXPECT_LE(w().channelOptions[i]->geometry().bottom(), 0) << c;
            EXPECT_LE(w().valueBoxes[i]->geometry().bottom(), 0) << c;
        } else {
            EXPECT_EQ(w().tabs->indexOf(page), tab) << c;
            EXPECT_GE(w().channelOptions[i]->y(), 0) << c;
            EXPECT_LE(w().valueBoxes[i]->geometry().bottom(), page->height()) << c;
        }
    }
}

// Positions count from the tab control's edge, whatever height its tab row has.
TEST_F(LayoutTest, RowsSitAtTheirPlacesInTheShownTabControl) {
    window->show();
    const auto at = [&](QWidget* widget) { return widget->mapTo(w().tabs, QPoint(0, 0)); };
    EXPECT_EQ(at(w().channelOptions[2]), QPoint(8, 32));
    EXPECT_EQ(at(w().valueBoxes[2]), QPoint(8 + 128, 32));
    EXPECT_EQ(at(w().channelCaptions[2]), QPoint(8 + 176, 32));
    EXPECT_EQ(at(w().valueBoxes[kUptimeBox]), QPoint(96, 48));
    EXPECT_EQ(at(w().channelOptions[1]), QPoint(8, 64));
    EXPECT_EQ(at(w().channelOptions[20]), QPoint(232, 32 + 9 * 16));
    EXPECT_EQ(at(w().channelOptions[3]), QPoint(232, 32 + 9 * 16 + 24));
    EXPECT_EQ(at(w().channelOptions[22]), QPoint(456, 32 + 8 * 16));
    EXPECT_EQ(at(w().frameTimeLabel), QPoint(464, 200));
    w().tabs->setCurrentIndex(1);
    EXPECT_EQ(at(w().channelOptions[85]), QPoint(456, 32 + 11 * 16));
    EXPECT_EQ(w().valueBoxes[85]->width(), 97);
    w().tabs->setCurrentIndex(4);
    EXPECT_EQ(w().dump->geometry(), w().page[4]->rect());
}

TEST_F(LayoutTest, NoVisibleRowOverlapsAnother) {
    window->show();
    for (QWidget* page : w().page) {
        std::vector<QWidget*> parts;
        for (QObject* child : page->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget == nullptr || !widget->isVisible()) continue;
            if (widget->geometry().bottom() <= 0) continue;  // the rows kept out of sight
            parts.push_back(widget);
        }
        for (std::size_t a = 0; a < parts.size(); ++a) {
            for (std::size_t b = a + 1; b < parts.size(); ++b) {
                const QRect overlap = parts[a]->geometry() & parts[b]->geometry();
                EXPECT_TRUE(overlap.isEmpty())
                    << parts[a]->metaObject()->className() << " "
                    << parts[a]->property("text").toString().toStdString() << " and "
                    << parts[b]->metaObject()->className() << " "
                    << parts[b]->property("text").toString().toStdString();
            }
        }
    }
}

TEST_F(LayoutTest, InfoShowsOneAboutBoxThatIsNotTiedToTheWindow) {
    window->infoAction->trigger();
    window->infoAction->trigger();
    std::vector<QWidget*> boxes;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<AboutBox*>(top) != nullptr && top->isVisible()) boxes.push_back(top);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->windowTitle(), "Info");
    EXPECT_EQ(boxes[0]->parentWidget(), nullptr);
    // Esc closes it, as it would a dialog.
    QPointer<QWidget> box = boxes[0];
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(box.isNull() || !box->isVisible());
    if (box) box->close();
}

TEST_F(LayoutTest, CaptionsAndUnitsFitTheirRows) {
    // The rows are measured for one family; another runs wider.
    for (const QString& family : {layoutFamily(), layoutNarrowFamily()}) {
        ASSERT_TRUE(fontFamilyInstalled(family))
            << "font family " << family.toStdString()
            << " is not installed; run scripts/install-deps.sh";
    }
    ASSERT_EQ(resolvedFamily(w().channelOptions[5]->font()), layoutFamily());
    ASSERT_EQ(resolvedFamily(w().valueBoxes[37]->font()), layoutNarrowFamily());
    const QStyle* style = window->style();
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const QRadioButton* option = w().channelOptions[i];
        const int indicator =
            style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option) +
            style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option);
        EXPECT_LE(indicator + option->fontMetrics().horizontalAdvance(option->text().trimmed()),
                  option->width())
            << c;
        const QLabel* unit = w().channelCaptions[i];
        if (unit->isHidden()) continue;  // under a wide date box
        EXPECT_LE(unit->fontMetrics().horizontalAdvance(unit->text()), unit->width()) << c;
    }
}

}  // namespace
}  // namespace tarvik::testing
