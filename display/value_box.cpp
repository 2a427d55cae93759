#include "value_box.h"

#include <QPainter>
#include <QStyleOptionFrame>

#include "window_fonts.h"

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
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                               .marginsRemoved(textMargins());
    return contents.width() - 2 * kInnerMargin - kCursorRoom;
}

void ValueBox::setMissing(bool missing) {
    if (missing == missing_) return;
    missing_ = missing;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, missing ? missingTextColour()
                                             : QPalette().color(QPalette::Text));
    setPalette(colours);
}

void ValueBox::fitText() {
    if (fitting_) return;
    fitting_ = true;
    const QString whole = text();
    const int room = textRoom();
    const QFont& use =
        QFontMetrics(face_).horizontalAdvance(whole) <= room ? face_ : narrow_;
    if (font() != use) setFont(use);
    shown_ = QFontMetrics(use).elidedText(whole, elide_, room);
    setToolTip(shown_ != whole ? whole : QString());
    fitting_ = false;
    update();
}

void ValueBox::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    fitText();
}

void ValueBox::paintEvent(QPaintEvent* event) {
    if (!isShortened()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The line edit would scroll the text; draw the shortened text instead.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                  .marginsRemoved(textMargins())
                  .adjusted(kInnerMargin, 0, -kInnerMargin, 0);
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    painter.drawText(r, static_cast<int>(horizontal | Qt::AlignVCenter), shown_);
}

}  // namespace tarvik
