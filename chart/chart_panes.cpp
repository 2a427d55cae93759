// Several series in one chart: their lines and colours, the legend, the value
// axes each unit gets, the panes below the first, and bounds drawn across.
#include <QAreaSeries>
#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QResizeEvent>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "chart_reduction.h"
#include "chart_style.h"
#include "qt_channel_chart.h"

namespace tarvik {

using namespace chart_style;

namespace {

// Okabe and Ito's colours, which colour-blind eyes tell apart too; the
// yellow, faint on white, comes last.
constexpr std::array<QRgb, kMostSeries> kSeriesColours = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                                          0xE69F00, 0x56B4E9, 0x000000, 0xF0E442};

// Between two panes the gap counts twice: once below the upper plot and once above the lower.
constexpr int kPaneGap = 4;  // above each pane's plot

// Height kept under the lowest plot, measured as the advance of a time-shaped string plus two
// label gaps; layoutPanes and setValueAxes both subtract it.
int labelRoom() {
    const QFontMetrics metrics(labelFont());
    return metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 2 * kLabelGap;
}

// Every value axis starts at 0 to 1 with its title hidden; setValueAxes sets the range and
// buildSeriesLines the title. Labels show up to six significant digits.
QValueAxis* makeValueAxis(QObject* parent) {
    auto* axis = new QValueAxis(parent);
    axis->setLabelsFont(labelFont());
    axis->setLabelFormat(QStringLiteral("%.6g"));
    axis->setTitleFont(labelFont());
    axis->setTitleVisible(false);
    axis->setRange(0, 1);
    // In a low pane Qt Charts would cut the labels short to "...".
    axis->setTruncateLabels(false);
    return axis;
}

}  // namespace

// Indexes wrap around the palette by its size, so s and s + kMostSeries share a colour.
QColor QtChannelChart::seriesColour(std::size_t s) {
    return QColor(kSeriesColours[s % kSeriesColours.size()]);
}

// A lone series keeps the single-series colour; the palette applies only with two or more.
QColor QtChannelChart::shownColour(std::size_t s, std::size_t count) {
    return count > 1 ? seriesColour(s) : kSeriesColour;
}

void QtChannelChart::setMoreSeries(std::vector<ChartSeries> series) {
    // The first series is held apart, so the extra ones are capped at kMostSeries - 1.
    if (series.size() + 1 > kMostSeries) series.resize(kMostSeries - 1);
    // The same channels once more (new records) keep what the legend hid.
    bool same = series.size() == state_.more.size();
    for (std::size_t s = 0; same && s < series.size(); ++s) {
        same = series[s].name == state_.more[s].name;
    }
    state_.more = std::move(series);
    if (!same) state_.hidden.clear();
    // Bounds are grown to the series count here but never shrunk; seriesChanged only marks the
    // lines stale for a later build.
    state_.bounds.resize(std::max(state_.bounds.size(), state_.seriesCount()));
    seriesChanged();
}

// Bounds for an index at or past kMostSeries are dropped. The rest go onto a copy of the whole
// list, so setAllBounds can compare it with the current one and skip an unchanged redraw.
void QtChannelChart::setBounds(std::size_t series, std::vector<ChartBounds> bounds) {
    if (series >= kMostSeries) return;
    std::vector<std::vector<ChartBounds>> all = state_.bounds;
    if (all.size() <= series) all.resize(series + 1);
    all[series] = std::move(bounds);
    setAllBounds(std::move(all));
}

void QtChannelChart::setAllBounds(std::vector<std::vector<ChartBounds>> all) {
    if (all.size() > kMostSeries) all.resize(kMostSeries);
    // Series without bounds at the end are as good as absent.
    const auto trimmed = [](std::vector<std::vector<ChartBounds>> bounds) {
        while (!bounds.empty() && bounds.back().empty()) bounds.pop_back();
        return bounds;
    };
    // Example: {{a}, {}} and {{a}} compare equal, so giving a later series an empty bound list
    // redraws nothing.
    if (trimmed(all) == trimmed(state_.bounds)) return;  // nothing to draw anew
    state_.bounds = std::move(all);
    rebuildSeries();
}

// Marks the lines stale for the next buildSeriesLines and fits the hidden flags to the series
// count, keeping existing flags and showing any new series.
void QtChannelChart::seriesChanged() {
    seriesBuilt_ = false;
    state_.hidden.resize(state_.seriesCount(), false);
}

// Out-of-range series are ignored, and a call that leaves the flag as it was does not rebuild.
void QtChannelChart::setSeriesShown(std::size_t s, bool shown) {
    if (s >= state_.seriesCount()) return;
    state_.hidden.resize(state_.seriesCount(), false);
    if (state_.hidden[s] == !shown) return;
    state_.hidden[s] = !shown;
    rebuildSeries();
}

// Creates missing panes up to the index: each is its own QChart in the scene with no legend, zero
// layout margins, an unlabelled x axis copying axisX_'s ticks and range as they stand at creation,
// and a left value axis. A right axis comes only when a series needs one.
QtChannelChart::Pane& QtChannelChart::paneAt(int pane) {
    while (static_cast<int>(panes_.size()) <= pane) {
        auto* chart = new QChart();
        chart->legend()->hide();
        chart->setBackgroundRoundness(0);
        chart->setBackgroundBrush(chartBackground());
        chart->layout()->setContentsMargins(0, 0, 0, 0);
        auto* x = new QValueAxis(chart);
        x->setLabelsVisible(false);
        x->setLabelFormat(kNoLabelText);
        x->setGridLineVisible(false);
        x->setMinorGridLineVisible(false);
        x->setTickType(QValueAxis::TicksDynamic);
        x->setTickAnchor(axisX_->tickAnchor());
        x->setTickInterval(axisX_->tickInterval());
        x->setRange(axisX_->min(), axisX_->max());
        QValueAxis* left = makeValueAxis(chart);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(left, Qt::AlignLeft);
        // Behind the first chart, whose labels, marker and readout reach down here.
        chart->setZValue(chart_->zValue() - 1);
        scene()->addItem(chart);
        panes_.push_back({chart, x, left, nullptr});
    }
    Pane& found = panes_[static_cast<std::size_t>(pane)];
    return found;
}

// A single series, or one with no place yet, uses the main value axis.
QValueAxis* QtChannelChart::valueAxisOf(std::size_t s) const {
    if (!several() || s >= places_.size()) return axisY_;
    const SeriesPlace place = places_[s];
    const Pane& pane = panes_[static_cast<std::size_t>(place.pane)];
    return place.right ? pane.right : pane.left;
}

// One more than the highest pane any series is placed in, and at least 1.
int QtChannelChart::paneCount() const {
    int count = 1;
    for (const SeriesPlace& place : places_) count = std::max(count, place.pane + 1);
    return count;
}

// The pane's plot area moved by its chart's position into scene coordinates; an empty rectangle
// for a pane index out of range.
QRectF QtChannelChart::panePlotArea(int pane) const {
    if (pane < 0 || pane >= paneCount()) return {};
    const QChart* chart = panes_[static_cast<std::size_t>(pane)].chart;
    return chart->plotArea().translated(chart->pos());
}

// Runs from the first pane's top to the last pane's bottom with the first pane's left and right,
// which layoutPanes lines up with every other pane.
QRectF QtChannelChart::allPlots() const {
    const QRectF top = panePlotArea(0);
    const QRectF bottom = panePlotArea(paneCount() - 1);
    return QRectF(top.topLeft(), QPointF(top.right(), bottom.bottom()));
}

// Runs once per seriesChanged. Old lines are taken off their charts and deleted, every pane but
// chart_'s and every right axis are hidden, and only chart_'s left axis stays shown. A single
// series then gets one default place and the main unit; several are placed by unit, and each
// series switches its pane and axis back on as its line is added.
void QtChannelChart::buildSeriesLines() {
    if (seriesBuilt_) return;
    seriesBuilt_ = true;
    for (QLineSeries* line : seriesLines_) {
        if (line->chart() != nullptr) line->chart()->removeSeries(line);
        delete line;
    }
    seriesLines_.clear();
    for (Pane& pane : panes_) {
        if (pane.right != nullptr) pane.right->setVisible(false);
        if (pane.chart != chart_) pane.chart->setVisible(false);
        pane.left->setVisible(pane.chart == chart_);
    }
    // The main axis may shorten labels only while it serves a single series.
    axisY_->setTruncateLabels(!several());
    if (!several()) {
        places_ = {SeriesPlace{}};
        setUnit(state_.unit);
        return;
    }
    std::vector<QString> units;
    for (std::size_t s = 0; s < state_.seriesCount(); ++s) units.push_back(state_.seriesUnit(s));
    places_ = placesByUnit(units);
    for (std::size_t s = 0; s < state_.seriesCount(); ++s) {
        const SeriesPlace place = places_[s];
        Pane& pane = paneAt(place.pane);
        pane.chart->setVisible(true);
        if (place.right && pane.right == nullptr) {
            pane.right = makeValueAxis(pane.chart);
            // The right axis draws no grid, so only the left axis' grid shows in the pane.
            pane.right->setGridLineVisible(false);
            pane.chart->addAxis(pane.right, Qt::AlignRight);
        }
        QValueAxis* axis = place.right ? pane.right : pane.left;
        axis->setVisible(true);
        axis->setTitleText(state_.seriesUnit(s));
        axis->setTitleVisible(!state_.seriesUnit(s).isEmpty());
        auto* line = new QLineSeries();
        QPen pen(seriesColour(s));
        // Several lines are drawn at half of penPixels(state_.penWidth), but never thinner than 2
        // px.
        pen.setWidthF(std::max(2.0, penPixels(state_.penWidth) / 2));
        pen.setJoinStyle(Qt::BevelJoin);
        line->setPen(pen);
        pane.chart->addSeries(line);
        line->attachAxis(pane.x);
        line->attachAxis(axis);
        seriesLines_.push_back(line);
    }
}

// Lays out one entry per series from (4, 2), wrapping when an entry would pass the view's width; x
// > 4 keeps a line's first entry from wrapping, so an over-wide entry leaves no empty line above
// it. Example: width 300 and 120 px entries sit at x 4 and 124, and the third wraps. Pool entries
// beyond the count are hidden, and legendHeight_ is 0 with a single series.
void QtChannelChart::placeLegend() {
    const std::size_t count = several() ? state_.seriesCount() : 0;
    while (legendItems_.size() < count) {
        auto* item = new QGraphicsSimpleTextItem(chart_);
        item->setFont(labelFont());
        item->setZValue(9);
        legendItems_.push_back(item);
    }
    const QFontMetrics metrics(labelFont());
    const double lineHeight = metrics.height();
    const double width = this->width();
    double x = 4;
    double y = 2;
    for (std::size_t s = 0; s < legendItems_.size(); ++s) {
        QGraphicsSimpleTextItem* item = legendItems_[s];
        if (s >= count) {
            item->setVisible(false);
            continue;
        }
        // The square and its space are the two characters legendTexts strips again.
        QString text = QStringLiteral("\u25A0 ") + state_.seriesName(s);
        if (!state_.seriesUnit(s).isEmpty())
            text += QStringLiteral(" (%1)").arg(state_.seriesUnit(s));
        item->setText(text);
        // A hidden series keeps its entry, greyed, to be clicked back.
        item->setBrush(state_.isShown(s) ? seriesColour(s) : QColor(170, 170, 170));
        const double entryWidth = metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth();
        if (x > 4 && x + entryWidth > width) {
            x = 4;
            y += lineHeight;
        }
        item->setPos(x, y);
        item->setVisible(true);
        x += entryWidth;
    }
    legendHeight_ = count > 0 ? y + lineHeight : 0;
}

// The first pane's top margin makes room for the legend and the last pane's bottom margin for
// labelRoom; each plot gets an equal share, at least 10. Example: height 600, legend 20 (top 24),
// labelRoom 70, two panes: share (600 - 24 - 70 - 8) / 2 = 249, pane 0 is 24 + 249 + 4 = 277 high
// and pane 1 takes the 323 left.
void QtChannelChart::layoutPanes() {
    placeLegend();
    const int count = paneCount();
    const double width = this->width();
    const double height = this->height();
    const double top = 4 + legendHeight_;
    const double bottom = labelRoom();
    const double share =
        std::max(10.0, (height - top - bottom - (count - 1) * 2 * kPaneGap) / count);
    double y = 0;
    for (int p = 0; p < count; ++p) {
        Pane& pane = paneAt(p);
        const int marginTop = static_cast<int>(p == 0 ? top : kPaneGap);
        const int marginBottom = static_cast<int>(p == count - 1 ? bottom : kPaneGap);
        // The last pane takes whatever height remains, so the panes fill the view to its bottom.
        const double h =
            p == count - 1 ? std::max(1.0, height - y) : marginTop + share + marginBottom;
        pane.chart->setGeometry(QRectF(0, y, width, h));
        pane.chart->setMargins(QMargins(2, marginTop, 6, marginBottom));
        // Activated now so that plotArea reflects these margins when the plots are lined up below.
        pane.chart->layout()->activate();
        y += h;
    }
    if (count > 1) {
        // The plots line up under one another: the widest axis labels decide.
        double left = 0;
        double right = width;
        // Example: plots starting at 50 and 40 px move the second 10 px right by widening its left
        // margin; right edges meet at the leftmost right edge the same way.
        for (int p = 0; p < count; ++p) {
            left = std::max(left, panes_[static_cast<std::size_t>(p)].chart->plotArea().left());
            right = std::min(right, panes_[static_cast<std::size_t>(p)].chart->plotArea().right());
        }
        for (int p = 0; p < count; ++p) {
            QChart* chart = panes_[static_cast<std::size_t>(p)].chart;
            const QRectF plot = chart->plotArea();
            QMargins margins = chart->margins();
            margins.setLeft(margins.left() + static_cast<int>(std::lround(left - plot.left())));
            margins.setRight(margins.right() + static_cast<int>(std::lround(plot.right() - right)));
            chart->setMargins(margins);
            chart->layout()->activate();
        }
    }
    setSceneRect(QRectF(0, 0, width, height));
}

// Per pane and side, the axis covers the extents of the shown series placed there. An axis with no
// series skips, as its infinite start values never cross. A flat extent is widened by 1 each way,
// e.g. 3 to 3 becomes 2 to 4, before niceRange rounds it.
void QtChannelChart::setValueAxes() {
    const int count = paneCount();
    // A low pane gets fewer ticks: Qt Charts cuts a label short to "..."
    // when the ticks stand closer than a line of text.
    const double lineHeight = QFontMetrics(labelFont()).height();
    const double paneHeight =
        (height() - labelRoom() - 4 - legendHeight_ - (count - 1) * 2 * kPaneGap) / count;
    // Example: a 249 px pane with 15 px lines gives 249 / 37.5 = 6, clamped to 5 ticks; very low
    // panes still get 2.
    const int wantedTicks = std::clamp(static_cast<int>(paneHeight / (2.5 * lineHeight)), 2, 5);
    for (int p = 0; p < count; ++p) {
        for (bool right : {false, true}) {
            QValueAxis* axis = right ? panes_[static_cast<std::size_t>(p)].right
                                     : panes_[static_cast<std::size_t>(p)].left;
            if (axis == nullptr) continue;
            double low = std::numeric_limits<double>::infinity();
            double high = -low;
            double lowAll = low;
            double highAll = high;
            for (std::size_t s = 0; s < places_.size(); ++s) {
                // Only series on this pane and side count; seriesExtent_ is indexed by series like
                // places_.
                if (places_[s] != SeriesPlace{p, right}) continue;
                const auto [a, b] = seriesExtent_[s];
                lowAll = std::min(lowAll, a);
                highAll = std::max(highAll, b);
                if (!state_.isShown(s)) continue;
                low = std::min(low, a);
                high = std::max(high, b);
            }
            if (!(lowAll <= highAll)) continue;
            // With every series of the axis hidden it keeps their range.
            if (!(low <= high)) {
                low = lowAll;
                high = highAll;
            }
            if (high == low) {
                low -= 1;
                high += 1;
            }
            const NiceRange range = niceRange(low, high, wantedTicks);
            axis->setRange(range.low, range.high);
            axis->setTickCount(range.ticks);
        }
    }
}

// Drops all earlier bound lines and draws one dashed horizontal line per finite low or high bound
// of each shown series, across the visible x range, on that series' pane and value axis. A bound
// with one side non-finite draws one line. boundTexts_ gets one entry per line, so both lists
// share indexes.
void QtChannelChart::drawBounds() {
    for (auto& [s, line] : boundLines_) {
        if (line->chart() != nullptr) line->chart()->removeSeries(line);
        delete line;
    }
    boundLines_.clear();
    boundTexts_.clear();
    for (std::size_t s = 0; s < state_.bounds.size() && s < state_.seriesCount(); ++s) {
        if (!state_.isShown(s)) continue;
        const int pane = several() && s < places_.size() ? places_[s].pane : 0;
        QChart* chart = panes_[static_cast<std::size_t>(pane)].chart;
        for (const ChartBounds& bounds : state_.bounds[s]) {
            for (const auto& [v, text] :
                 {std::pair(bounds.low, bounds.lowText), std::pair(bounds.high, bounds.highText)}) {
                if (!std::isfinite(v)) continue;
                boundTexts_.push_back(text);
                auto* line = new QLineSeries();
                line->setPen(QPen(bounds.colour, 1, Qt::DashLine));
                line->append(viewLow_, v);
                line->append(viewHigh_, v);
                chart->addSeries(line);
                line->attachAxis(panes_[static_cast<std::size_t>(pane)].x);
                line->attachAxis(valueAxisOf(s));
                boundLines_.emplace_back(s, line);
            }
        }
    }
}

// Pairs each bound line with a pooled label and a translucent white backing, grown together so
// they share an index. Lines with no text take no slot. The anchor is the line's second point, its
// right end at viewHigh_, moved into the same coordinates as the plot rectangle.
void QtChannelChart::placeBoundLabels() {
    const QFontMetrics metrics(labelFont());
    std::vector<QRectF> placed;
    std::size_t used = 0;
    for (std::size_t i = 0; i < boundLines_.size() && i < boundTexts_.size(); ++i) {
        const auto& [s, line] = boundLines_[i];
        QChart* chart = line->chart();
        if (boundTexts_[i].isEmpty() || chart == nullptr || line->count() == 0) continue;
        while (boundLabels_.size() <= used) {
            // On a pale ground, so that the lines under a label do not cross its text.
            auto* back = new QGraphicsRectItem(chart_);
            back->setPen(Qt::NoPen);
            back->setBrush(QColor(255, 255, 255, 210));
            back->setZValue(7);
            boundLabelBacks_.push_back(back);
            auto* item = new QGraphicsSimpleTextItem(chart_);
            item->setFont(labelFont());
            item->setZValue(8);
            boundLabels_.push_back(item);
        }
        QGraphicsSimpleTextItem* label = boundLabels_[used++];
        label->setText(boundTexts_[i]);
        label->setBrush(several() ? seriesColour(s) : kSeriesColour);
        // At the line's right end, just above it (below it at the plot's top).
        const QRectF plot = chart->plotArea().translated(chart->pos());
        const QPointF end = chart->mapToPosition(line->at(1), line) + chart->pos();
        const double width = metrics.horizontalAdvance(boundTexts_[i]);
        double top = end.y() - metrics.height();
        if (top < plot.top()) top = end.y() + 1;
        // Labels of close bounds stand side by side rather than over one another.
        QRectF box(plot.right() - width - 3, top, width, metrics.height());
        // Repeats until no placed box overlaps: each overlap moves the box to end one average
        // character width left of the other, where it may meet another box.
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRectF& other : placed) {
                if (!box.intersects(other)) continue;
                box.moveRight(other.left() - metrics.averageCharWidth());
                moved = true;
            }
        }
        // A bound outside the plot's height, with half a pixel of slack, keeps its slot but stays
        // hidden and blocks no other label.
        const bool shown = end.y() >= plot.top() - 0.5 && end.y() <= plot.bottom() + 0.5;
        if (shown) placed.push_back(box);
        label->setPos(box.topLeft());
        label->setVisible(shown);
        boundLabelBacks_[used - 1]->setRect(box.adjusted(-1, 0, 1, 0));
        boundLabelBacks_[used - 1]->setVisible(shown);
    }
    for (std::size_t i = used; i < boundLabels_.size(); ++i) {
        boundLabels_[i]->setVisible(false);
        boundLabelBacks_[i]->setVisible(false);
    }
}

// Walks the lines with the same skips for empty text and lines off any chart as placeBoundLabels,
// so slot counting matches, then reports the visible labels of series s.
std::vector<QtChannelChart::BoundLabel> QtChannelChart::drawnBoundLabels(std::size_t s) const {
    std::vector<BoundLabel> found;
    std::size_t used = 0;
    for (std::size_t i = 0; i < boundLines_.size() && i < boundTexts_.size(); ++i) {
        if (boundTexts_[i].isEmpty() || boundLines_[i].second->chart() == nullptr) continue;
        if (used >= boundLabels_.size()) break;
        const QGraphicsSimpleTextItem* label = boundLabels_[used++];
        if (boundLines_[i].first == s && label->isVisible())
            found.push_back({label->text(), label->brush().color(), label->sceneBoundingRect()});
    }
    return found;
}

// Replaces earlier marks with 6 px scatter points for each shown series, only on the time axis and
// only when drawing lines; points come from sharedPlacePoints over the visible range, and a series
// with none gets no scatter series.
void QtChannelChart::drawSharedMarks() {
    for (auto& [s, marks] : marks_) {
        if (marks->chart() != nullptr) marks->chart()->removeSeries(marks);
        delete marks;
    }
    marks_.clear();
    // Bars of one second stand side by side already.
    const bool line = state_.form == ChartForm::Line || several();
    if (state_.axis != ChartAxis::Time || !line) return;
    for (std::size_t s = 0; s < state_.seriesCount(); ++s) {
        if (!state_.isShown(s)) continue;
        PlacedRows rows;
        rows.xs = timedXs_;
        rows.values = timedValuesOf(s);
        rows.gap = timeGap_;
        const QList<QPointF> points = sharedPlacePoints(rows, viewLow_, viewHigh_, builtColumns_);
        if (points.isEmpty()) continue;
        const int pane = several() && s < places_.size() ? places_[s].pane : 0;
        QChart* chart = panes_[static_cast<std::size_t>(pane)].chart;
        auto* marks = new QScatterSeries();
        const QColor colour = several() ? seriesColour(s) : kSeriesColour;
        marks->setColor(colour);
        marks->setBorderColor(colour);
        marks->setMarkerSize(6);
        marks->replace(points);
        chart->addSeries(marks);
        marks->attachAxis(panes_[static_cast<std::size_t>(pane)].x);
        marks->attachAxis(valueAxisOf(s));
        marks_.emplace_back(s, marks);
    }
}

// Reads back the bar under x from the outlines: the level of a horizontal step strictly spanning
// x, the lower outline defaulting to 0. Example: upper points (0,5), (2,5), (2,3), (4,3) give 5 at
// x = 1, 3 at x = 3, and nothing at x = 2, where no step runs across.
std::optional<std::pair<double, double>> QtChannelChart::drawnBarAt(double x) const {
    if (!bars_->isVisible() || barUpper_->count() == 0) return std::nullopt;
    // The outline's level over x: a step of it that runs across x.
    const auto levelAt = [x](const QLineSeries* outline) -> std::optional<double> {
        const QList<QPointF> points = outline->points();
        for (qsizetype i = 1; i < points.size(); ++i) {
            const QPointF a = points[i - 1];
            const QPointF b = points[i];
            if (a.y() == b.y() && a.x() < x && x < b.x()) return a.y();
        }
        return std::nullopt;
    };
    const std::optional<double> top = levelAt(barUpper_);
    if (!top) return std::nullopt;
    return std::make_pair(levelAt(barLower_).value_or(0.0), *top);
}

// The marks added for series s, or none when it got no marks.
QList<QPointF> QtChannelChart::drawnMarks(std::size_t s) const {
    for (const auto& [series, marks] : marks_) {
        if (series == s) return marks->points();
    }
    return {};
}

std::span<const double> QtChannelChart::timedValuesOf(std::size_t s) const {
    // Empty for a series with no timed values.
    if (s >= timedSeries_.size()) return {};
    return timedSeries_[s].values;
}

QList<QPointF> QtChannelChart::lineOf(std::size_t s) const {
    const std::span<const double> values = state_.seriesValues(s);
    // On the time axis the line is reduced from the shared timed x values within the view, with
    // run summaries only when timed data exists for s.
    if (state_.axis == ChartAxis::Time) {
        PlacedRows rows;
        rows.xs = timedXs_;
        rows.values = timedValuesOf(s);
        rows.gap = timeGap_;
        RowRuns runs;
        if (s < timedSeries_.size()) {
            runs.summary = &timedSeries_[s].summary;
            runs.widest = timedWidest_;
        }
        return reduceLineAt(rows, viewLow_, viewHigh_, builtColumns_, runs);
    }
    // Series without a built summary use an empty default one.
    static const ValueSummary kNone;
    const ValueSummary& summary = s < summaries_.size() ? summaries_[s] : kNone;
    if (!zoomed_) return reduceLineRows(values, summary, 0, values.size(), builtColumns_);
    // The rows in view and one beyond each edge, reduced to as many columns
    // as their share of the plot.
    const auto n = static_cast<double>(values.size());
    const auto first = static_cast<std::size_t>(std::clamp(std::floor(viewLow_) - 1, 0.0, n));
    const auto end =
        std::max(first, static_cast<std::size_t>(std::clamp(std::ceil(viewHigh_ + 0.5), 0.0, n)));
    // Example: 100 values, view 10.2 to 30.7, 600 columns: first = 9, end = ceil(31.2) = 32, and
    // columns = lround(600 × 23 / 20.5) = 673, more than the plot because the slice reaches past
    // the view.
    const int columns =
        std::max(1, static_cast<int>(std::lround(builtColumns_ * static_cast<double>(end - first) /
                                                 (viewHigh_ - viewLow_))));
    return reduceLineRows(values, summary, first, end, columns);
}

QStringList QtChannelChart::legendTexts() const {
    QStringList texts;
    for (const QGraphicsSimpleTextItem* item : legendItems_) {
        // Entry texts without the leading square and space.
        if (item->isVisible()) texts.append(item->text().mid(2));
    }
    return texts;
}

QRectF QtChannelChart::legendEntryBox(std::size_t s) const {
    // Empty rectangle for a series with no visible entry.
    if (s >= legendItems_.size() || !legendItems_[s]->isVisible()) return {};
    return legendItems_[s]->sceneBoundingRect();
}

QString QtChannelChart::seriesAxisTitle(std::size_t s) const {
    const QValueAxis* axis = valueAxisOf(s);
    return axis->isTitleVisible() ? axis->titleText() : QString();
}

std::pair<double, double> QtChannelChart::seriesAxisRange(std::size_t s) const {
    const QValueAxis* axis = valueAxisOf(s);
    return {axis->min(), axis->max()};
}

QList<QPointF> QtChannelChart::drawnPoints(std::size_t s) const {
    // A single series has only series 0, drawn by line_.
    if (!several()) return s == 0 ? line_->points() : QList<QPointF>();
    return s < seriesLines_.size() ? seriesLines_[s]->points() : QList<QPointF>();
}

// Each bound line's value is its first point's y, with the colour its pen was given.
std::vector<std::pair<double, QColor>> QtChannelChart::drawnBounds(std::size_t s) const {
    std::vector<std::pair<double, QColor>> found;
    for (const auto& [series, line] : boundLines_) {
        if (series == s && line->count() > 0)
            found.emplace_back(line->at(0).y(), line->pen().color());
    }
    return found;
}

void QtChannelChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    // The view sized the first chart to all of it; the panes share it out again.
    if (paneCount() > 1 || legendHeight_ > 0) rebuildSeries();
}

}  // namespace tarvik
