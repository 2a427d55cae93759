/*
 * Builds the main window's widgets at fixed 96-dpi pixel places and keeps them placed as the
 * client area resizes. buildWindowLayout creates the status panel, the tab pages with an option, a
 * value box and a unit label per channel, the chart frame, the splitter and the bottom row. It
 * then names them and returns their pointers in a WindowWidgets. rowPlaceOf maps a channel to its
 * tab, column and row from the column lists. placeWindowRegions shares extra width and height
 * between the pages and the chart; it runs at build time, from the splitter's placer and on each
 * client resize.
 */
#include "window_layout.h"

#include <QApplication>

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
#include <cmath>
#include <initializer_list>

#include "channel_catalogue.h"
#include "dump_view.h"
#include "qt_channel_chart.h"
#include "region_splitter.h"
#include "window_fonts.h"

namespace tarvik {
namespace {

// Pixel measures of the layout at 96 dpi.
constexpr int kRowPitch = 16;
constexpr int kFirstRowTop = 32;  // below the top edge of the tab control
// Indexed by RowPlace::column.
constexpr std::array<int, 3> kColumnLeft{8, 232, 456};
constexpr int kOptionWidth = 121;
constexpr int kBoxLeft = 128;
constexpr int kBoxWidth = 41;
constexpr int kWideBoxWidth = 97;
constexpr int kUnitLeft = 176;
constexpr int kUnitWidth = 25;
constexpr int kRowHeight = 16;
constexpr int kBoxHeight = 15;
// Any negative row counts as hidden; a row of -4 has its top at 32 - 64 = -32 before the page
// offset, above the page.
constexpr int kHiddenRow = -4;

const QRect kStatusFrameRect(8, 8, 689, 49);
const QRect kTabRect(8, 64, 689, 233);
const QRect kChartFrameRect(8, 304, 689, 257);
const QRect kChartRect(8, 16, 673, 233);
const QRect kBarFormBoxRect(656, 232, 30, 17);
const QRect kUtcBoxRect(606, 232, 46, 17);
const QRect kScreenshotButtonRect(8, 568, 33, 21);
const QRect kStatusLineRect(48, 568, 473, 19);
const QRect kFrameCounterRect(536, 568, 65, 19);
const QRect kNavigatorRect(608, 568, 89, 25);
const QRect kFrameTimeRect(464, 200, 209, 21);  // within the tab control
// The uptime box takes row 1 of column 0 on the first page (top 32 + 16), the row that kUptimeRow
// keeps free in kColumns.
const QRect kUptimeBoxRect(96, kFirstRowTop + kRowPitch, 81, kBoxHeight);

constexpr int kLampTop = 24;
// Entry i of these arrays and of kLampCaptions belongs to lamp i.
constexpr std::array<int, 7> kLampLeft{8, 80, 160, 240, 320, 392, 464};
constexpr std::array<int, 7> kLampCaptionLeft{32, 104, 184, 264, 344, 416, 488};
constexpr int kModeLeft = 584;
const std::array<const char*, 7> kLampCaptions{"Radio A", "Radio B", "Power A", "Power B",
                                               "MCU A",   "MCU B",   "ADCS"};

// No channel is negative, so this entry matches nothing in rowPlaceOf. It still counts as a row
// and pushes the channels below it down by one.
constexpr int kUptimeRow = -2;  // marks the row taken by valueBoxes(105)

struct ColumnList {
    int tab;
    int column;
    std::initializer_list<int> channels;  // top to bottom, one per row
};

// Channel 1 is third in the first list, so rowPlaceOf gives tab 0, column 0, row 2.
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

// Wide boxes are 97 pixels instead of 41 and cover their unit label's place. All of them except
// channel 3 also take the narrow face.
bool isWideBox(int channel) {
    return channel == 3 || channel == 37 || channel == 39 || (channel >= 82 && channel <= 85);
}

bool usesNarrowFont(int channel) { return isWideBox(channel) && channel != 3; }

// The tab control, able to tell where its pages lie before it is first shown.
class TabControl : public QTabWidget {
  public:
    using QTabWidget::QTabWidget;
    // The style works out where the page contents lie from the style option alone, so the
    // rectangle is known before the widget is shown or laid out.
    QRect pageRect() const {
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    }
};

// Click focus lets a value be selected and copied while Tab passes over the box. The default face
// is built anew on each call.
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
    // A margin-free layout makes the view follow the page's size when the tab control grows with
    // the splitter.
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

void buildStatusPanel(WindowWidgets& w) {
    w.statusFrame = new QGroupBox(QStringLiteral("Status"), w.client);
    w.statusFrame->setGeometry(kStatusFrameRect);
    const int captionHeight = 15;
    for (std::size_t i = 0; i < w.lamps.size(); ++i) {
        auto* lamp = new QFrame(w.statusFrame);
        lamp->setFrameStyle(QFrame::Box | QFrame::Plain);
        lamp->setLineWidth(1);
        lamp->setGeometry(kLampLeft[i], kLampTop, 17, 9);
        setBackground(lamp, QColor(192, 192, 192));
        w.lamps[i] = lamp;
        auto* caption = new QLabel(QString::fromLatin1(kLampCaptions[i]), w.statusFrame);
        // A caption runs to two pixels before the next lamp, or before the mode text for the last
        // one: lamp 0's caption is 80 - 32 - 2 = 46 pixels wide.
        const int right = i + 1 < kLampLeft.size() ? kLampLeft[i + 1] : kModeLeft;
        // A top of 24 + 4 - 7 = 21 centres the 15-pixel caption on the 9-pixel lamp, both at 28.5.
        caption->setGeometry(kLampCaptionLeft[i], kLampTop + 4 - captionHeight / 2,
                             right - kLampCaptionLeft[i] - 2, captionHeight);
        w.lampCaption[i] = caption;
    }
    w.modeLabel = new QLabel(w.statusFrame);
    QFont bold = dialogFont();
    bold.setBold(true);
    w.modeLabel->setFont(bold);
    // The mode label is 689 - 584 - 6 = 99 pixels wide here; placeWindowRegions widens it with the
    // window.
    w.modeLabel->setGeometry(kModeLeft, kLampTop + 4 - captionHeight / 2,
                             kStatusFrameRect.width() - kModeLeft - 6, captionHeight);
}

void buildChannelRows(WindowWidgets& w, const QPoint& pageOrigin) {
    w.options = new QButtonGroup(w.client);
    // Each option's id is its channel number, so the checked id names a channel.
    w.options->setExclusive(true);
    for (int c = 0; c < kChannelCount; ++c) {
        const RowPlace place = rowPlaceOf(c);
        QWidget* page = w.page[static_cast<std::size_t>(place.tab)];
        const int left = kColumnLeft[static_cast<std::size_t>(place.column)] - pageOrigin.x();
        // The row may be fractional: channel 3 at row 10.5 has its top at 32 + 168 = 200 before
        // the page offset.
        const int top = kFirstRowTop + static_cast<int>(place.row * kRowPitch) - pageOrigin.y();

        auto* unit = new QLabel(page);
        unit->setGeometry(left + kUnitLeft, top, kUnitWidth, kRowHeight);
        w.channelCaptions[static_cast<std::size_t>(c)] = unit;

        auto* option = new QRadioButton(page);
        option->setGeometry(left, top, kOptionWidth, kRowHeight);
        w.options->addButton(option, c);
        w.channelOptions[static_cast<std::size_t>(c)] = option;

        const int boxWidth = isWideBox(c) ? kWideBoxWidth : kBoxWidth;
        ValueBox* box = makeBox(page, QRect(left + kBoxLeft, top, boxWidth, kBoxHeight),
                                usesNarrowFont(c) ? narrowFont() : dialogFont());
        setBackground(box, kBoxGrey);
        w.valueBoxes[static_cast<std::size_t>(c)] = box;
    }
    // A wide date box reaches over the place of its unit label, which keeps
    // its text but stays out of sight.
    for (int c = 0; c < kChannelCount; ++c) {
        if (isWideBox(c)) w.channelCaptions[static_cast<std::size_t>(c)]->hide();
    }
    // A box without a unit may grow over the unit's place, up to the next
    // column, for a text too wide for it.
    constexpr int kGrownBoxWidth = kColumnLeft[1] - kColumnLeft[0] - kBoxLeft;
    // kGrownBoxWidth works out to 232 - 8 - 128 = 96 pixels, from the box's left edge to the next
    // column.
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Wide boxes are skipped: they already reach over the unit's place and keep their own
        // width.
        if (isWideBox(c) || !ChannelCatalogue::channel(c).unit.empty()) continue;
        w.channelCaptions[i]->hide();
        w.valueBoxes[i]->setWidestWidth(kGrownBoxWidth);
    }
    // The rows kept out of sight are hidden as well, so that no key reaches
    // them; their boxes still take their texts.
    for (int c = 0; c < kChannelCount; ++c) {
        // Channels 0, 10 and 23, and any channel in no list, have a negative row.
        if (rowPlaceOf(c).row >= 0) continue;
        const auto i = static_cast<std::size_t>(c);
        w.channelOptions[i]->hide();
        w.valueBoxes[i]->hide();
        w.channelCaptions[i]->hide();
    }
    // The uptime box is placed by its own rectangle rather than by rowPlaceOf, shifted by the page
    // origin like the rows.
    ValueBox* uptime = makeBox(w.page[0], kUptimeBoxRect.translated(-pageOrigin));
    uptime->setAlignment(Qt::AlignRight);
    setBackground(uptime, kBoxWhite);
    w.valueBoxes[kUptimeBox] = uptime;
}

void buildTabs(WindowWidgets& w) {
    auto* tabs = new TabControl(w.client);
    tabs->setGeometry(kTabRect);
    const std::array<const char*, kTabCount> titles{"Beacon", "ADCS Sensors", "ADCS Sun",
                                                    "Bulletins", "Dump"};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // Pages start without a parent; addTab takes them into the tab control.
        w.page[i] = new QWidget();
        tabs->addTab(w.page[i], QString::fromLatin1(titles[i]));
    }
    tabs->setTabEnabled(kAdcsSunTab, false);
    // A page that cannot be opened says why, and where its channels are.
    tabs->setTabToolTip(kAdcsSunTab,
                        QStringLiteral("The sun sensors' page is not shown in this window; "
                                       "CSV files and the command-line tool carry its channels"));
    w.tabs = tabs;

    // Positions in the layout count from the tab control's edge; the pages start
    // below the tab row.
    const QRect pageRect = tabs->pageRect();
    // The rows are parented to the pages, so they are built only once every page exists.
    buildChannelRows(w, pageRect.topLeft());

    w.frameTimeLabel = new QLabel(w.page[0]);
    w.frameTimeLabel->setFont(captionFont());
    // It is placed by a tab-relative rectangle shifted into page 0's coordinates, like the rows.
    w.frameTimeLabel->setGeometry(kFrameTimeRect.translated(-pageRect.topLeft()));

    w.bulletinsText = makePageText(w.page[3]);
    setBackground(w.bulletinsText, kBoxGrey);
    w.dump = makePageView<DumpView>(w.page[4]);
    w.dump->setFont(fixedPitchFont());
}

void buildChartFrame(WindowWidgets& w) {
    w.chartFrame = new QGroupBox(w.client);
    w.chartFrame->setGeometry(kChartFrameRect);
    // The frame title takes the bold caption face. Children would inherit it, so the chart and
    // both check boxes set the dialog face back.
    w.chartFrame->setFont(captionFont());
    w.chart = new QtChannelChart(w.chartFrame);
    w.chart->setFont(dialogFont());
    w.chart->setGeometry(kChartRect);
    w.chart->setToolTip(QStringLiteral("graphical value"));
    w.barFormBox = new QCheckBox(QStringLiteral("B"), w.chartFrame);
    w.barFormBox->setFont(dialogFont());
    w.barFormBox->setGeometry(kBarFormBoxRect);
    w.barFormBox->setChecked(true);
    w.barFormBox->setToolTip(QStringLiteral("Bars (checked) or a line"));
    // raise keeps the check box above the chart, which covers the same corner.
    w.barFormBox->raise();
    w.utcBox = new QCheckBox(QStringLiteral("UTC"), w.chartFrame);
    w.utcBox->setFont(dialogFont());
    w.utcBox->setGeometry(kUtcBoxRect);
    w.utcBox->setToolTip(QStringLiteral("Records along UTC time (checked) or by position"));
    w.utcBox->raise();
    // Both stand on the chart, whose background its own theme fixes.
    for (QCheckBox* box : {w.barFormBox, w.utcBox}) {
        QPalette onChart = box->palette();
        // The text colour comes from the chart's background, not the frame's, since the boxes are
        // drawn over the chart.
        onChart.setColor(QPalette::WindowText, textColourOn(w.chart->chartBackground()));
        box->setPalette(onChart);
    }
}

// The check boxes stand on the chart's bottom right corner; no axis label goes under them.
void coverChartCorner(const WindowWidgets& w) {
    const QRect covered = w.barFormBox->geometry().united(w.utcBox->geometry());
    // The check boxes and the chart are all children of the chart frame, so subtracting the
    // chart's position moves their area into chart coordinates.
    w.chart->setCoveredArea(covered.translated(-w.chart->pos()));
}

void buildBottomRow(WindowWidgets& w) {
    w.screenshotButton = new QPushButton(QStringLiteral("S"), w.client);
    w.screenshotButton->setGeometry(kScreenshotButtonRect);
    w.screenshotButton->setToolTip(QStringLiteral("Screenshot of the window"));

    // A long path loses its middle, keeping the folder it starts in and the name.
    w.statusLine = new ValueBox(w.client, dialogFont(), Qt::ElideMiddle);
    w.statusLine->setGeometry(kStatusLineRect);
    w.statusLine->setReadOnly(true);
    // The status line and the counter have no frame and take no focus: they are read-only texts on
    // the window's background.
    w.statusLine->setFrame(false);
    w.statusLine->setFocusPolicy(Qt::NoFocus);
    // Grey text on the window's own background, whatever the colour scheme,
    // yet as easy to read as body text: the greyest that keeps 4.5:1.
    const QPalette scheme = w.client->palette();
    const QColor paper = scheme.color(QPalette::Window);
    QPalette grey = w.statusLine->palette();
    // Mixing the scheme's text colour into the window colour only as far as needed gives (117,
    // 117, 117) for black text on white.
    grey.setColor(QPalette::Text, readableGrey(scheme.color(QPalette::WindowText), paper));
    // Base takes the window colour, so the line edit's field blends into the window.
    grey.setColor(QPalette::Base, paper);
    w.statusLine->setPalette(grey);

    w.frameCounter = new ValueBox(w.client, dialogFont());
    w.frameCounter->setGeometry(kFrameCounterRect);
    w.frameCounter->setReadOnly(true);
    w.frameCounter->setFrame(false);
    w.frameCounter->setFocusPolicy(Qt::NoFocus);
    w.frameCounter->setAlignment(Qt::AlignRight);

    w.navigator = new QScrollBar(Qt::Horizontal, w.client);
    w.navigator->setGeometry(kNavigatorRect);
    // Positions count from 1; the navigator starts with the single position 1.
    w.navigator->setRange(1, 1);
    w.navigator->setValue(1);
    // Takes the keyboard: arrows, Page Up/Down, Home and End step through frames.
    w.navigator->setFocusPolicy(Qt::StrongFocus);
}

// Places the regions again whenever the client area changes size.
class RegionPlacer : public QObject {
  public:
    // It keeps its own copy of the widget pointers and is a child of the client, so it is deleted
    // with the client.
    RegionPlacer(const WindowWidgets& widgets, QObject* parent)
        : QObject(parent), widgets_(widgets) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == widgets_.client) {
            placeWindowRegions(widgets_, static_cast<QResizeEvent*>(event)->size());
        }
        // Returning false lets the resize go on to the client as usual.
        return false;
    }

  private:
    WindowWidgets widgets_;
};

// Object names for tests and style sheets, and names a screen reader reads out.
void nameElements(const WindowWidgets& w) {
    // Each call sets an object name and an accessible name. The loops then replace the shared
    // object names with numbered ones such as lamp0 or valueBox12.
    const auto name = [](QWidget* widget, const char* object, const QString& spoken) {
        widget->setObjectName(QString::fromLatin1(object));
        widget->setAccessibleName(spoken);
    };
    name(w.statusFrame, "statusFrame", QStringLiteral("Status"));
    for (std::size_t i = 0; i < w.lamps.size(); ++i) {
        name(w.lamps[i], "lamp", w.lampCaption[i]->text() + QStringLiteral(" lamp"));
        w.lamps[i]->setObjectName(QStringLiteral("lamp%1").arg(i));
    }
    name(w.modeLabel, "modeLabel", QStringLiteral("Mode"));
    name(w.tabs, "tabs", QStringLiteral("Channel pages"));
    for (int c = 0; c < kChannelCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // The catalogue name is read with an explicit length and trimmed of surrounding spaces
        // before it is read out.
        const QString channel =
            QString::fromLatin1(ChannelCatalogue::channel(c).name.data(),
                                static_cast<qsizetype>(ChannelCatalogue::channel(c).name.size()))
                .trimmed();
        name(w.channelOptions[i], "channelOption", QStringLiteral("Chart ") + channel);
        w.channelOptions[i]->setObjectName(QStringLiteral("channelOption%1").arg(c));
        name(w.valueBoxes[i], "valueBox", channel);
        w.valueBoxes[i]->setObjectName(QStringLiteral("valueBox%1").arg(c));
        w.channelCaptions[i]->setObjectName(QStringLiteral("channelCaption%1").arg(c));
    }
    name(w.valueBoxes[kUptimeBox], "uptimeBox", QStringLiteral("Uptime"));
    name(w.frameTimeLabel, "frameTimeLabel", QStringLiteral("Frame time"));
    name(w.bulletinsText, "bulletinsText", QStringLiteral("Bulletins"));
    name(w.dump, "dump", QStringLiteral("Frame dump"));
    name(w.chartFrame, "chartFrame", QStringLiteral("Chart"));
    name(w.chart, "chart", QStringLiteral("Chart of the selected channel"));
    name(w.barFormBox, "barFormBox", QStringLiteral("Bars"));
    name(w.utcBox, "utcBox", QStringLiteral("UTC time axis"));
    name(w.screenshotButton, "screenshotButton", QStringLiteral("Screenshot"));
    name(w.statusLine, "statusLine", QStringLiteral("Status line"));
    name(w.frameCounter, "frameCounter", QStringLiteral("Frame counter"));
    name(w.navigator, "navigator", QStringLiteral("Frame navigator"));
}

}  // namespace

RowPlace rowPlaceOf(int channel) {
    // These three channels have no row; the checks come before the list search.
    if (channel == 0) return {0, 0, kHiddenRow};
    if (channel == 10) return {0, 1, kHiddenRow};
    if (channel == 23) return {0, 2, kHiddenRow};
    // "RTC" sits one and a half rows below the last row of its column.
    if (channel == 3) return {0, 1, 10.5};
    for (const ColumnList& column : kColumns) {
        int row = 0;
        for (int c : column.channels) {
            // The row counts every entry before the match, kUptimeRow included.
            if (c == channel) return {column.tab, column.column, static_cast<double>(row)};
            ++row;
        }
    }
    // A channel in no list is hidden as well.
    return {0, 0, kHiddenRow};
}

QColor backgroundOf(const QWidget* widget) {
    return widget->palette().color(widget->backgroundRole());
}

double contrastRatio(const QColor& a, const QColor& b) {
    // Relative luminance of sRGB colours, as the accessibility guidelines define it.
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) +
               0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter luminance over the darker, each plus 0.05, so the order of a and b does not
    // matter. Black on white gives 1.05 / 0.05 = 21; equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableGrey(const QColor& ink, const QColor& paper) {
    const auto mix = [&](int inkPercent) {
        const auto between = [inkPercent](int a, int b) {
            // Integer percentages with truncating division: 47 percent black on white gives 255 *
            // 53 / 100 = 135 per channel.
            return (a * inkPercent + b * (100 - inkPercent)) / 100;
        };
        return QColor(between(ink.red(), paper.red()), between(ink.green(), paper.green()),
                      between(ink.blue(), paper.blue()));
    };
    // The loop steps one percent at a time from 47 and returns the first, lightest mix that
    // reaches 4.6, a little above 4.5:1. If no mix below 100 percent does, the ink itself comes
    // back.
    for (int inkPercent = 47; inkPercent < 100; ++inkPercent) {
        if (contrastRatio(mix(inkPercent), paper) >= 4.6) return mix(inkPercent);
    }
    return ink;
}

QColor textColourOn(const QColor& background) {
    // Perceived lightness: green counts most, blue least.
    const double light =
        0.299 * background.redF() + 0.587 * background.greenF() + 0.114 * background.blueF();
    // Grey 192 gives 0.75 and black text; pure blue gives 0.114 and white text.
    return light >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // Base and Window both get the colour, so line edits, frames and labels alike show it; both
    // text roles follow with black or white.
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
    // Without autoFillBackground a frame or label does not paint its Window colour.
    widget->setAutoFillBackground(true);
}

void placeWindowRegions(const WindowWidgets& w, const QSize& clientSize) {
    // The value rows need the pages' laid-out height; the chart gives and
    // takes the rest. The counter, the navigator and "B" keep their size at
    // the right edge.
    const int wider = std::max(0, clientSize.width() - kClientWidth);
    // taller turns negative as the client shrinks below its default height, down to
    // kLeastClientHeight - kClientHeight; wider never does.
    const int taller = std::max(kLeastClientHeight, clientSize.height()) - kClientHeight;
    // chartRoom is the height above the least client height. At the least height it is zero, so
    // the pages get no share.
    const int chartRoom = taller + (kClientHeight - kLeastClientHeight);
    // With 100 pixels above the least height and a share of 150, the pages grow by 100.
    const int tabTaller = std::clamp(w.splitter->pagesShare(), 0, std::max(0, chartRoom));
    // The chart then gets taller - 100, which leaves it at its least-height size; a negative value
    // shrinks it below its default.
    const int chartTaller = taller - tabTaller;

    w.statusFrame->setGeometry(kStatusFrameRect.adjusted(0, 0, wider, 0));
    w.modeLabel->resize(kStatusFrameRect.width() + wider - kModeLeft - 6, w.modeLabel->height());
    w.tabs->setGeometry(kTabRect.adjusted(0, 0, wider, tabTaller));
    // The splitter fills the gap between the tabs and the chart frame: its top is 296 + 1 = 297
    // plus the share, its height 304 - 296 - 1 = 7.
    w.splitter->setGeometry(0, kTabRect.bottom() + 1 + tabTaller, kClientWidth + wider,
                            kChartFrameRect.top() - kTabRect.bottom() - 1);
    w.chartFrame->setGeometry(
        kChartFrameRect.translated(0, tabTaller).adjusted(0, 0, wider, chartTaller));
    w.chart->setGeometry(kChartRect.adjusted(0, 0, wider, chartTaller));
    // The check boxes follow the chart's bottom right corner, and the covered area is then worked
    // out again from their new places.
    w.barFormBox->setGeometry(kBarFormBoxRect.translated(wider, chartTaller));
    w.utcBox->setGeometry(kUtcBoxRect.translated(wider, chartTaller));
    coverChartCorner(w);
    // The bottom row moves down by taller; the counter and the navigator also move right by wider.
    w.screenshotButton->setGeometry(kScreenshotButtonRect.translated(0, taller));
    w.statusLine->setGeometry(kStatusLineRect.translated(0, taller).adjusted(0, 0, wider, 0));
    w.frameCounter->setGeometry(kFrameCounterRect.translated(wider, taller));
    w.navigator->setGeometry(kNavigatorRect.translated(wider, taller));
}

WindowWidgets buildWindowLayout(QWidget* client) {
    WindowWidgets w;
    w.client = client;
    // The client's face is set first, so every child made below inherits the dialog face unless it
    // sets its own.
    client->setFont(dialogFont());
    client->setMinimumSize(kClientWidth, kLeastClientHeight);
    client->resize(kClientWidth, kClientHeight);
    buildStatusPanel(w);
    buildTabs(w);
    buildChartFrame(w);
    // The splitter is made after the tabs, whose laid-out height it measures the share against.
    w.splitter = new RegionSplitter(client, w.tabs, kTabRect.height());
    w.splitter->setObjectName(QStringLiteral("regionSplitter"));
    coverChartCorner(w);
    buildBottomRow(w);
    // Naming dereferences every widget, so it comes after all of them exist.
    nameElements(w);
    // The lambda and the RegionPlacer copy w here, once all its members are set; a member assigned
    // to w later would be null in those copies.
    w.splitter->setPlacer([w, client] { placeWindowRegions(w, client->size()); });
    // The first placement is made directly for the size set above; later sizes reach
    // placeWindowRegions through the filter or the splitter.
    placeWindowRegions(w, client->size());
    client->installEventFilter(new RegionPlacer(w, client));
    return w;
}

QColor mixedColour(const QColor& from, const QColor& to, double share) {
    // Straight per-channel interpolation: share 0 gives from and 1 gives to; share 0.8 from black
    // to white gives 0.8, about 204 of 255.
    return QColor::fromRgbF(
        static_cast<float>(from.redF() + (to.redF() - from.redF()) * share),
        static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * share),
        static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * share));
}

void fitMarksToScheme() {
    const QPalette scheme = QApplication::palette();
    const QColor window = scheme.color(QPalette::Active, QPalette::Window);
    const QColor ink = scheme.color(QPalette::Active, QPalette::WindowText);
    QPalette marks = scheme;
    // Only dark schemes change. The mark fields become a light mix of window and text colours,
    // with the window colour as the mark, so checks and dots stand out; a light scheme keeps its
    // own palette.
    if (window.lightness() < 128) {
        const auto between = [&](double share) { return mixedColour(window, ink, share); };
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            marks.setColor(group, QPalette::Base, between(0.8));
            marks.setColor(group, QPalette::Text, window);
        }
        // Disabled marks mix less of the ink, 45 percent, so they read as dimmer than active ones.
        marks.setColor(QPalette::Disabled, QPalette::Base, between(0.45));
        marks.setColor(QPalette::Disabled, QPalette::Text, window);
    }
    for (const char* kind : {"QRadioButton", "QCheckBox"}) {
        // The palette is set per class only when it differs. This also puts a light scheme's
        // palette back over an earlier dark one without needless palette changes.
        if (QApplication::palette(kind) != marks) QApplication::setPalette(marks, kind);
    }
}

}  // namespace tarvik
