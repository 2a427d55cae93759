#include "qt_channel_chart.h"

#include <QAreaSeries>
#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <utility>

#include "chart_reduction.h"

namespace tarvik {
namespace {

const QColor kSeriesColour(0, 64, 160);
const QColor kBarFill(80, 128, 208);
constexpr double kPenUnitsPerPixel = 16.0;
constexpr qreal kLabelFontPoints = 7.0;
constexpr int kLabelGap = 3;  // between the plot's bottom edge and a label

QFont labelFont() {
    QFont font;
    font.setPointSizeF(kLabelFontPoints);
    return font;
}

// 1, 2 or 5 times a power of ten, at least x (or nearest to it when rounding).
double niceNumber(double x, bool round) {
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

}  // namespace

NiceRange niceRange(double low, double high) {
    constexpr int kWantedTicks = 5;
    if (!(high > low)) high = low + 1;
    const double step = niceNumber(niceNumber(high - low, false) / (kWantedTicks - 1), true);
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
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    const QFontMetrics metrics(labelFont());
    // Room under the plot for the upright category labels of up to eight characters.
    chart_->setMargins(QMargins(2, 4, 6, metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 2 * kLabelGap));

    axisX_ = new QValueAxis(chart_);
    axisX_->setLabelsVisible(false);
    axisX_->setGridLineVisible(false);
    axisX_->setMinorGridLineVisible(false);
    axisX_->setTickType(QValueAxis::TicksDynamic);
    axisX_->setTickAnchor(0.5);
    axisX_->setTickInterval(1);
    axisX_->setRange(0.5, 1.5);
    axisY_ = new QValueAxis(chart_);
    axisY_->setLabelsFont(labelFont());
    axisY_->setLabelFormat(QStringLiteral("%.6g"));
    axisY_->setRange(0, 1);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);

    barUpper_ = new QLineSeries(this);
    barLower_ = new QLineSeries(this);
    bars_ = new QAreaSeries(barUpper_, barLower_);
    bars_->setBrush(kBarFill);
    line_ = new QLineSeries();
    for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(bars_),
                                    static_cast<QAbstractSeries*>(line_)}) {
        chart_->addSeries(series);
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
    }

    setRenderHint(QPainter::Antialiasing, false);
    setFrameShape(QFrame::NoFrame);
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        // A rebuild moves the plot area itself (new value labels); it places
        // the labels at its end.
        if (rebuilding_) return;
        const int columns = plotColumns();
        if (columns != builtColumns_ &&
            state_.rowCount() > static_cast<std::size_t>(std::min(columns, builtColumns_))) {
            rebuildSeries();
        }
        placeCategoryLabels();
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
    state_.rows.values.resize(rows, 0.0);
    state_.rows.labels.resize(rows);
}

void QtChannelChart::setAutomaticCategoryScaling(bool on) { state_.automaticCategoryScaling = on; }

void QtChannelChart::setDivisionsPerTick(int divisions) {
    if (divisions >= 1) state_.divisionsPerTick = divisions;
}

void QtChannelChart::setDivisionsPerLabel(int divisions) {
    if (divisions >= 1) state_.divisionsPerLabel = divisions;
}

void QtChannelChart::setRows(ChartRows rows) {
    state_.rows = std::move(rows);
    rebuildSeries();
}

int QtChannelChart::plotColumns() const {
    const int width = static_cast<int>(chart_->plotArea().width());
    // Before the first layout the plot area is empty; estimate it from the view.
    return width > 0 ? width : std::max(1, this->width() - 60);
}

void QtChannelChart::rebuildSeries() {
    rebuilding_ = true;
    // A chart not yet on screen has not been laid out; its plot area decides
    // the reduction and the label positions, so lay it out now.
    if (chart_->size() != QSizeF(size())) chart_->resize(QSizeF(size()));
    chart_->layout()->activate();

    const std::vector<double>& values = state_.rows.values;
    const std::size_t n = values.size();
    builtColumns_ = plotColumns();

    double low = 0;
    double high = 0;
    for (double v : values) {
        const double d = drawableValue(v);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    const NiceRange range = niceRange(low, high);
    if (axisY_->min() != range.low || axisY_->max() != range.high) {
        axisY_->setRange(range.low, range.high);
    }
    axisY_->setTickCount(range.ticks);
    // The axis makes an item per tick: the range and the interval change so
    // that neither the old nor the new drawing ever has thousands of ticks.
    const int ticks = tickStep();
    axisX_->setTickInterval(std::max<double>(axisX_->tickInterval(), ticks));
    axisX_->setRange(0.5, static_cast<double>(std::max<std::size_t>(n, 1)) + 0.5);
    axisX_->setTickInterval(ticks);

    if (state_.form == ChartForm::Bar) {
        BarShape shape = reduceBars(values, builtColumns_);
        barUpper_->replace(shape.upper);
        barLower_->replace(shape.lower);
        line_->clear();
    } else {
        line_->replace(reduceLine(values, builtColumns_));
        barUpper_->clear();
        barLower_->clear();
    }
    rebuilding_ = false;
    placeCategoryLabels();
}

int QtChannelChart::labelStep() const {
    if (!state_.automaticCategoryScaling) return state_.divisionsPerLabel;
    // Left to itself the chart labels every category that has room for an upright label.
    const int lineHeight = QFontMetrics(labelFont()).height();
    const double perCategory =
        static_cast<double>(plotColumns()) / static_cast<double>(std::max<std::size_t>(rowCount(), 1));
    return std::max(1, static_cast<int>(std::ceil(lineHeight / perCategory)));
}

int QtChannelChart::tickStep() const {
    return state_.automaticCategoryScaling ? labelStep() : state_.divisionsPerTick;
}

void QtChannelChart::placeCategoryLabels() {
    const std::size_t n = rowCount();
    const std::size_t step = static_cast<std::size_t>(labelStep());
    const QRectF plot = chart_->plotArea();
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    std::size_t used = 0;
    double lastRight = -1e9;
    for (std::size_t row = 1; n > 0 && row <= n; row += step) {
        const QString text = state_.rows.labels.at(row);
        const QPointF at = chart_->mapToPosition(QPointF(static_cast<double>(row), 0), line_);
        const double left = at.x() - metrics.height() / 2.0;
        // Labels that would overlap their left neighbour are left out rather than smeared.
        if (left < lastRight) continue;
        lastRight = left + metrics.height();
        if (used == labelItems_.size()) {
            auto* item = new QGraphicsSimpleTextItem(chart_);
            item->setFont(font);
            item->setRotation(-90);
            labelItems_.push_back(item);
        }
        QGraphicsSimpleTextItem* item = labelItems_[used++];
        item->setText(text);
        // Rotated a quarter turn back, the text runs upwards from its origin.
        item->setPos(left, plot.bottom() + kLabelGap + metrics.horizontalAdvance(text));
        item->setVisible(true);
    }
    for (std::size_t i = used; i < labelItems_.size(); ++i) labelItems_[i]->setVisible(false);
}

QStringList QtChannelChart::shownCategoryLabels() const {
    QStringList texts;
    for (const QGraphicsSimpleTextItem* item : labelItems_) {
        if (item->isVisible()) texts.append(item->text());
    }
    return texts;
}

qsizetype QtChannelChart::drawnPointCount() const {
    return state_.form == ChartForm::Bar ? barUpper_->count() + barLower_->count() : line_->count();
}

}  // namespace tarvik
