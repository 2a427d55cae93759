/*
 * Draws a highlight-coloured frame over the edge of a target widget while it has keyboard focus,
 * as a sibling widget. It filters the target's events: focus-in places, shows and raises it,
 * focus-out or hide hides it, and a move or resize places it again.
 */
#include "focus_mark.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QRect>

namespace tarvik {
namespace {
constexpr int kMarkWidth = 2;
}

FocusMark::FocusMark(QWidget* target) : QWidget(target->parentWidget()), target_(target) {
    setObjectName(target->objectName() + QStringLiteral("FocusMark"));
    // Clicks go through to what lies under the mark.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    follow();
    // Starts visible only if the target already has focus.
    setVisible(target->hasFocus());
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
            case QEvent::FocusIn:
                follow();
                show();
                // Raised so the mark is painted above the target, its sibling.
                raise();
                break;
            case QEvent::FocusOut:
            case QEvent::Hide:
                hide();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                follow();
                break;
            default:
                break;
        }
    }
    // Passes every event on, so the target still receives it.
    return QWidget::eventFilter(watched, event);
}

void FocusMark::follow() {
    // Around the target where its parent has room, else on its edge.
    QRect around = target_->geometry().adjusted(-kMarkWidth, -kMarkWidth, kMarkWidth, kMarkWidth);
    if (const QWidget* parent = parentWidget()) around = around.intersected(parent->rect());
    setGeometry(around);
}

void FocusMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), kMarkWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal half = kMarkWidth / 2.0;
    // The pen straddles the path; inset by half its width, the whole stroke lies inside the mark.
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

}  // namespace tarvik
