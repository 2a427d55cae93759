// The main window's view elements, built at their pixel positions (96 dpi) in
// the window's client area. Arrays are indexed by channel number.
#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <array>

#include "record_types.h"
#include "value_box.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QWidget;

namespace tarvik {

class ChannelChart;
class RegionSplitter;
class DumpView;
class QtChannelChart;

inline constexpr int kClientWidth = 702;
inline constexpr int kClientHeight = 599;
// A lower client area takes its height from the chart, down to this much, so
// the navigator and the status line stay in sight on a small screen.
inline constexpr int kLeastClientHeight = 462;
// valueBoxes(105): channel 2 once more, as a duration.
inline constexpr int kUptimeBox = kChannelCount;
inline constexpr int kTabCount = 5;
inline constexpr int kAdcsSunTab = 2;

inline const QColor kBoxGrey(240, 240, 240);
inline const QColor kBoxWhite(255, 255, 255);

struct WindowWidgets {
    QWidget* client = nullptr;

    QGroupBox* statusFrame = nullptr;
    std::array<QFrame*, 7> lamps{};  // the seven lamps at 0..6
    std::array<QLabel*, 7> lampCaption{};
    QLabel* modeLabel = nullptr;

    QTabWidget* tabs = nullptr;
    std::array<QWidget*, kTabCount> page{};
    QButtonGroup* options = nullptr;  // channelOptions(0..104), one exclusive group
    std::array<QRadioButton*, kChannelCount> channelOptions{};
    std::array<ValueBox*, kChannelCount + 1> valueBoxes{};
    std::array<QLabel*, kChannelCount> channelCaptions{};
    QLabel* frameTimeLabel = nullptr;
    QPlainTextEdit* bulletinsText = nullptr;
    DumpView* dump = nullptr;

    RegionSplitter* splitter = nullptr;  // between the pages and the chart
    QGroupBox* chartFrame = nullptr;
    QtChannelChart* chart = nullptr;
    QCheckBox* barFormBox = nullptr;
    QCheckBox* utcBox = nullptr;  // beside "B": the chart's time axis

    QPushButton* screenshotButton = nullptr;
    ValueBox* statusLine = nullptr;
    ValueBox* frameCounter = nullptr;
    QScrollBar* navigator = nullptr;
};

// Creates every view element as a child of `client`, which gets the laid-out
// client size as its size and its least size. Captions of the channel rows are
// left empty (start-up writes them). When the client grows, the regions are
// placed again by placeWindowRegions.
WindowWidgets buildWindowLayout(QWidget* client);

// Places the regions for a client of `clientSize`: at the laid-out size each
// at its laid-out place; extra width goes to the panels, the chart and the
// status line, extra height to the chart, less height from the chart. The
// splitter's share moves height from the chart to the tab pages.
void placeWindowRegions(const WindowWidgets& widgets, const QSize& clientSize);

// Where a channel's row lies, as the layout tables place it.
struct RowPlace {
    int tab;     // 0 "Beacon", 1 "ADCS Sensors", 2 "ADCS Sun"
    int column;  // 0..2
    double row;  // 0-based, in rows of 16 pixels; negative rows are out of sight
};
RowPlace rowPlaceOf(int channel);

// Background colour of a lamp or value box.
QColor backgroundOf(const QWidget* widget);
// Fixes the background of a lamp, a value box or a text page, and its text
// colour with it: a fixed background keeps its colour in a dark colour
// scheme, and the scheme's light text would be unreadable on it.
void setBackground(QWidget* widget, const QColor& colour);
// Dark text on a light background, light text on a dark one.
QColor textColourOn(const QColor& background);
// The contrast of two colours, 1 to 21, as the accessibility guidelines count it.
double contrastRatio(const QColor& a, const QColor& b);
// A grey between `ink` and `paper` that still reads at 4.5:1 on `paper`.
QColor readableGrey(const QColor& ink, const QColor& paper);
// The colour `share` (0 to 1) of the way from `from` to `to`.
QColor mixedColour(const QColor& from, const QColor& to, double share);
// In a dark colour scheme, radio buttons and check boxes get light marks with
// a dark dot or tick: a style that fills them with the scheme's dark base
// leaves them dark on dark. In a light scheme they follow the scheme. For the
// whole application, so that dialogs match; again when the scheme changes.
void fitMarksToScheme();

}  // namespace tarvik
