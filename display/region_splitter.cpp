#include "region_splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace tarvik {

RegionSplitter::RegionSplitter(QWidget* parent, QWidget* pages, int laidOutHeight)
    : QWidget(parent), pages_(pages), laidOutHeight_(laidOutHeight) {
    setCursor(Qt::SplitVCursor);
    setToolTip(QStringLiteral("Drag to give the pages or the chart more room"));
    setFocusPolicy(Qt::NoFocus);
}

void RegionSplitter::setPagesShare(int pixels) {
    share_ = std::max(0, pixels);
    if (place_) place_();
}

int RegionSplitter::givenShare() const { return std::max(0, pages_->height() - laidOutHeight_); }

void RegionSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressY_ = mapToParent(event->position().toPoint()).y();
    pressShare_ = givenShare();
}

void RegionSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (pressY_ < 0) return QWidget::mouseMoveEvent(event);
    setPagesShare(pressShare_ + mapToParent(event->position().toPoint()).y() - pressY_);
    // Beyond what the window allows the share stays at its end, so the
    // handle follows the mouse at once on the way back.
    share_ = givenShare();
}

void RegionSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (pressY_ < 0 || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressY_ = -1;
    emit moved(share_);
}

void RegionSplitter::paintEvent(QPaintEvent*) {
    // A row of grip dots in the middle, as handles are drawn.
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Mid));
    const int y = height() / 2 - 1;
    for (int i = -2; i <= 2; ++i) painter.drawRect(width() / 2 + i * 6 - 1, y, 2, 2);
}

}  // namespace tarvik
