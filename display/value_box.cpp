#include "value_box.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStringList>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

#include "window_fonts.h"
#include "window_layout.h"

namespace tarvik {
namespace {

// The line edit keeps this many pixels free on either side of its text, and
// one more for the cursor after the last character.
constexpr int kInnerMargin = 2;
constexpr int kCursorRoom = 1;

}  // namespace

ValueBox::ValueBox(QWidget* parent, const QFont& face, Qt::TextElideMode elide)
    : QLineEdit(parent), face_(face), narrow_(narrowFont()), elide_(elide) {
    narrow_.setPointSizeF(face.pointSizeF());
    narrow_.setBold(face.bold());
    setFont(face_);
    connect(this, &QLineEdit::textChanged, this, [this] { fitText(); });
}

int ValueBox::textRoom() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                               .marginsRemoved(textMargins());
    return contents.width() - 2 * kInnerMargin - kCursorRoom;
}

void ValueBox::setMissing(bool missing) {
    if (missing == missing_) return;
    missing_ = missing;
    // The value boxes have backgrounds of their own: the text that goes
    // with the background, not the colour scheme's.
    QPalette colours = palette();
    colours.setColor(QPalette::Text,
                     missing ? missingTextColour() : textColourOn(colours.color(QPalette::Base)));
    setPalette(colours);
}

void ValueBox::fitText() {
    if (fitting_) return;
    fitting_ = true;
    if (laidOutWidth_ < 0) laidOutWidth_ = width();
    const QString whole = text();
    // Pixels of the box that are not room for text.
    const int chrome = width() - textRoom();
    const int widest = std::max(laidOutWidth_, widest_);
    // Fractional advances add up to a little more than the whole-pixel one.
    const auto needs = [&](const QFont& face) {
        return static_cast<int>(std::ceil(QFontMetricsF(face).horizontalAdvance(whole))) + 1 +
               chrome;
    };
    // Grow into free room first, then take the narrow face, then shorten.
    int boxWidth = laidOutWidth_;
    const QFont* use = &face_;
    if (needs(face_) > laidOutWidth_) {
        if (needs(face_) <= widest) {
            boxWidth = needs(face_);
        } else {
            use = &narrow_;
            boxWidth = std::clamp(needs(narrow_), laidOutWidth_, widest);
        }
    }
    if (font() != *use) setFont(*use);
    if (width() != boxWidth) {
        ownWidth_ = boxWidth;
        resize(boxWidth, height());
    }
    shown_ = needs(*use) <= boxWidth
                 ? whole
                 : QFontMetrics(*use).elidedText(whole, elide_, boxWidth - chrome);
    showToolTip();
    fitting_ = false;
    update();
}

void ValueBox::setNote(const QString& note) {
    if (note == note_) return;
    note_ = note;
    showToolTip();
}

void ValueBox::showToolTip() {
    // The whole text where the box shows it shortened, then the note.
    QStringList lines;
    if (shown_ != text()) lines << text();
    if (!note_.isEmpty()) lines << note_;
    setToolTip(lines.join(QLatin1Char('\n')));
}

void ValueBox::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // A resize from outside (the layout) sets the width the box starts from;
    // a hidden box gets its own resizes late, when it is first shown.
    if (!fitting_ && event->size().width() != ownWidth_) laidOutWidth_ = event->size().width();
    fitText();
}

void ValueBox::setStripe(const QColor& colour) {
    if (colour == stripe_) return;
    stripe_ = colour;
    update();
}

void ValueBox::paintEvent(QPaintEvent* event) {
    paintText(event);
    if (!stripe_.isValid()) return;
    // Along the bottom edge, under the digits, which start at the left edge.
    constexpr int kStripeHeight = 3;
    QPainter painter(this);
    painter.fillRect(QRect(1, height() - 1 - kStripeHeight, width() - 2, kStripeHeight), stripe_);
}

void ValueBox::paintText(QPaintEvent* event) {
    if (!isShortened()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The line edit would scroll the text; draw the shortened text instead.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    QRect r = style()
                  ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                  .marginsRemoved(textMargins())
                  .adjusted(kInnerMargin, 0, -kInnerMargin, 0);
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    painter.drawText(r, static_cast<int>(horizontal | Qt::AlignVCenter), shown_);
}

}  // namespace tarvik
