#include "form1_layout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionTabWidgetFrame>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "channel_catalogue.h"
#include "dump_view.h"
#include "qt_channel_chart.h"
#include "window_fonts.h"

namespace tarvik {
namespace {

// Pixel measures of the layout at 96 dpi.
constexpr int kRowPitch = 16;
constexpr int kFirstRowTop = 32;  // below the top edge of the tab control
constexpr std::array<int, 3> kColumnLeft{8, 232, 456};
constexpr int kOptionWidth = 121;
constexpr int kBoxLeft = 128;
constexpr int kBoxWidth = 41;
constexpr int kWideBoxWidth = 97;
constexpr int kUnitLeft = 176;
constexpr int kUnitWidth = 25;
constexpr int kRowHeight = 16;
constexpr int kBoxHeight = 15;
constexpr int kHiddenRow = -4;

const QRect kFrame2Rect(8, 8, 689, 49);
const QRect kTabRect(8, 64, 689, 233);
const QRect kFrame1Rect(8, 304, 689, 257);
const QRect kChartRect(8, 16, 673, 233);
const QRect kCheck1Rect(656, 232, 30, 17);
const QRect kCheckUtcRect(606, 232, 46, 17);
const QRect kCommand1Rect(8, 568, 33, 21);
const QRect kText4Rect(48, 568, 473, 19);
const QRect kText2Rect(536, 568, 65, 19);
const QRect kHScroll1Rect(608, 568, 89, 25);
const QRect kLabel5Rect(464, 200, 209, 21);  // within the tab control
const QRect kUptimeBoxRect(96, kFirstRowTop + kRowPitch, 81, kBoxHeight);

constexpr int kLampTop = 24;
constexpr std::array<int, 7> kLampLeft{8, 80, 160, 240, 320, 392, 464};
constexpr std::array<int, 7> kLampCaptionLeft{32, 104, 184, 264, 344, 416, 488};
constexpr int kModeLeft = 584;
const std::array<const char*, 7> kLampCaptions{"Radio A", "Radio B", "Power A", "Power B",
                                               "MCU A",   "MCU B",   "ADCS"};

constexpr int kUptimeRow = -2;  // marks the row taken by Text1(105)

struct ColumnList {
    int tab;
    int column;
    std::initializer_list<int> channels;  // top to bottom, one per row
};

const std::initializer_list<ColumnList> kColumns{
    {0, 0, {2, kUptimeRow, 1, 4, 5, 6, 7, 8, 9, 38, 86}},
    {0, 1, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    {0, 2, {24, 25, 26, 27, 28, 29, 30, 21, 22}},
    {1, 0, {31, 32, 33, 34, 35, 36, 80, 81, 40, 41, 42, 43}},
    {1, 1, {53, 54, 55, 44, 45, 46, 47, 48, 49, 50, 51, 52}},
    {1, 2, {56, 57, 58, 59, 60, 61, 37, 39, 82, 83, 84, 85}},
    {2, 0, {76, 77, 78, 79, 68, 69, 70, 71, 72, 73, 74, 75}},
    {2, 1, {88, 89, 90, 91, 64, 65, 66, 67, 62, 63, 104, 87}},
    {2, 2, {100, 101, 102, 103, 92, 93, 94, 95, 96, 97, 98, 99}},
};

bool isWideBox(int channel) {
    return channel == 3 || channel == 37 || channel == 39 || (channel >= 82 && channel <= 85);
}

bool usesNarrowFont(int channel) { return isWideBox(channel) && channel != 3; }

// The tab control, able to tell where its pages lie before it is first shown.
class TabControl : public QTabWidget {
  public:
    using QTabWidget::QTabWidget;
    QRect pageRect() const {
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    }
};

ValueBox* makeBox(QWidget* parent, const QRect& rect, const QFont& face = dialogFont()) {
    auto* box = new ValueBox(parent, face);
    box->setGeometry(rect);
    box->setReadOnly(true);
    box->setTextMargins(0, 0, 0, 0);
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

// A text page fills its tab whatever room the tab row leaves, with both scroll bars.
template <typename View>
View* makePageView(QWidget* page) {
    auto* view = new View(page);
    auto* fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(view);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return view;
}

QPlainTextEdit* makePageText(QWidget* page) {
    auto* text = makePageView<QPlainTextEdit>(page);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    return text;
}

void buildStatusPanel(Form1Widgets& w) {
    w.Frame2 = new QGroupBox(QStringLiteral("Status"), w.client);
    w.Frame2->setGeometry(kFrame2Rect);
    const int captionHeight = 15;
    for (std::size_t i = 0; i < w.Shape.size(); ++i) {
        auto* lamp = new QFrame(w.Frame2);
        lamp->setFrameStyle(QFrame::Box | QFrame::Plain);
        lamp->setLineWidth(1);
        lamp->setGeometry(kLampLeft[i], kLampTop, 17, 9);
        setBackground(lamp, QColor(192, 192, 192));
        w.Shape[i] = lamp;
        auto* caption = new QLabel(QString::fromLatin1(kLampCaptions[i]), w.Frame2);
        const int right = i + 1 < kLampLeft.size() ? kLampLeft[i + 1] : kModeLeft;
        caption->setGeometry(kLampCaptionLeft[i], kLampTop + 4 - captionHeight / 2,
                             right - kLampCaptionLeft[i] - 2, captionHeight);
        w.lampCaption[i] = caption;
    }
    w.Label10 = new QLabel(w.Frame2);
    QFont bold = dialogFont();
    bold.setBold(true);
    w.Label10->setFont(bold);
    w.Label10->setGeometry(kModeLeft, kLampTop + 4 - captionHeight / 2,
                           kFrame2Rect.width() - kModeLeft - 6, captionHeight);
}

void buildChannelRows(Form1Widgets& w, const QPoint& pageOrigin) {
    w.options = new QButtonGroup(w.client);
    w.options->setExclusive(true);
    for (int c = 0; c < kChannelCount; ++c) {
        const RowPlace place = rowPlaceOf(c);
        QWidget* page = w.page[static_cast<std::size_t>(place.tab)];
        const int left = kColumnLeft[static_cast<std::size_t>(place.column)] - pageOrigin.x();
        const int top = kFirstRowTop + static_cast<int>(place.row * kRowPitch) - pageOrigin.y();

        auto* unit = new QLabel(page);
        unit->setGeometry(left + kUnitLeft, top, kUnitWidth, kRowHeight);
        w.Label2[static_cast<std::size_t>(c)] = unit;

        auto* option = new QRadioButton(page);
        option->setGeometry(left, top, kOptionWidth, kRowHeight);
        w.options->addButton(option, c);
        w.Option1[static_cast<std::size_t>(c)] = option;

        const int boxWidth = isWideBox(c) ? kWideBoxWidth : kBoxWidth;
        ValueBox* box = makeBox(page, QRect(left + kBoxLeft, top, boxWidth, kBoxHeight),
                                usesNarrowFont(c) ? narrowFont() : dialogFont());
        setBackground(box, kBoxGrey);
        w.Text1[static_cast<std::size_t>(c)] = box;
    }
    // A wide date box reaches over the place of its unit label, which keeps
    // its text but stays out of sight.
    for (int c = 0; c < kChannelCount; ++c) {
        if (isWideBox(c)) w.Label2[static_cast<std::size_t>(c)]->hide();
    }
    // A box without a unit may grow over the unit's place, up to the next
    // column, for a text too wide for it.
    constexpr int kGrownBoxWidth = kColumnLeft[1] - kColumnLeft[0] - kBoxLeft;
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (isWideBox(c) || !ChannelCatalogue::channel(c).unit.empty()) continue;
        w.Label2[i]->hide();
        w.Text1[i]->setWidestWidth(kGrownBoxWidth);
    }
    // The rows kept out of sight are hidden as well, so that no key reaches
    // them; their boxes still take their texts.
    for (int c = 0; c < kChannelCount; ++c) {
        if (rowPlaceOf(c).row >= 0) continue;
        const auto i = static_cast<std::size_t>(c);
        w.Option1[i]->hide();
        w.Text1[i]->hide();
        w.Label2[i]->hide();
    }
    ValueBox* uptime = makeBox(w.page[0], kUptimeBoxRect.translated(-pageOrigin));
    uptime->setAlignment(Qt::AlignRight);
    setBackground(uptime, kBoxWhite);
    w.Text1[kUptimeBox] = uptime;
}

void buildTabs(Form1Widgets& w) {
    auto* tabs = new TabControl(w.client);
    tabs->setGeometry(kTabRect);
    const std::array<const char*, kTabCount> titles{"Beacon", "ADCS Sensors", "ADCS Sun",
                                                    "Bulletins", "Dump"};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        w.page[i] = new QWidget();
        tabs->addTab(w.page[i], QString::fromLatin1(titles[i]));
    }
    tabs->setTabEnabled(kAdcsSunTab, false);
    w.SSTab1 = tabs;

    // Positions in the layout count from the tab control's edge; the pages start
    // below the tab row.
    const QRect pageRect = tabs->pageRect();
    buildChannelRows(w, pageRect.topLeft());

    w.Label5 = new QLabel(w.page[0]);
    w.Label5->setFont(captionFont());
    w.Label5->setGeometry(kLabel5Rect.translated(-pageRect.topLeft()));

    w.Text6 = makePageText(w.page[3]);
    setBackground(w.Text6, kBoxGrey);
    w.Text5 = makePageView<DumpView>(w.page[4]);
    w.Text5->setFont(fixedPitchFont());
}

void buildChartFrame(Form1Widgets& w) {
    w.Frame1 = new QGroupBox(w.client);
    w.Frame1->setGeometry(kFrame1Rect);
    w.Frame1->setFont(captionFont());
    w.MSChart1 = new QtChannelChart(w.Frame1);
    w.MSChart1->setFont(dialogFont());
    w.MSChart1->setGeometry(kChartRect);
    w.MSChart1->setToolTip(QStringLiteral("graphical value"));
    w.Check1 = new QCheckBox(QStringLiteral("B"), w.Frame1);
    w.Check1->setFont(dialogFont());
    w.Check1->setGeometry(kCheck1Rect);
    w.Check1->setChecked(true);
    w.Check1->setToolTip(QStringLiteral("Bars (checked) or a line"));
    w.Check1->raise();
    w.CheckUtc = new QCheckBox(QStringLiteral("UTC"), w.Frame1);
    w.CheckUtc->setFont(dialogFont());
    w.CheckUtc->setGeometry(kCheckUtcRect);
    w.CheckUtc->setToolTip(QStringLiteral("Records along UTC time (checked) or by position"));
    w.CheckUtc->raise();
    // Both stand on the chart, whose background its own theme fixes.
    for (QCheckBox* box : {w.Check1, w.CheckUtc}) {
        QPalette onChart = box->palette();
        onChart.setColor(QPalette::WindowText, textColourOn(w.MSChart1->chartBackground()));
        box->setPalette(onChart);
    }
}

// The check boxes stand on the chart's bottom right corner; no axis label goes under them.
void coverChartCorner(const Form1Widgets& w) {
    const QRect covered = w.Check1->geometry().united(w.CheckUtc->geometry());
    w.MSChart1->setCoveredArea(covered.translated(-w.MSChart1->pos()));
}

void buildBottomRow(Form1Widgets& w) {
    w.Command1 = new QPushButton(QStringLiteral("S"), w.client);
    w.Command1->setGeometry(kCommand1Rect);
    w.Command1->setToolTip(QStringLiteral("Screenshot of the window"));

    // A long path loses its middle, keeping the folder it starts in and the name.
    w.Text4 = new ValueBox(w.client, dialogFont(), Qt::ElideMiddle);
    w.Text4->setGeometry(kText4Rect);
    w.Text4->setReadOnly(true);
    w.Text4->setFrame(false);
    w.Text4->setFocusPolicy(Qt::NoFocus);
    // Grey text on the window's own background, whatever the colour scheme:
    // half way from its text colour to its background (mid grey on a light one).
    const QPalette scheme = w.client->palette();
    const QColor ink = scheme.color(QPalette::WindowText);
    const QColor paper = scheme.color(QPalette::Window);
    const auto between = [](int a, int b) { return (a * 47 + b * 53) / 100; };
    QPalette grey = w.Text4->palette();
    grey.setColor(QPalette::Text,
                  QColor(between(ink.red(), paper.red()), between(ink.green(), paper.green()),
                         between(ink.blue(), paper.blue())));
    grey.setColor(QPalette::Base, paper);
    w.Text4->setPalette(grey);

    w.Text2 = new ValueBox(w.client, dialogFont());
    w.Text2->setGeometry(kText2Rect);
    w.Text2->setReadOnly(true);
    w.Text2->setFrame(false);
    w.Text2->setFocusPolicy(Qt::NoFocus);
    w.Text2->setAlignment(Qt::AlignRight);

    w.HScroll1 = new QScrollBar(Qt::Horizontal, w.client);
    w.HScroll1->setGeometry(kHScroll1Rect);
    w.HScroll1->setRange(1, 1);
    w.HScroll1->setValue(1);
    // Takes the keyboard: arrows, Page Up/Down, Home and End step through frames.
    w.HScroll1->setFocusPolicy(Qt::StrongFocus);
}

// Places the regions again whenever the client area changes size.
class RegionPlacer : public QObject {
  public:
    RegionPlacer(const Form1Widgets& widgets, QObject* parent)
        : QObject(parent), widgets_(widgets) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == widgets_.client) {
            placeForm1Regions(widgets_, static_cast<QResizeEvent*>(event)->size());
        }
        return false;
    }

  private:
    Form1Widgets widgets_;
};

}  // namespace

RowPlace rowPlaceOf(int channel) {
    if (channel == 0) return {0, 0, kHiddenRow};
    if (channel == 10) return {0, 1, kHiddenRow};
    if (channel == 23) return {0, 2, kHiddenRow};
    // "RTC" sits one and a half rows below the last row of its column.
    if (channel == 3) return {0, 1, 10.5};
    for (const ColumnList& column : kColumns) {
        int row = 0;
        for (int c : column.channels) {
            if (c == channel) return {column.tab, column.column, static_cast<double>(row)};
            ++row;
        }
    }
    return {0, 0, kHiddenRow};
}

QColor backgroundOf(const QWidget* widget) {
    return widget->palette().color(widget->backgroundRole());
}

QColor textColourOn(const QColor& background) {
    // Perceived lightness: green counts most, blue least.
    const double light =
        0.299 * background.redF() + 0.587 * background.greenF() + 0.114 * background.blueF();
    return light >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    const QColor text = textColourOn(colour);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    // A missing reading stays greyed whatever its box's background.
    if (const auto* box = qobject_cast<const ValueBox*>(widget); box && box->isMissing()) {
        palette.setColor(QPalette::Text, ValueBox::missingTextColour());
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void placeForm1Regions(const Form1Widgets& w, const QSize& clientSize) {
    // Room beyond the laid-out size: all width goes to the panels and the
    // status line, height mostly to the chart and the rest to the tab pages
    // (where the dump and the bulletins use it). The counter, the navigator
    // and "B" keep their size at the right edge.
    const int wider = std::max(0, clientSize.width() - kClientWidth);
    const int taller = std::max(0, clientSize.height() - kClientHeight);
    const int tabTaller = taller / 3;
    const int chartTaller = taller - tabTaller;

    w.Frame2->setGeometry(kFrame2Rect.adjusted(0, 0, wider, 0));
    w.Label10->resize(kFrame2Rect.width() + wider - kModeLeft - 6, w.Label10->height());
    w.SSTab1->setGeometry(kTabRect.adjusted(0, 0, wider, tabTaller));
    w.Frame1->setGeometry(kFrame1Rect.translated(0, tabTaller).adjusted(0, 0, wider, chartTaller));
    w.MSChart1->setGeometry(kChartRect.adjusted(0, 0, wider, chartTaller));
    w.Check1->setGeometry(kCheck1Rect.translated(wider, chartTaller));
    w.CheckUtc->setGeometry(kCheckUtcRect.translated(wider, chartTaller));
    coverChartCorner(w);
    w.Command1->setGeometry(kCommand1Rect.translated(0, taller));
    w.Text4->setGeometry(kText4Rect.translated(0, taller).adjusted(0, 0, wider, 0));
    w.Text2->setGeometry(kText2Rect.translated(wider, taller));
    w.HScroll1->setGeometry(kHScroll1Rect.translated(wider, taller));
}

Form1Widgets buildForm1Layout(QWidget* client) {
    Form1Widgets w;
    w.client = client;
    client->setFont(dialogFont());
    client->setMinimumSize(kClientWidth, kClientHeight);
    client->resize(kClientWidth, kClientHeight);
    buildStatusPanel(w);
    buildTabs(w);
    buildChartFrame(w);
    coverChartCorner(w);
    buildBottomRow(w);
    client->installEventFilter(new RegionPlacer(w, client));
    return w;
}

}  // namespace tarvik
