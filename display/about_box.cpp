/*
 * Builds the "Info" window as a white, fixed-size top-level widget that stacks a title, a version
 * line, a credit, a picture painted at run time and a wrapped disclaimer in small grey type.
 * showAboutBox creates a box only while the tracked QPointer is null, centres it on the primary
 * screen, and then shows, raises and activates it. Because the box deletes itself when closed, the
 * QPointer becomes null again, and the next call builds a fresh box.
 */
#include "about_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace tarvik {
namespace {

// The width in pixels is fixed, and the height is worked out from the wrapped text at this width.
constexpr int kBoxWidth = 360;

QString disclaimer() {
    return QStringLiteral(
        "This software is provided \"as is\", without warranty of any kind, express or "
        "implied, including but not limited to the warranties of merchantability, fitness "
        "for a particular purpose and noninfringement. In no event shall the author be "
        "liable for any claim, damages or other liability arising from, out of or in "
        "connection with the software or its use.\n\n"
        "Reports of reception are welcome at the TARVIK-2 ground station.");
}

}  // namespace

// Paints onto a 96x72 pixmap in its own pixel coordinates. Shapes may reach past the edges and are
// clipped there, as the earth's ellipse does, starting at x = -40.
QPixmap AboutBox::picture() {
    QPixmap pixmap(96, 72);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A slice of the earth below the orbit.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 130, 200));
    p.drawEllipse(QRectF(-40, 52, 176, 80));
    p.setBrush(QColor(90, 160, 90));
    p.drawEllipse(QRectF(10, 58, 40, 10));
    p.drawEllipse(QRectF(58, 62, 26, 8));
    // The orbit.
    p.setPen(QPen(QColor(160, 160, 160), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // QPainter angles are in sixteenths of a degree, so this arc starts at 20° and spans 140°,
    // ending at 160°.
    p.drawArc(QRectF(-20, 10, 136, 90), 20 * 16, 140 * 16);
    // The satellite: a cube with two solar panels and an antenna.
    p.translate(48, 26);
    p.rotate(-15);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(30, 50, 120));
    p.drawRect(QRectF(-30, -5, 18, 10));
    p.drawRect(QRectF(12, -5, 18, 10));
    p.setPen(QPen(QColor(120, 140, 200), 1));
    // These are cell lines across both panels, at x = ±18 and ±24, inside panels that span 12 to
    // 30 on each side.
    for (qreal x : {-24.0, -18.0, 18.0, 24.0}) p.drawLine(QPointF(x, -5), QPointF(x, 5));
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(200, 200, 205));
    p.drawRect(QRectF(-8, -8, 16, 16));
    p.drawLine(QPointF(0, -8), QPointF(0, -18));
    p.drawEllipse(QPointF(0, -19), 1.5, 1.5);
    return pixmap;
}

AboutBox::AboutBox() {
    // Deleting on close is what lets the QPointer in showAboutBox turn null again.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Info"));
    // CustomizeWindowHint with only the title and close hints leaves out the minimise and maximise
    // buttons.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // White in every colour scheme, so its text is dark in every one too.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    // Without autofill, the white Window colour set above would not be painted behind the labels.
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("TARVIK-2 Telemetry Decoder"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto* version = new QLabel(QString::fromLatin1(kVersionLine), this);
    version->setFrameStyle(QFrame::Box | QFrame::Plain);
    version->setAlignment(Qt::AlignCenter);
    version->setMargin(4);
    layout->addWidget(version);

    auto* credit = new QLabel(QString::fromLatin1(kAuthorCredit), this);
    credit->setAlignment(Qt::AlignCenter);
    layout->addWidget(credit);

    auto* image = new QLabel(this);
    image->setPixmap(picture());
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);

    auto* notice = new QLabel(disclaimer(), this);
    QFont small = notice->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    notice->setFont(small);
    notice->setWordWrap(true);
    QPalette grey = notice->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    notice->setPalette(grey);
    layout->addWidget(notice);

    // The wrapped disclaimer decides the height at the box's fixed width.
    setFixedSize(kBoxWidth, layout->totalHeightForWidth(kBoxWidth));
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
    // Only a bare Esc closes the box; any other key, and Esc with a modifier, goes on to the
    // default handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void showAboutBox(QPointer<AboutBox>& open) {
    if (open.isNull()) {
        open = new AboutBox();
        // When there is no primary screen, the box keeps the position the window system gives it.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = open->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            open->move(frame.topLeft());
        }
    }
    // This runs for a new box and for one already open alike, so an open box is brought to the
    // front and focused.
    open->show();
    open->raise();
    open->activateWindow();
}

}  // namespace tarvik
