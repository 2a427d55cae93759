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
#include "chart_style.h"
#include "chart_time.h"

namespace tarvik {

using namespace chart_style;
NiceRange niceRange(double low, double high, int wantedTicks) {
    if (!(high > low)) high = low + 1;
    const int ticks = std::max(wantedTicks, 2);
    const double step = niceNumber(niceNumber(high - low, false) / (ticks - 1), true);
    NiceRange range;
    range.low = std::floor(low / step) * step;
    range.high = std::ceil(high / step) * step;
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
    const QFontMetrics metrics(labelFont());
    // Room under the plot for the upright category labels of up to eight characters.
    chart_->setMargins(
        QMargins(2, 4, 6, metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 2 * kLabelGap));

    axisX_ = new QValueAxis(chart_);
    axisX_->setLabelsVisible(false);
    axisX_->setLabelFormat(kNoLabelText);
    axisX_->setGridLineVisible(false);
    axisX_->setMinorGridLineVisible(false);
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
    panes_.push_back({chart_, axisX_, axisY_, nullptr});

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
    marker_->setZValue(10);
    marker_->setVisible(false);
    // The mouse's cursor, across every pane, beside the navigator's marker.
    cursor_ = new QGraphicsLineItem(chart_);
    cursor_->setPen(QPen(QColor(60, 60, 60), 1, Qt::DashLine));
    cursor_->setZValue(10);
    cursor_->setVisible(false);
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
    applyForm();
}

QtChannelChart::~QtChannelChart() = default;

double QtChannelChart::penPixels(int width) {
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
        pen.setJoinStyle(Qt::RoundJoin);
        line_->setPen(pen);
    }
    bars_->setVisible(bar);
    line_->setVisible(!bar);
}

void QtChannelChart::setRowCount(std::size_t rows) {
    std::vector<double> values = state_.rows.values.copy();
    values.resize(rows, 0.0);
    state_.rows.values = std::move(values);
    state_.rows.labels.resize(rows);
    if (!state_.rows.times.empty()) {
        std::vector<double> times = state_.rows.times.copy();
        times.resize(rows, std::numeric_limits<double>::quiet_NaN());
        state_.rows.times = std::move(times);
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
    // One pass over each series: its summary gives the extents and later the
    // zoom's reductions. Values charted before keep theirs: a change of
    // channels measures only the new ones.
    std::vector<ValueSummary> summaries;
    std::vector<SeriesValues> summarised;
    summaries.reserve(state_.seriesCount());
    for (std::size_t s = 0; s < state_.seriesCount(); ++s) {
        const SeriesValues& values = s == 0 ? state_.rows.values : state_.more[s - 1].values;
        auto known = std::find_if(summarised_.begin(), summarised_.end(),
                                  [&](const SeriesValues& v) { return v.sameAs(values); });
        if (known != summarised_.end() && !values.empty()) {
            summaries.push_back(
                std::move(summaries_[static_cast<std::size_t>(known - summarised_.begin())]));
            *known = {};  // taken; the same values twice get a summary each
        } else {
            summaries.push_back(summarize(values));
        }
        summarised.push_back(values);
    }
    summaries_ = std::move(summaries);
    summarised_ = std::move(summarised);
    double low = 0;
    double high = 0;
    if (double l = 0, h = 0; summaries_.front().extent(l, h)) {
        low = std::min(low, l);
        high = std::max(high, h);
    }
    valueRange_ = niceRange(low, high);
    // Lines of several series use the values' own range: a voltage near 8
    // would be a flat line on an axis from 0.
    seriesExtent_.assign(state_.seriesCount(), {0.0, 0.0});
    if (!several()) return;
    for (std::size_t s = 0; s < state_.seriesCount(); ++s) {
        double lowest = 0;
        double highest = 0;
        if (summaries_[s].extent(lowest, highest)) seriesExtent_[s] = {lowest, highest};
    }
}

void QtChannelChart::setRows(ChartRows rows) {
    // The same records once more (another channel or form) keep the zoom.
    const bool keepView = zoomed_ && rows.values.size() == state_.rowCount();
    state_.rows = std::move(rows);
    seriesChanged();
    measureValues();
    rebuildTimeRows();
    if (keepView) {
        setView(viewLow_, viewHigh_);
    } else {
        zoomed_ = false;
        rebuildSeries();
    }
}

void QtChannelChart::setAxis(ChartAxis axis) {
    if (axis == state_.axis) return;
    state_.axis = axis;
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
    if (state_.axis != ChartAxis::Time) {
        timedXs_.clear();
        timedRows_.clear();
        timedWidest_.clear();
        timedSeries_.clear();
        orderedTimes_ = {};
        orderedRowCount_ = 0;
        untimedRows_ = 0;
        return;
    }
    const std::size_t n = state_.rowCount();
    // The order of the rows depends on their times alone: other channels of
    // the same records keep it, and each series charted before keeps its
    // values in that order.
    if (!orderedTimes_.sameAs(state_.rows.times) || orderedRowCount_ != n ||
        (orderedTimes_.empty() && !timedXs_.empty())) {
        orderTimes();
        timedSeries_.clear();
    }
    untimedRows_ = n - timedRows_.size();
    std::vector<TimedSeries> timed;
    timed.reserve(state_.seriesCount());
    for (std::size_t s = 0; s < state_.seriesCount(); ++s) {
        const SeriesValues& values = s == 0 ? state_.rows.values : state_.more[s - 1].values;
        auto known = std::find_if(timedSeries_.begin(), timedSeries_.end(),
                                  [&](const TimedSeries& t) { return t.source.sameAs(values); });
        if (known != timedSeries_.end() && !values.empty()) {
            timed.push_back(std::move(*known));
            known->source = {};
            continue;
        }
        TimedSeries series{values, {}, {}};
        series.values.reserve(timedRows_.size());
        for (std::size_t row : timedRows_)
            series.values.push_back(row <= values.size() ? values[row - 1] : 0.0);
        series.summary = summarize(series.values);
        timed.push_back(std::move(series));
    }
    timedSeries_ = std::move(timed);
}

void QtChannelChart::orderTimes() {
    timedXs_.clear();
    timedRows_.clear();
    orderedTimes_ = state_.rows.times;
    orderedRowCount_ = state_.rowCount();
    const SeriesValues& times = state_.rows.times;
    const std::size_t n = state_.rowCount();
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i < times.size() && std::isfinite(times[i])) order.push_back(i);
    }
    // Records of several files need not come in time order; the axis draws them in it.
    auto earlier = [&](std::size_t a, std::size_t b) { return times[a] < times[b]; };
    if (!std::is_sorted(order.begin(), order.end(), earlier)) {
        std::stable_sort(order.begin(), order.end(), earlier);
    }
    timedXs_.reserve(order.size());
    timedRows_.reserve(order.size());
    for (std::size_t i : order) {
        timedXs_.push_back(times[i]);
        timedRows_.push_back(i + 1);
    }
    timedWidest_ = widestSteps(timedXs_);
    // The typical step between records decides what counts as a gap between
    // passes and how wide a bar is.
    std::vector<double> steps;
    steps.reserve(timedXs_.size());
    for (std::size_t i = 1; i < timedXs_.size(); ++i) {
        const double step = timedXs_[i] - timedXs_[i - 1];
        if (step > 0) steps.push_back(step);
    }
    double typical = 1;
    if (!steps.empty()) {
        auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
        std::nth_element(steps.begin(), middle, steps.end());
        typical = *middle;
    }
    timeGap_ = std::max(kLeastGapSeconds, kGapFactor * typical);
    barSeconds_ = kBarShare * typical;
}

QtChannelChart::Span QtChannelChart::fullView() const {
    if (state_.axis == ChartAxis::Records) {
        return {0.5, static_cast<double>(std::max<std::size_t>(rowCount(), 1)) + 0.5};
    }
    if (timedXs_.empty()) return {0, kLeastSeconds};
    const double pad = std::max(barSeconds_, 1.0);
    return {timedXs_.front() - pad, timedXs_.back() + pad};
}

void QtChannelChart::setView(double low, double high) {
    const Span full = fullView();
    const double fullWidth = full.high - full.low;
    const double least =
        std::min(fullWidth, state_.axis == ChartAxis::Records ? kLeastRecords : kLeastSeconds);
    double width = std::clamp(high - low, least, fullWidth);
    double from = width == high - low ? low : (low + high - width) / 2;
    from = std::clamp(from, full.low, full.high - width);
    viewLow_ = from;
    viewHigh_ = from + width;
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
    rebuilding_ = true;
    buildSeriesLines();
    // The value axes first: their labels' width decides the plot's.
    if (several()) {
        setValueAxes();
    } else {
        const NiceRange range = valueRange_;
        if (axisY_->min() != range.low || axisY_->max() != range.high) {
            axisY_->setRange(range.low, range.high);
        }
        axisY_->setTickCount(range.ticks);
    }
    // A chart not yet on screen has not been laid out; its plot area decides
    // the reduction and the label positions, so lay it out now.
    layoutPanes();

    const std::span<const double> values = state_.rows.values;
    const std::size_t n = values.size();
    builtColumns_ = plotColumns();
    if (!zoomed_) {
        const Span full = fullView();
        viewLow_ = full.low;
        viewHigh_ = full.high;
    }

    // The axis makes an item per tick: the range and the interval change so
    // that neither the old nor the new drawing ever has thousands of ticks.
    auto setAxisX = [this](double from, double to, double interval, double anchor) {
        for (Pane& pane : panes_) {
            QValueAxis* axis = pane.x;
            axis->setTickInterval(std::max(axis->tickInterval(), interval));
            axis->setTickAnchor(anchor);
            axis->setRange(from, to);
            axis->setTickInterval(interval);
        }
    };
    // Several series are lines: bars of one would hide those of another.
    const bool bar = state_.form == ChartForm::Bar && !several();
    barRun_ = {};
    if (state_.axis == ChartAxis::Records && !zoomed_) {
        setAxisX(0.5, static_cast<double>(std::max<std::size_t>(n, 1)) + 0.5, tickStep(), 0.5);
        if (bar) {
            barRun_ = {0, n, builtColumns_};
            BarShape shape = reduceBars(values, builtColumns_);
            barUpper_->replace(shape.upper);
            barLower_->replace(shape.lower);
        } else {
            line_->replace(lineOf(0));
        }
    } else if (state_.axis == ChartAxis::Records) {
        setAxisX(viewLow_, viewHigh_, static_cast<double>(labelStep()), 0.5);
        // The rows in view and one beyond each edge, reduced to as many columns
        // as their share of the plot.
        const double firstX = std::floor(viewLow_) - 1;  // the row at or left of the edge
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
            barRun_ = {first, shown.size(), columns};
            BarShape shape = reduceBars(shown, columns);
            barUpper_->replace(shift(std::move(shape.upper)));
            barLower_->replace(shift(std::move(shape.lower)));
        } else {
            line_->replace(lineOf(0));
        }
    } else {
        // Ticks at the labels' round times (months are of unequal length and
        // get ticks a month's average apart).
        const std::vector<TimeTick> ticks = timeTicks(viewLow_, viewHigh_, timeLabelCount());
        const double interval =
            ticks.size() >= 2 ? ticks[1].at - ticks[0].at : viewHigh_ - viewLow_;
        setAxisX(viewLow_, viewHigh_, interval, ticks.empty() ? viewLow_ : ticks.front().at);
        PlacedRows rows;
        rows.xs = timedXs_;
        rows.values = timedValuesOf(0);
        rows.gap = timeGap_;
        if (bar) {
            BarShape shape = reduceBarsAt(rows, viewLow_, viewHigh_, builtColumns_, barSeconds_);
            barUpper_->replace(shape.upper);
            barLower_->replace(shape.lower);
        } else {
            line_->replace(lineOf(0));
        }
    }
    if (several()) {
        buildSeriesLines();
        for (std::size_t s = 0; s < seriesLines_.size(); ++s) {
            if (state_.isShown(s)) {
                seriesLines_[s]->replace(lineOf(s));
            } else {
                seriesLines_[s]->clear();
            }
        }
        line_->clear();
        barUpper_->clear();
        barLower_->clear();
    } else if (bar) {
        line_->clear();
    } else {
        barUpper_->clear();
        barLower_->clear();
    }
    drawBounds();
    drawSharedMarks();
    rebuilding_ = false;
    placeDecorations();
    // The view repaints only what the scene reports as changed, and after a
    // new axis range that misses the old bars, labels and marker (they stayed
    // on screen until a resize): a rebuild draws the whole chart again.
    viewport()->update();
}

}  // namespace tarvik
