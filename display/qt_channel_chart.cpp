/*
 * Draws one channel's rows as a line or as bars in a Qt Charts view, against either record number
 * or time. The chart places its own upright row labels, time labels, a marker on one row and a
 * unit title. Setters store into state_; setRows and setAxis first rebuild the time-sorted copies
 * of the rows and then call rebuildSeries. rebuildSeries reduces the values in view to about one
 * point per plot column and ends in placeDecorations, which picks one of three label placers and
 * positions the marker. When the plot is resized, the chart either rebuilds or only moves its
 * decorations, depending on whether the reduction depends on the plot's width.
 */
#include "qt_channel_chart.h"

#include <QAreaSeries>
#include <QBrush>
#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "chart_reduction.h"
#include "chart_time.h"

namespace tarvik {
namespace {

const QColor kSeriesColour(0, 64, 160);
const QColor kBarFill(80, 128, 208);
// A pen width of 16 units draws one pixel; see penPixels.
constexpr double kPenUnitsPerPixel = 16.0;
constexpr qreal kLabelFontPoints = 7.0;
constexpr int kLabelGap = 3;  // between the plot's bottom edge and a label
const QColor kMarkerColour(200, 0, 0);
constexpr double kLeastRecords = 2;   // the closest zoom shows this many records
constexpr double kLeastSeconds = 10;  // or this many seconds
constexpr double kLeastGapSeconds = 60;
constexpr double kGapFactor = 10;  // a gap: this many typical steps without a record
constexpr double kBarShare = 0.7;  // of the typical step, a bar's width on the time axis

QFont labelFont() {
    QFont font;
    font.setPointSizeF(kLabelFontPoints);
    return font;
}

// 1, 2 or 5 times a power of ten, at least x (or nearest to it when rounding).
double niceNumber(double x, bool round) {
    // x must be positive for the logarithm. Example x = 37: power 10, fraction 3.7; without
    // rounding 3.7 ≤ 5 gives 50, and with rounding 3.7 < 7 also gives 50, while 2.4 would round to
    // 20.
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
std::size_t niceCount(double x) {
    // Example x = 7: 1, 2 and 5 fall short at power 1, then 10 ≥ 7 returns 10; x = 12 returns 20.
    std::size_t power = 1;
    while (true) {
        for (std::size_t m : {1, 2, 5}) {
            if (static_cast<double>(m * power) >= x) return m * power;
        }
        power *= 10;
    }
}

}  // namespace

NiceRange niceRange(double low, double high) {
    constexpr int kWantedTicks = 5;
    // An empty or inverted span becomes one unit wide, so the step below is positive.
    if (!(high > low)) high = low + 1;
    // Example 0..37: niceNumber(37, false) = 50, 50 / 4 = 12.5 rounds to 10, so the range is 0..40
    // with 4 + 1 = 5 ticks.
    const double step = niceNumber(niceNumber(high - low, false) / (kWantedTicks - 1), true);
    NiceRange range;
    range.low = std::floor(low / step) * step;
    range.high = std::ceil(high / step) * step;
    // lround absorbs the small error in dividing two multiples of the step.
    range.ticks = static_cast<int>(std::lround((range.high - range.low) / step)) + 1;
    return range;
}

// Given its chart at construction: a chart view makes a default chart of its
// own otherwise, which setChart() would let go of without deleting.
QtChannelChart::QtChannelChart(QWidget* parent) : QChartView(new QChart(), parent) {
    chart_ = chart();
    chart_->legend()->hide();
    chart_->setBackgroundRoundness(0);
    chart_->setBackgroundBrush(chartBackground());
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    // The bottom margin is the width of "00:00:00" in the label font plus a gap above and below,
    // so it also holds two lines of time labels.
    const QFontMetrics metrics(labelFont());
    // Room under the plot for the upright category labels of up to eight characters.
    chart_->setMargins(
        QMargins(2, 4, 6, metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 2 * kLabelGap));

    axisX_ = new QValueAxis(chart_);
    // The axis's own labels stay hidden; placeDecorations draws text items under the plot instead.
    axisX_->setLabelsVisible(false);
    axisX_->setGridLineVisible(false);
    axisX_->setMinorGridLineVisible(false);
    // Row r sits at x = r, so dynamic ticks anchored at 0.5 with interval 1 fall between
    // neighbouring rows.
    axisX_->setTickType(QValueAxis::TicksDynamic);
    axisX_->setTickAnchor(0.5);
    axisX_->setTickInterval(1);
    axisX_->setRange(0.5, 1.5);
    axisY_ = new QValueAxis(chart_);
    axisY_->setLabelsFont(labelFont());
    axisY_->setLabelFormat(QStringLiteral("%.6g"));
    axisY_->setTitleFont(labelFont());
    axisY_->setTitleVisible(false);
    axisY_->setRange(0, 1);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);

    // Bars are the area between an upper and a lower outline. Both outline series have this view
    // as their parent.
    barUpper_ = new QLineSeries(this);
    barLower_ = new QLineSeries(this);
    bars_ = new QAreaSeries(barUpper_, barLower_);
    bars_->setBrush(kBarFill);
    line_ = new QLineSeries();
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(bars_), static_cast<QAbstractSeries*>(line_)}) {
        chart_->addSeries(series);
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
    }

    axisTitle_ = new QGraphicsSimpleTextItem(chart_);
    axisTitle_->setFont(labelFont());
    axisTitle_->setVisible(false);
    marker_ = new QGraphicsLineItem(chart_);
    marker_->setPen(QPen(kMarkerColour, 1));
    // The z values stack the marker, the rubber band and the readout above the series, in that
    // order.
    marker_->setZValue(10);
    marker_->setVisible(false);
    rubberBand_ = new QGraphicsRectItem(chart_);
    rubberBand_->setPen(QPen(kSeriesColour, 1, Qt::DashLine));
    rubberBand_->setBrush(QColor(80, 128, 208, 48));
    rubberBand_->setZValue(11);
    rubberBand_->setVisible(false);
    readoutBack_ = new QGraphicsRectItem(chart_);
    readoutBack_->setPen(QPen(QColor(128, 128, 128)));
    readoutBack_->setBrush(QColor(255, 255, 240, 230));
    readoutBack_->setZValue(12);
    readoutBack_->setVisible(false);
    // A child of its background rectangle, so it moves and hides along with it.
    readout_ = new QGraphicsSimpleTextItem(readoutBack_);
    readout_->setFont(labelFont());

    setRenderHint(QPainter::Antialiasing, false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        // A rebuild moves the plot area itself (new value labels); it places
        // the labels at its end.
        if (rebuilding_) return;
        // The reduction depends on the column count on the time axis, when zoomed, or when there
        // are more rows than columns. Example: 300 rows built at 800 columns and resized to 600
        // only moves decorations, since 300 ≤ min(600, 800); resized to 200, 300 > 200 and the
        // series are rebuilt.
        const int columns = plotColumns();
        const bool reduced =
            state_.axis == ChartAxis::Time || zoomed_ ||
            state_.rowCount() > static_cast<std::size_t>(std::min(columns, builtColumns_));
        if (columns != builtColumns_ && reduced) {
            rebuildSeries();
        } else {
            placeDecorations();
        }
    });
    // Shows the series of the initial form with its pen.
    applyForm();
}

QtChannelChart::~QtChannelChart() = default;

double QtChannelChart::penPixels(int width) {
    // Width 40 gives 2.5 pixels; any width up to 16 gives 1 pixel.
    return std::max(1.0, static_cast<double>(width) / kPenUnitsPerPixel);
}

void QtChannelChart::setForm(ChartForm form) {
    state_.form = form;
    applyForm();
}

void QtChannelChart::setPenWidth(int width) {
    state_.penWidth = width;
    applyForm();
}

void QtChannelChart::applyForm() {
    const bool bar = state_.form == ChartForm::Bar;
    QPen pen(kSeriesColour);
    pen.setWidthF(penPixels(state_.penWidth));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (bar) {
        bars_->setPen(pen);
    } else {
        // Lines get round joins; bar outlines keep mitred joins so their corners stay square.
        pen.setJoinStyle(Qt::RoundJoin);
        line_->setPen(pen);
    }
    bars_->setVisible(bar);
    line_->setVisible(!bar);
}

void QtChannelChart::setRowCount(std::size_t rows) {
    // New rows get 0 and an empty label, and surplus rows are cut off. Times are resized only when
    // there are any, with NaN marking new rows as untimed. The series are not rebuilt here.
    state_.rows.values.resize(rows, 0.0);
    state_.rows.labels.resize(rows);
    if (!state_.rows.times.empty()) {
        state_.rows.times.resize(rows, std::numeric_limits<double>::quiet_NaN());
    }
    measureValues();
}

void QtChannelChart::setAutomaticCategoryScaling(bool on) { state_.automaticCategoryScaling = on; }

void QtChannelChart::setDivisionsPerTick(int divisions) {
    if (divisions >= 1) state_.divisionsPerTick = divisions;
}

void QtChannelChart::setDivisionsPerLabel(int divisions) {
    if (divisions >= 1) state_.divisionsPerLabel = divisions;
}

void QtChannelChart::measureValues() {
    // low and high start at 0, so the range always includes zero: values from 5 to 9 give the
    // range 0..10. Each value first passes through drawableValue.
    double low = 0;
    double high = 0;
    for (double v : state_.rows.values) {
        const double d = drawableValue(v);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    valueRange_ = niceRange(low, high);
}

void QtChannelChart::setRows(ChartRows rows) {
    // The same records once more (another channel or form) keep the zoom.
    const bool keepView = zoomed_ && rows.values.size() == state_.rowCount();
    state_.rows = std::move(rows);
    measureValues();
    rebuildTimeRows();
    if (keepView) {
        // setView clamps the old span to the new rows and rebuilds.
        setView(viewLow_, viewHigh_);
    } else {
        zoomed_ = false;
        rebuildSeries();
    }
}

void QtChannelChart::setAxis(ChartAxis axis) {
    if (axis == state_.axis) return;
    state_.axis = axis;
    // A span in record numbers means nothing in seconds, so switching the axis returns to the full
    // view.
    zoomed_ = false;
    rebuildTimeRows();
    rebuildSeries();
}

void QtChannelChart::setUnit(const QString& unit) {
    state_.unit = unit;
    axisY_->setTitleText(unit);
    axisY_->setTitleVisible(!unit.isEmpty());
}

void QtChannelChart::setMarkedRow(std::size_t row) {
    state_.markedRow = row;
    placeDecorations();
}

void QtChannelChart::setCoveredArea(const QRect& area) {
    coveredArea_ = area;
    placeDecorations();
}

void QtChannelChart::rebuildTimeRows() {
    timedXs_.clear();
    timedValues_.clear();
    timedRows_.clear();
    untimedRows_ = 0;
    if (state_.axis != ChartAxis::Time) return;
    const std::vector<double>& times = state_.rows.times;
    const std::size_t n = state_.rowCount();
    std::vector<std::size_t> order;
    order.reserve(n);
    // Only rows with a finite time take part; untimedRows_ counts the rest for the axis title, and
    // timedRows_ keeps each point's 1-based row.
    for (std::size_t i = 0; i < n; ++i) {
        if (i < times.size() && std::isfinite(times[i])) order.push_back(i);
    }
    untimedRows_ = n - order.size();
    // Records of several files need not come in time order; the axis draws them in it.
    auto earlier = [&](std::size_t a, std::size_t b) { return times[a] < times[b]; };
    // The check skips the sort in the usual ordered case; stable_sort keeps rows with equal times
    // in row order.
    if (!std::is_sorted(order.begin(), order.end(), earlier)) {
        std::stable_sort(order.begin(), order.end(), earlier);
    }
    timedXs_.reserve(order.size());
    timedValues_.reserve(order.size());
    timedRows_.reserve(order.size());
    for (std::size_t i : order) {
        timedXs_.push_back(times[i]);
        timedValues_.push_back(state_.rows.values[i]);
        timedRows_.push_back(i + 1);
    }
    // The typical step between records decides what counts as a gap between
    // passes and how wide a bar is.
    std::vector<double> steps;
    steps.reserve(timedXs_.size());
    for (std::size_t i = 1; i < timedXs_.size(); ++i) {
        const double step = timedXs_[i] - timedXs_[i - 1];
        // Equal times give no step, so duplicate times cannot pull the median down to zero.
        if (step > 0) steps.push_back(step);
    }
    double typical = 1;
    if (!steps.empty()) {
        // nth_element finds the median (the upper middle one for an even count) without a full
        // sort. Example: records 8 s apart with one two-hour gap give 8, so timeGap_ = max(60, 80)
        // = 80 s and bars are 5.6 s wide. With fewer than two distinct times, typical stays 1,
        // giving a 60 s gap and 0.7 s bars.
        auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
        std::nth_element(steps.begin(), middle, steps.end());
        typical = *middle;
    }
    timeGap_ = std::max(kLeastGapSeconds, kGapFactor * typical);
    barSeconds_ = kBarShare * typical;
}

QtChannelChart::Span QtChannelChart::fullView() const {
    if (state_.axis == ChartAxis::Records) {
        // Half a row of padding on each side, and at least one row wide even when there are no
        // rows.
        return {0.5, static_cast<double>(std::max<std::size_t>(rowCount(), 1)) + 0.5};
    }
    if (timedXs_.empty()) return {0, kLeastSeconds};
    // On the time axis the padding is a bar's width, but at least a second; with no timed rows the
    // view is 0..10 s.
    const double pad = std::max(barSeconds_, 1.0);
    return {timedXs_.front() - pad, timedXs_.back() + pad};
}

void QtChannelChart::setView(double low, double high) {
    const Span full = fullView();
    const double fullWidth = full.high - full.low;
    const double least =
        std::min(fullWidth, state_.axis == ChartAxis::Records ? kLeastRecords : kLeastSeconds);
    // Example: full view 0.5..100.5 and a request for 40.2..40.9. The width 0.7 is below the least
    // of 2, so a 2-wide view is centred on 40.55, giving 39.55..41.55. A request wider than the
    // full span shrinks to it and is shifted inside.
    double width = std::clamp(high - low, least, fullWidth);
    double from = width == high - low ? low : (low + high - width) / 2;
    from = std::clamp(from, full.low, full.high - width);
    viewLow_ = from;
    viewHigh_ = from + width;
    // A tiny relative slack keeps rounding from flagging a full view as zoomed.
    const double slack = fullWidth * 1e-9;
    zoomed_ = viewLow_ > full.low + slack || viewHigh_ < full.high - slack;
    rebuildSeries();
}

int QtChannelChart::plotColumns() const {
    const int width = static_cast<int>(chart_->plotArea().width());
    // Before the first layout the plot area is empty; estimate it from the view.
    return width > 0 ? width : std::max(1, this->width() - 60);
}

void QtChannelChart::rebuildSeries() {
    // While set, plotAreaChanged signals raised by this rebuild are ignored; placeDecorations runs
    // once at its end.
    rebuilding_ = true;
    // A chart not yet on screen has not been laid out; its plot area decides
    // the reduction and the label positions, so lay it out now.
    if (chart_->size() != QSizeF(size())) chart_->resize(QSizeF(size()));
    chart_->layout()->activate();

    const std::vector<double>& values = state_.rows.values;
    const std::size_t n = values.size();
    builtColumns_ = plotColumns();
    // Unzoomed, the view follows the full span of the current rows.
    if (!zoomed_) {
        const Span full = fullView();
        viewLow_ = full.low;
        viewHigh_ = full.high;
    }

    const NiceRange range = valueRange_;
    // The range is set only when it changed, which avoids a relayout for unchanged values.
    if (axisY_->min() != range.low || axisY_->max() != range.high) {
        axisY_->setRange(range.low, range.high);
    }
    axisY_->setTickCount(range.ticks);

    // The axis makes an item per tick: the range and the interval change so
    // that neither the old nor the new drawing ever has thousands of ticks.
    auto setAxisX = [this](double from, double to, double interval, double anchor) {
        // The larger of the two intervals is set first, so a small interval is never applied to a
        // wide range. From 1..100000 at 10000 to 1..10 at 1: the interval stays 10000, the range
        // narrows, then the interval drops to 1; the reverse widens the interval before the range.
        axisX_->setTickInterval(std::max(axisX_->tickInterval(), interval));
        axisX_->setTickAnchor(anchor);
        axisX_->setRange(from, to);
        axisX_->setTickInterval(interval);
    };
    const bool bar = state_.form == ChartForm::Bar;
    if (state_.axis == ChartAxis::Records && !zoomed_) {
        // In the full records view, ticks come every tickStep rows between rows, and all values
        // are reduced to builtColumns_ points.
        setAxisX(0.5, static_cast<double>(std::max<std::size_t>(n, 1)) + 0.5, tickStep(), 0.5);
        if (bar) {
            BarShape shape = reduceBars(values, builtColumns_);
            barUpper_->replace(shape.upper);
            barLower_->replace(shape.lower);
        } else {
            line_->replace(reduceLine(values, builtColumns_));
        }
    } else if (state_.axis == ChartAxis::Records) {
        setAxisX(viewLow_, viewHigh_, static_cast<double>(labelStep()), 0.5);
        // The rows in view and one beyond each edge, reduced to as many columns
        // as their share of the plot.
        const double firstX = std::floor(viewLow_) - 1;  // the row at or left of the edge
        // Example: view 10.3..20.7 over 100 rows gives first = 9 and end = ceil(21.2) = 22. Value
        // indices 9..21 are reduced to round(builtColumns_ × 13 / 10.4) columns, and shift adds 9
        // to each reduced x.
        const auto first =
            static_cast<std::size_t>(std::clamp(firstX, 0.0, static_cast<double>(n)));
        const auto end = static_cast<std::size_t>(
            std::clamp(std::ceil(viewHigh_ + 0.5), 0.0, static_cast<double>(n)));
        const std::span<const double> shown =
            std::span<const double>(values).subspan(first, std::max(first, end) - first);
        const int columns = std::max(
            1, static_cast<int>(std::lround(builtColumns_ * static_cast<double>(shown.size()) /
                                            (viewHigh_ - viewLow_))));
        const double offset = static_cast<double>(first);
        auto shift = [offset](QList<QPointF> points) {
            for (QPointF& p : points) p.rx() += offset;
            return points;
        };
        if (bar) {
            BarShape shape = reduceBars(shown, columns);
            barUpper_->replace(shift(std::move(shape.upper)));
            barLower_->replace(shift(std::move(shape.lower)));
        } else {
            line_->replace(shift(reduceLine(shown, columns)));
        }
    } else {
        // Ticks at the labels' round times (months are of unequal length and
        // get ticks a month's average apart).
        const std::vector<TimeTick> ticks = timeTicks(viewLow_, viewHigh_, timeLabelCount());
        // With fewer than two ticks the whole view counts as one interval.
        const double interval =
            ticks.size() >= 2 ? ticks[1].at - ticks[0].at : viewHigh_ - viewLow_;
        setAxisX(viewLow_, viewHigh_, interval, ticks.empty() ? viewLow_ : ticks.front().at);
        const PlacedRows rows{timedXs_, timedValues_, timeGap_};
        if (bar) {
            BarShape shape = reduceBarsAt(rows, viewLow_, viewHigh_, builtColumns_, barSeconds_);
            barUpper_->replace(shape.upper);
            barLower_->replace(shape.lower);
        } else {
            line_->replace(reduceLineAt(rows, viewLow_, viewHigh_, builtColumns_));
        }
    }
    // The series of the other form is emptied, so switching form never leaves old points drawn.
    if (bar) {
        line_->clear();
    } else {
        barUpper_->clear();
        barLower_->clear();
    }
    rebuilding_ = false;
    placeDecorations();
    // The view repaints only what the scene reports as changed, and after a
    // new axis range that misses the old bars, labels and marker (they stayed
    // on screen until a resize): a rebuild draws the whole chart again.
    viewport()->update();
}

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
    // Example: 800 columns, 400 rows and a 12 px line give 2 px per row, so every sixth row gets a
    // label.
    return std::max(1, static_cast<int>(std::ceil(lineHeight / perCategory)));
}

int QtChannelChart::tickStep() const {
    // With automatic scaling a tick goes at each label; otherwise the set divisionsPerTick
    // applies.
    return state_.automaticCategoryScaling ? labelStep() : state_.divisionsPerTick;
}

QGraphicsSimpleTextItem* QtChannelChart::labelItem(std::size_t index) {
    // Items are created on demand and reused; unused ones are hidden at the end of
    // placeDecorations, never deleted.
    while (labelItems_.size() <= index) {
        auto* item = new QGraphicsSimpleTextItem(chart_);
        item->setFont(labelFont());
        labelItems_.push_back(item);
    }
    return labelItems_[index];
}

bool QtChannelChart::covered(const QRectF& rect) const {
    // An empty covered area covers nothing.
    return !coveredArea_.isEmpty() && rect.intersects(QRectF(coveredArea_));
}

void QtChannelChart::placeDecorations() {
    // Each placer takes items from index 0 upwards; whatever it did not use is hidden afterwards.
    labelsUsed_ = 0;
    if (state_.axis == ChartAxis::Time) {
        placeTimeLabels();
    } else if (zoomed_) {
        placeZoomedRowLabels();
    } else {
        placeCategoryLabels();
    }
    for (std::size_t i = labelsUsed_; i < labelItems_.size(); ++i)
        labelItems_[i]->setVisible(false);

    const QRectF plot = chart_->plotArea();
    const QFontMetrics metrics(labelFont());
    if (state_.axis == ChartAxis::Time) {
        QString title = QStringLiteral("UTC");
        if (untimedRows_ > 0) {
            title +=
                QStringLiteral(" (%1 %2 without a time left out)")
                    .arg(untimedRows_)
                    .arg(untimedRows_ == 1 ? QStringLiteral("record") : QStringLiteral("records"));
        }
        axisTitle_->setText(title);
        // Placed below the two lines that a time label can take.
        axisTitle_->setPos(plot.left(), plot.bottom() + kLabelGap + 2 * metrics.height());
        axisTitle_->setVisible(true);
    } else {
        axisTitle_->setText(QString());
        axisTitle_->setVisible(false);
    }

    const std::size_t row = state_.markedRow;
    std::optional<double> at;
    // markedRow is 1-based, so 0 or a row past the count shows no marker. On the time axis the
    // marker sits at that row's time, and an untimed row gets none.
    if (row >= 1 && row <= rowCount()) {
        if (state_.axis == ChartAxis::Records) {
            at = static_cast<double>(row);
        } else if (row <= state_.rows.times.size() && std::isfinite(state_.rows.times[row - 1])) {
            at = state_.rows.times[row - 1];
        }
    }
    // A marked row outside the current view hides the marker.
    if (at && *at >= viewLow_ && *at <= viewHigh_) {
        const double x = viewXOf(*at);
        marker_->setLine(x, plot.top(), x, plot.bottom());
        marker_->setVisible(true);
    } else {
        marker_->setVisible(false);
    }
    readoutBack_->setVisible(false);
}

void QtChannelChart::placeCategoryLabels() {
    const std::size_t n = rowCount();
    const std::size_t step = static_cast<std::size_t>(labelStep());
    const QFontMetrics metrics(labelFont());
    double lastRight = -1e9;
    // The full view labels rows 1, 1 + step, …; a step of 6 gives rows 1, 7, 13 and so on.
    for (std::size_t row = 1; n > 0 && row <= n; row += step) {
        placeRowLabel(static_cast<double>(row), row, metrics, lastRight);
    }
}

void QtChannelChart::placeZoomedRowLabels() {
    const std::size_t n = rowCount();
    const auto step = static_cast<std::size_t>(labelStep());
    const QFontMetrics metrics(labelFont());
    // Zoomed, labels fall on multiples of the step inside the view, never before row 1 or past row
    // n. Step 5 over 12.4..31.0 gives 15, 20, 25 and 30.
    const double firstX =
        std::max(1.0, std::ceil(viewLow_ / static_cast<double>(step)) * static_cast<double>(step));
    const double lastX = std::min(static_cast<double>(n), std::floor(viewHigh_));
    double lastRight = -1e9;
    for (double x = firstX; x <= lastX; x += static_cast<double>(step)) {
        placeRowLabel(x, static_cast<std::size_t>(x), metrics, lastRight);
    }
}

void QtChannelChart::placeRowLabel(double x, std::size_t row, const QFontMetrics& metrics,
                                   double& lastRight) {
    const QRectF plot = chart_->plotArea();
    const QString text = state_.rows.labels.at(row);
    // An upright label is one line height wide, centred on its row's x.
    const double left = viewXOf(x) - metrics.height() / 2.0;
    // Labels that would overlap their left neighbour are left out rather than smeared.
    if (left < lastRight) return;
    // The box is a line height wide and as tall as the text is long, matching the text once it is
    // rotated.
    const QRectF box(left, plot.bottom() + kLabelGap, metrics.height(),
                     metrics.horizontalAdvance(text));
    if (covered(box)) return;
    // The next label must start at or right of this label's right edge.
    lastRight = left + metrics.height();
    QGraphicsSimpleTextItem* item = labelItem(labelsUsed_++);
    item->setText(text);
    item->setRotation(-90);
    // Rotated a quarter turn back, the text runs upwards from its origin.
    item->setPos(left, plot.bottom() + kLabelGap + metrics.horizontalAdvance(text));
    item->setVisible(true);
}

void QtChannelChart::placeTimeLabels() {
    const QRectF plot = chart_->plotArea();
    const QFontMetrics metrics(labelFont());
    double lastRight = -1e9;
    for (const TimeTick& tick : timeTicks(viewLow_, viewHigh_, timeLabelCount())) {
        // A tick with a date gets it on a second line; the label is as wide as its longer line and
        // centred on the tick.
        const QString text =
            tick.date.isEmpty() ? tick.time : tick.time + QLatin1Char('\n') + tick.date;
        const double width =
            std::max(metrics.horizontalAdvance(tick.time), metrics.horizontalAdvance(tick.date));
        const double left = viewXOf(tick.at) - width / 2;
        if (left < lastRight) continue;
        const QRectF box(left, plot.bottom() + kLabelGap, width, 2 * metrics.height());
        if (covered(box)) continue;
        // An average character's width of space is kept before the next label.
        lastRight = left + width + metrics.averageCharWidth();
        QGraphicsSimpleTextItem* item = labelItem(labelsUsed_++);
        item->setText(text);
        item->setRotation(0);
        item->setPos(left, plot.bottom() + kLabelGap);
        item->setVisible(true);
    }
}

int QtChannelChart::timeLabelCount() const {
    const QFontMetrics metrics(labelFont());
    // Each time label is given room for a date plus two characters; the count of labels that fit
    // is never below one.
    const int labelWidth =
        metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + 2 * metrics.averageCharWidth();
    return std::max(1, plotColumns() / labelWidth);
}

QString QtChannelChart::axisTitle() const {
    return axisTitle_->isVisible() ? axisTitle_->text() : QString();
}

QString QtChannelChart::valueAxisTitle() const {
    return axisY_->isTitleVisible() ? axisY_->titleText() : QString();
}

QStringList QtChannelChart::shownCategoryLabels() const {
    QStringList texts;
    // Only visible items, in placement order, since placement fills items from index 0.
    for (const QGraphicsSimpleTextItem* item : labelItems_) {
        if (item->isVisible()) texts.append(item->text());
    }
    return texts;
}

QList<QRectF> QtChannelChart::shownLabelBoxes() const {
    QList<QRectF> boxes;
    for (const QGraphicsSimpleTextItem* item : labelItems_) {
        if (item->isVisible()) boxes.append(item->sceneBoundingRect());
    }
    return boxes;
}

qsizetype QtChannelChart::drawnPointCount() const {
    // For bars this counts the points of both outlines.
    return state_.form == ChartForm::Bar ? barUpper_->count() + barLower_->count() : line_->count();
}

}  // namespace tarvik
