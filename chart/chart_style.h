// What the chart's drawing and its axis labels share: colours, sizes, the
// least zoom, and round numbers for steps. Internal to the chart library.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cmath>
#include <cstddef>

namespace tarvik::chart_style {

inline const QColor kSeriesColour(0, 64, 160);
inline const QColor kBarFill(80, 128, 208);
inline constexpr double kPenUnitsPerPixel = 16.0;
inline constexpr qreal kLabelFontPoints = 7.0;
inline constexpr int kLabelGap = 3;  // between the plot's bottom edge and a label
// The record and time axes' labels are drawn by the chart itself. Qt Charts
// lays out a hidden label's text all the same, as a rich-text document per
// tick; a label format without a conversion makes every label empty, which
// it skips.
inline const QString kNoLabelText = QStringLiteral("-");
inline const QColor kMarkerColour(200, 0, 0);
inline constexpr double kLeastRecords = 2;   // the closest zoom shows this many records
inline constexpr double kLeastSeconds = 10;  // or this many seconds
inline constexpr double kLeastGapSeconds = 60;
inline constexpr double kGapFactor = 10;  // a gap: this many typical steps without a record
inline constexpr double kBarShare = 0.7;  // of the typical step, a bar's width on the time axis

inline QFont labelFont() {
    QFont font;
    font.setPointSizeF(kLabelFontPoints);
    return font;
}

// 1, 2 or 5 times a power of ten, at least x (or nearest to it when rounding).
inline double niceNumber(double x, bool round) {
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    const double fraction = x / power;
    double nice = 10;
    if (round) {
        nice = fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10;
    } else {
        nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    }
    return nice * power;
}

// 1, 2 or 5 times a power of ten, at least x (x at least 1).
inline std::size_t niceCount(double x) {
    std::size_t power = 1;
    while (true) {
        for (std::size_t m : {1, 2, 5}) {
            if (static_cast<double>(m * power) >= x) return m * power;
        }
        power *= 10;
    }
}

}  // namespace tarvik::chart_style
