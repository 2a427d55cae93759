// The chart's axis labels and titles: category labels under the plot, row
// labels while zoomed, time labels, and what tests read of them.
#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "chart_style.h"
#include "chart_time.h"
#include "qt_channel_chart.h"

namespace tarvik {

using namespace chart_style;

// Returns how many categories lie between two labels, so that each label gets at least a line
// height of width along the axis. Zoomed, the pixels per category come from the visible span: 600
// columns over a span of 100 give 6 px, a 15 px line needs ceil(2.5) = 3 categories, and niceCount
// rounds that. Unzoomed and automatic, all rows share the plot: 600 columns over 300 rows give 2
// px, so every ceil(7.5) = 8th row is labelled. The max with 1 keeps an empty chart from dividing
// by zero.
int QtChannelChart::labelStep() const {
    const int lineHeight = QFontMetrics(labelFont()).height();
    if (zoomed_) {
        // Zoomed in, the labels follow the rows in view at a round step.
        const double perCategory = static_cast<double>(plotColumns()) / (viewHigh_ - viewLow_);
        return static_cast<int>(niceCount(std::ceil(lineHeight / perCategory)));
    }
    if (!state_.automaticCategoryScaling) return state_.divisionsPerLabel;
    // Left to itself the chart labels every category that has room for an upright label.
    const double perCategory = static_cast<double>(plotColumns()) /
                               static_cast<double>(std::max<std::size_t>(rowCount(), 1));
    return std::max(1, static_cast<int>(std::ceil(lineHeight / perCategory)));
}

// Under automatic scaling the ticks fall at the labels' step; otherwise the stored tick division
// is used, apart from the label one.
int QtChannelChart::tickStep() const {
    return state_.automaticCategoryScaling ? labelStep() : state_.divisionsPerTick;
}

// Hands out pooled text items by index, creating every missing item up to that index; each is
// parented to chart_ and reused across redraws, so the caller sets text, rotation and visibility
// every time.
QGraphicsSimpleTextItem* QtChannelChart::labelItem(std::size_t index) {
    while (labelItems_.size() <= index) {
        auto* item = new QGraphicsSimpleTextItem(chart_);
        item->setFont(labelFont());
        labelItems_.push_back(item);
    }
    return labelItems_[index];
}

// An empty covered area blocks nothing; otherwise any label box touching it is rejected by the
// placement methods.
bool QtChannelChart::covered(const QRectF& rect) const {
    return !coveredArea_.isEmpty() && rect.intersects(QRectF(coveredArea_));
}

void QtChannelChart::placeDecorations() {
    // Each placement method takes pool slots from zero on, counting them here.
    labelsUsed_ = 0;
    if (state_.axis == ChartAxis::Time) {
        placeTimeLabels();
    } else if (zoomed_) {
        placeZoomedRowLabels();
    } else {
        placeCategoryLabels();
    }
    // Slots left from an earlier, longer pass stay alive but hidden.
    for (std::size_t i = labelsUsed_; i < labelItems_.size(); ++i)
        labelItems_[i]->setVisible(false);

    const QRectF plot = allPlots();
    const QFontMetrics metrics(labelFont());
    if (state_.axis == ChartAxis::Time) {
        QString title = QStringLiteral("UTC");
        // With untimed rows the title counts them, e.g. 3 gives "UTC (3 records without a time
        // left out)".
        if (untimedRows_ > 0) {
            title +=
                QStringLiteral(" (%1 %2 without a time left out)")
                    .arg(untimedRows_)
                    .arg(untimedRows_ == 1 ? QStringLiteral("record") : QStringLiteral("records"));
        }
        axisTitle_->setText(title);
        // Placed under the time labels, which take two lines of text.
        axisTitle_->setPos(plot.left(), plot.bottom() + kLabelGap + 2 * metrics.height());
        axisTitle_->setVisible(true);
    } else {
        axisTitle_->setText(QString());
        axisTitle_->setVisible(false);
    }

    // markedRow counts from 1, so 0 marks nothing. On the record axis the row number is its x; on
    // the time axis the row's time is used, and a row past the time list or with a non-finite time
    // gets no marker.
    const std::size_t row = state_.markedRow;
    std::optional<double> at;
    if (row >= 1 && row <= rowCount()) {
        if (state_.axis == ChartAxis::Records) {
            at = static_cast<double>(row);
        } else if (row <= state_.rows.times.size() && std::isfinite(state_.rows.times[row - 1])) {
            at = state_.rows.times[row - 1];
        }
    }
    // The marker is drawn only while its x lies in the visible range.
    if (at && *at >= viewLow_ && *at <= viewHigh_) {
        const double x = viewXOf(*at);
        marker_->setLine(x, plot.top(), x, plot.bottom());
        marker_->setVisible(true);
    } else {
        marker_->setVisible(false);
    }
    placeBoundLabels();
    placeCursor();
}

// Labels rows 1, 1 + step, 1 + 2 × step and so on, e.g. 1, 9, 17 for a step of 8; lastRight
// carries the last placed label's right edge between calls. No rows draws nothing.
void QtChannelChart::placeCategoryLabels() {
    const std::size_t n = rowCount();
    const std::size_t step = static_cast<std::size_t>(labelStep());
    const QFontMetrics metrics(labelFont());
    double lastRight = -1e9;
    for (std::size_t row = 1; n > 0 && row <= n; row += step) {
        placeRowLabel(static_cast<double>(row), row, metrics, lastRight);
    }
}

// Labels start at the first multiple of the step at or past viewLow_, never below row 1, and stop
// at the last whole row in view or at the row count. Example: view 12.3 to 47.8, step 5, 40 rows:
// ceil(2.46) = 3 gives 15, and labels fall at 15, 20, ..., 40.
void QtChannelChart::placeZoomedRowLabels() {
    const std::size_t n = rowCount();
    const auto step = static_cast<std::size_t>(labelStep());
    const QFontMetrics metrics(labelFont());
    const double firstX =
        std::max(1.0, std::ceil(viewLow_ / static_cast<double>(step)) * static_cast<double>(step));
    const double lastX = std::min(static_cast<double>(n), std::floor(viewHigh_));
    double lastRight = -1e9;
    for (double x = firstX; x <= lastX; x += static_cast<double>(step)) {
        placeRowLabel(x, static_cast<std::size_t>(x), metrics, lastRight);
    }
}

// Centres an upright label on x: rotated, its width along the axis is one line height and its
// height is the text's advance. Only a placed label moves lastRight, so the next one is measured
// against the last label actually shown.
void QtChannelChart::placeRowLabel(double x, std::size_t row, const QFontMetrics& metrics,
                                   double& lastRight) {
    const QRectF plot = allPlots();
    const QString text = state_.rows.labels.at(row);
    const double left = viewXOf(x) - metrics.height() / 2.0;
    // Labels that would overlap their left neighbour are left out rather than smeared.
    if (left < lastRight) return;
    const QRectF box(left, plot.bottom() + kLabelGap, metrics.height(),
                     metrics.horizontalAdvance(text));
    if (covered(box)) return;
    lastRight = left + metrics.height();
    QGraphicsSimpleTextItem* item = labelItem(labelsUsed_++);
    item->setText(text);
    item->setRotation(-90);
    // Rotated a quarter turn back, the text runs upwards from its origin.
    item->setPos(left, plot.bottom() + kLabelGap + metrics.horizontalAdvance(text));
    item->setVisible(true);
}

// Each tick shows its time, with the date on a second line when it has one; the label is as wide
// as the wider line and centred on the tick. A label overlapping its left neighbour or the covered
// area is skipped, and one average character width stays free after each placed label.
void QtChannelChart::placeTimeLabels() {
    const QRectF plot = allPlots();
    const QFontMetrics metrics(labelFont());
    double lastRight = -1e9;
    for (const TimeTick& tick : timeTicks(viewLow_, viewHigh_, timeLabelCount())) {
        const QString text =
            tick.date.isEmpty() ? tick.time : tick.time + QLatin1Char('\n') + tick.date;
        const double width =
            std::max(metrics.horizontalAdvance(tick.time), metrics.horizontalAdvance(tick.date));
        const double left = viewXOf(tick.at) - width / 2;
        if (left < lastRight) continue;
        const QRectF box(left, plot.bottom() + kLabelGap, width, 2 * metrics.height());
        if (covered(box)) continue;
        lastRight = left + width + metrics.averageCharWidth();
        QGraphicsSimpleTextItem* item = labelItem(labelsUsed_++);
        item->setText(text);
        item->setRotation(0);
        item->setPos(left, plot.bottom() + kLabelGap);
        item->setVisible(true);
    }
}

// Estimates how many labels fit across the plot, allowing each a date-shaped width plus two
// characters; e.g. 600 columns over 80 px labels give 7, and never fewer than 1.
int QtChannelChart::timeLabelCount() const {
    const QFontMetrics metrics(labelFont());
    const int labelWidth =
        metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + 2 * metrics.averageCharWidth();
    return std::max(1, plotColumns() / labelWidth);
}

// A hidden title reads back as empty.
QString QtChannelChart::axisTitle() const {
    return axisTitle_->isVisible() ? axisTitle_->text() : QString();
}

QString QtChannelChart::valueAxisTitle() const {
    return axisY_->isTitleVisible() ? axisY_->titleText() : QString();
}

// Collects the visible pooled labels in pool order; on the time axis these are the time labels.
QStringList QtChannelChart::shownCategoryLabels() const {
    QStringList texts;
    for (const QGraphicsSimpleTextItem* item : labelItems_) {
        if (item->isVisible()) texts.append(item->text());
    }
    return texts;
}

// Scene boxes of the same visible labels, taken after rotation.
QList<QRectF> QtChannelChart::shownLabelBoxes() const {
    QList<QRectF> boxes;
    for (const QGraphicsSimpleTextItem* item : labelItems_) {
        if (item->isVisible()) boxes.append(item->sceneBoundingRect());
    }
    return boxes;
}

// With several series every series line's points add up; a single bar chart counts both outlines'
// points, a single line chart its one line.
qsizetype QtChannelChart::drawnPointCount() const {
    if (several()) {
        qsizetype count = 0;
        for (const QLineSeries* line : seriesLines_) count += line->count();
        return count;
    }
    return state_.form == ChartForm::Bar ? barUpper_->count() + barLower_->count() : line_->count();
}

}  // namespace tarvik
