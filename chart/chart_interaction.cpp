// The chart under the mouse and the keys: zoom, pan, range zoom and reset,
// the readout and the click that picks a record.
#include <QChart>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "chart_time.h"
#include "qt_channel_chart.h"

namespace tarvik {
namespace {

constexpr double kWheelStep = 0.8;    // view width per wheel notch closer
constexpr double kDragThreshold = 3;  // pixels a press may move and still be a click

}  // namespace

void QtChannelChart::zoomAround(double x, double factor) {
    // Zero, negative and NaN factors are rejected. Both edges move toward or away from x in
    // proportion, so x keeps its place: view 0..10, x 5, factor 0.8 gives 1..9.
    if (!(factor > 0)) return;
    setView(x - (x - viewLow_) * factor, x + (viewHigh_ - x) * factor);
}

void QtChannelChart::zoomTo(double low, double high) {
    if (high < low) std::swap(low, high);
    setView(low, high);
}

void QtChannelChart::panByPixels(double dx) {
    const double width = chart_->plotArea().width();
    if (width <= 0) return;
    // Pixels convert to axis units at the current scale, and dragging right lowers the view. With
    // 100 axis units over 500 px, dx 50 gives a shift of -10.
    const double shift = -dx * (viewHigh_ - viewLow_) / width;
    setView(viewLow_ + shift, viewHigh_ + shift);
}

void QtChannelChart::resetView() {
    zoomed_ = false;
    rebuildSeries();
}

double QtChannelChart::axisValueAt(const QPointF& viewPoint) const {
    const QRectF plot = chart_->plotArea();
    // A plot with no width yet maps every point to the view's low edge rather than dividing by
    // zero.
    if (plot.width() <= 0) return viewLow_;
    // A linear map from view x to axis value: with the plot at 100..600 px and the view at 0..50,
    // x 350 gives 25.
    return viewLow_ + (viewPoint.x() - plot.left()) / plot.width() * (viewHigh_ - viewLow_);
}

double QtChannelChart::viewXOf(double axisValue) const {
    const QRectF plot = chart_->plotArea();
    return plot.left() + (axisValue - viewLow_) / (viewHigh_ - viewLow_) * plot.width();
}

std::size_t QtChannelChart::rowAt(const QPointF& viewPoint) const {
    const double x = axisValueAt(viewPoint);
    // On the record axis rows sit at whole positions, so the nearest integer clamped to 1..n is
    // the row; 3.6 gives 4, and 0.2 gives 1.
    if (state_.axis == ChartAxis::Records) {
        const std::size_t n = rowCount();
        if (n == 0) return 0;
        return static_cast<std::size_t>(std::clamp(std::round(x), 1.0, static_cast<double>(n)));
    }
    // timedXs_ holds sorted axis values and timedRows_ the row at the same index. 0 means no row.
    if (timedXs_.empty()) return 0;
    auto next = std::lower_bound(timedXs_.begin(), timedXs_.end(), x);
    // Step back to the earlier neighbour when x lies past the last value or is at least as close
    // to it; a tie goes to the earlier one.
    if (next == timedXs_.end() || (next != timedXs_.begin() && x - *(next - 1) <= *next - x))
        --next;
    return timedRows_[static_cast<std::size_t>(next - timedXs_.begin())];
}

bool QtChannelChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Qt's own tool tips are suppressed over the plots, where the readout shows the values
        // instead.
        if (allPlots().contains(viewport()->mapFromGlobal(help->globalPos()))) {
            QToolTip::hideText();
            return true;
        }
    }
    return QChartView::event(event);
}

std::optional<double> QtChannelChart::markerViewX() const {
    if (!marker_->isVisible()) return std::nullopt;
    return marker_->line().x1();
}

void QtChannelChart::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    const QPointF at = event->position();
    // Each 120 units of angle delta is one notch, applied around the axis value under the mouse:
    // +240 scales the width by 0.64, and -120 by 1.25.
    zoomAround(axisValueAt(at), std::pow(kWheelStep, delta / 120.0));
    showReadout(at);
    event->accept();
}

void QtChannelChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(event);
        return;
    }
    // A click on a legend entry hides or shows its series.
    for (std::size_t s = 0; s < state_.seriesCount(); ++s) {
        // Legend entries are checked before any drag starts, so toggling a series never begins a
        // pan.
        if (legendEntryBox(s).contains(event->position())) {
            setSeriesShown(s, !state_.isShown(s));
            event->accept();
            return;
        }
    }
    // Shift starts a range band, otherwise a pan. The view at press time is kept so that the pan
    // is measured from it.
    drag_ = event->modifiers().testFlag(Qt::ShiftModifier) ? Drag::Band : Drag::Pan;
    pressAt_ = event->position();
    pressView_ = view();
    moved_ = false;
    event->accept();
}

void QtChannelChart::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (drag_ == Drag::None) {
        showReadout(at);
        event->accept();
        return;
    }
    moved_ = moved_ || (at - pressAt_).manhattanLength() > kDragThreshold;
    if (!moved_) return;
    const QRectF plot = allPlots();
    if (drag_ == Drag::Band) {
        const double left = std::clamp(std::min(at.x(), pressAt_.x()), plot.left(), plot.right());
        const double right = std::clamp(std::max(at.x(), pressAt_.x()), plot.left(), plot.right());
        rubberBand_->setRect(left, plot.top(), right - left, plot.height());
        rubberBand_->setVisible(true);
    } else if (plot.width() > 0) {
        const double shift =
            -(at.x() - pressAt_.x()) * (pressView_.high - pressView_.low) / plot.width();
        setView(pressView_.low + shift, pressView_.high + shift);
    }
    event->accept();
}

void QtChannelChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || drag_ == Drag::None) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    const Drag was = drag_;
    drag_ = Drag::None;
    rubberBand_->setVisible(false);
    const QPointF at = event->position();
    if (!moved_) {
        // An unmoved press is a click. It names the row under it, and it names nothing when it
        // falls outside the plots.
        const std::size_t row = allPlots().contains(at) ? rowAt(at) : 0;
        if (row > 0) emit rowClicked(row);
    } else if (was == Drag::Band && std::abs(at.x() - pressAt_.x()) > kDragThreshold) {
        const QRectF plot = allPlots();
        const double a = std::clamp(pressAt_.x(), plot.left(), plot.right());
        const double b = std::clamp(at.x(), plot.left(), plot.right());
        zoomTo(axisValueAt(QPointF(a, 0)), axisValueAt(QPointF(b, 0)));
    }
    event->accept();
}

void QtChannelChart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QChartView::mouseDoubleClickEvent(event);
        return;
    }
    resetView();
    event->accept();
}

void QtChannelChart::keyPressEvent(QKeyEvent* event) {
    const double middle = (viewLow_ + viewHigh_) / 2;
    switch (event->key()) {
        case Qt::Key_Home:
            resetView();
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomAround(middle, kWheelStep);
            break;
        case Qt::Key_Minus:
            zoomAround(middle, 1 / kWheelStep);
            break;
        default:
            // Everything else (arrows and pages among it) stays with the window.
            event->ignore();
            return;
    }
    event->accept();
}

void QtChannelChart::leaveEvent(QEvent* event) {
    // Leaving the widget hands the cursor back to the navigator's marker, or hides it.
    hovering_ = false;
    placeCursor();
    QChartView::leaveEvent(event);
}

}  // namespace tarvik
