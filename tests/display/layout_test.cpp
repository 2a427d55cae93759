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

#include "channel_catalogue.h"
#include "dump_view.h"
#include "qt_channel_chart.h"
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
    EXPECT_EQ(window->centralWidget()->size(), QSize(kClientWidth, kClientHeight));
    EXPECT_EQ(w().Frame1->geometry(), QRect(8, 304, 689, 257));
    EXPECT_EQ(w().HScroll1->geometry(), QRect(608, 568, 89, 25));
}

// Extra room goes to the chart, the pages and the status line; in a window
// smaller than the layout the client area scrolls, so every control can
// still be reached.
TEST_F(LayoutTest, TheWindowResizesAndScrollsInsteadOfCuttingOff) {
    window->resize(window->defaultSize() + QSize(300, 240));
    window->show();
    EXPECT_EQ(window->clientArea()->size(), QSize(kClientWidth + 300, kClientHeight + 240));
    EXPECT_EQ(w().Frame1->width(), 689 + 300);
    EXPECT_GT(w().Frame1->height(), 257 + 100);
    EXPECT_GT(w().SSTab1->height(), 233);
    EXPECT_EQ(w().HScroll1->geometry(), QRect(608 + 300, 568 + 240, 89, 25));
    EXPECT_EQ(w().Text4->width(), 473 + 300);
    const QRect chart = w().MSChart1->geometry();
    const QRect b = w().Check1->geometry();
    EXPECT_EQ(b.bottomRight() - chart.bottomRight(),
              QPoint(656 + 29 - 8 - 672, 232 + 16 - 16 - 232));
    for (QWidget* part :
         std::initializer_list<QWidget*>{w().Frame2, w().SSTab1, w().Frame1, w().Command1,
                                         w().Text4, w().Text2, w().HScroll1}) {
        EXPECT_TRUE(window->clientArea()->rect().contains(part->geometry()))
            << part->metaObject()->className();
    }

    window->resize(500, 380);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->clientArea()->size(), QSize(kClientWidth, kClientHeight));
    auto* scroller = qobject_cast<QScrollArea*>(window->centralWidget());
    ASSERT_NE(scroller, nullptr);
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(scroller->horizontalScrollBar()->maximum(), 0);
    scroller->ensureWidgetVisible(w().HScroll1, 0, 0);
    const QRect inView(w().HScroll1->mapTo(scroller->viewport(), QPoint(0, 0)),
                       w().HScroll1->size());
    EXPECT_TRUE(scroller->viewport()->rect().contains(inView));
}

// The window opens inside the screen's free area, title bar included, and
// at the laid-out size where that fits.
TEST(WindowPlace, OpensWithinTheFreeAreaOfTheScreen) {
    const QSize laidOut(702, 621);
    const QSize frame(16, 40);
    const int bar = 14;
    struct Case {
        QRect available;
        QRect expected;
    };
    const std::vector<Case> cases{
        {{0, 0, 1280, 1024}, {281, 181, 702, 621}},
        {{0, 0, 1024, 600}, {146, 0, 716, 560}},    // taller than the screen: room for the bar
        {{0, 0, 960, 540}, {114, 0, 716, 500}},     // 1920x1080 at scale factor 2
        {{0, 30, 1024, 570}, {146, 30, 716, 530}},  // a panel along the top
        {{0, 0, 640, 480}, {0, 0, 624, 440}},
        {{0, 0, 710, 1024}, {0, 174, 694, 635}},  // narrower than the window
    };
    for (const Case& c : cases) {
        const QRect place = windowPlaceOn(c.available, laidOut, frame, bar);
        EXPECT_EQ(place, c.expected) << c.available.width() << "x" << c.available.height();
        EXPECT_TRUE(c.available.contains(QRect(place.topLeft(), place.size() + frame)));
    }
}

TEST_F(LayoutTest, EveryRowLiesOnTheTabOfItsChannelAndHiddenRowsAreOutOfSight) {
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const int tab = tabIndexOf(ChannelCatalogue::channel(c).tab);
        QWidget* page = w().Option1[i]->parentWidget();
        EXPECT_EQ(w().Text1[i]->parentWidget(), page) << c;
        EXPECT_EQ(w().Label2[i]->parentWidget(), page) << c;
        if (tab < 0) {
            EXPECT_LE(w().Option1[i]->geometry().bottom(), 0) << c;
            EXPECT_LE(w().Text1[i]->geometry().bottom(), 0) << c;
        } else {
            EXPECT_EQ(w().SSTab1->indexOf(page), tab) << c;
            EXPECT_GE(w().Option1[i]->y(), 0) << c;
            EXPECT_LE(w().Text1[i]->geometry().bottom(), page->height()) << c;
        }
    }
}

// Positions count from the tab control's edge, whatever height its tab row has.
TEST_F(LayoutTest, RowsSitAtTheirPlacesInTheShownTabControl) {
    window->show();
    const auto at = [&](QWidget* widget) { return widget->mapTo(w().SSTab1, QPoint(0, 0)); };
    EXPECT_EQ(at(w().Option1[2]), QPoint(8, 32));
    EXPECT_EQ(at(w().Text1[2]), QPoint(8 + 128, 32));
    EXPECT_EQ(at(w().Label2[2]), QPoint(8 + 176, 32));
    EXPECT_EQ(at(w().Text1[kUptimeBox]), QPoint(96, 48));
    EXPECT_EQ(at(w().Option1[1]), QPoint(8, 64));
    EXPECT_EQ(at(w().Option1[20]), QPoint(232, 32 + 9 * 16));
    EXPECT_EQ(at(w().Option1[3]), QPoint(232, 32 + 9 * 16 + 24));
    EXPECT_EQ(at(w().Option1[22]), QPoint(456, 32 + 8 * 16));
    EXPECT_EQ(at(w().Label5), QPoint(464, 200));
    w().SSTab1->setCurrentIndex(1);
    EXPECT_EQ(at(w().Option1[85]), QPoint(456, 32 + 11 * 16));
    EXPECT_EQ(w().Text1[85]->width(), 97);
    w().SSTab1->setCurrentIndex(4);
    EXPECT_EQ(w().Text5->geometry(), w().page[4]->rect());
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
    window->MnuInfo->trigger();
    window->MnuInfo->trigger();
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
    ASSERT_EQ(resolvedFamily(w().Option1[5]->font()), layoutFamily());
    ASSERT_EQ(resolvedFamily(w().Text1[37]->font()), layoutNarrowFamily());
    const QStyle* style = window->style();
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const QRadioButton* option = w().Option1[i];
        const int indicator =
            style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option) +
            style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option);
        EXPECT_LE(indicator + option->fontMetrics().horizontalAdvance(option->text().trimmed()),
                  option->width())
            << c;
        const QLabel* unit = w().Label2[i];
        if (unit->isHidden()) continue;  // under a wide date box
        EXPECT_LE(unit->fontMetrics().horizontalAdvance(unit->text()), unit->width()) << c;
    }
}

}  // namespace
}  // namespace tarvik::testing
