// The chart as a picture: PNG or SVG files, the clipboard, and the context
// menu that offers them.
#include <QActionGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>

#include "qt_channel_chart.h"

namespace tarvik {

// Returns an image of a separate chart object set up by copyInto, sized by size or by this chart's
// own size when size is empty; copyPicture puts this image on the clipboard.
QImage QtChannelChart::picture(const QSize& size) const {
    // A copy of the chart at the wanted size, without the widgets around it,
    // the readout or a drag in progress.
    QtChannelChart copy;
    copyInto(copy, size);
    return copy.grab().toImage();
}

// The copy receives state_ first and rebuilds series, values, form, unit and time rows from it.
// Only then are the zoom fields copied, so rebuildSeries, called last, builds the series for the
// range this chart has in view.
void QtChannelChart::copyInto(QtChannelChart& copy, const QSize& size) const {
    copy.forPicture_ = true;
    // An empty size, such as the QSize() stored by the menu's "Chart's Size" choice, means the
    // chart's current size.
    copy.resize(size.isEmpty() ? this->size() : size);
    copy.state_ = state_;
    copy.seriesChanged();
    copy.measureValues();
    copy.applyForm();
    copy.setUnit(state_.unit);
    copy.rebuildTimeRows();
    copy.zoomed_ = zoomed_;
    copy.viewLow_ = viewLow_;
    copy.viewHigh_ = viewHigh_;
    copy.rebuildSeries();
}

// The suffix alone picks the format, in any case: "a.PNG" writes PNG, and "a.jpg" fails before any
// file is opened. Writing goes through QSaveFile, so the file at path is replaced only on commit.
// On any failure the result is false, and when error is non-null it also receives a message.
bool QtChannelChart::savePicture(const QString& path, const QSize& size, QString* error) const {
    const QString type = QFileInfo(path).suffix().toLower();
    if (type != QStringLiteral("png") && type != QStringLiteral("svg")) {
        if (error != nullptr) *error = QStringLiteral("%1: not a .png or .svg name").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error != nullptr)
            *error = QStringLiteral("cannot write %1 (%2)").arg(path, file.errorString());
        return false;
    }
    // The copy is rendered only after the file has opened, so a path that cannot be written costs
    // no rendering.
    QtChannelChart copy;
    copyInto(copy, size);
    bool written = false;
    if (type == QStringLiteral("png")) {
        written = copy.grab().toImage().save(&file, "PNG");
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        // Size and view box both equal the copy's pixel size, so one SVG unit is one pixel of the
        // chart.
        svg.setSize(copy.size());
        svg.setViewBox(QRect(QPoint(0, 0), copy.size()));
        // At the screen's resolution, so that text in points keeps its size.
        svg.setResolution(copy.logicalDpiX());
        QPainter painter;
        written = painter.begin(&svg);
        if (written) {
            const QRectF area(QPointF(0, 0), QSizeF(copy.size()));
            // The scene is rendered, rather than grabbed as an image, so the SVG holds vector
            // drawing; source and target are the same rectangle, so nothing is scaled.
            copy.scene()->render(&painter, area, area);
            written = painter.end();
        }
    }
    // When drawing failed, the short-circuit skips commit, so the QSaveFile is discarded and any
    // earlier file at path stays.
    if (!written || !file.commit()) {
        if (error != nullptr)
            *error = QStringLiteral("cannot write %1 (%2)").arg(path, file.errorString());
        return false;
    }
    return true;
}

void QtChannelChart::copyPicture(const QSize& size) const {
    QGuiApplication::clipboard()->setImage(picture(size));
}

// chooser_, when set, is used in place of the file dialog. An empty path means the choice was
// cancelled, and then nothing happens. The save uses pictureSize_, and a failure is reported only
// through pictureSaveFailed.
void QtChannelChart::saveWithDialog(const QString& filter) {
    const QString path = chooser_ ? chooser_(this, filter)
                                  : QFileDialog::getSaveFileName(this, QStringLiteral("Save Chart"),
                                                                 QString(), filter);
    if (path.isEmpty()) return;
    QString error;
    if (!savePicture(path, pictureSize_, &error)) emit pictureSaveFailed(error);
}

// Returns a new menu parented to this chart, which the caller deletes. The size choices are
// checkable actions in one QActionGroup, and the one checked is the choice equal to pictureSize_,
// or "Another Size" when none of the listed sizes is.
QMenu* QtChannelChart::makeContextMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Save Chart as PNG..."), this,
                    [this] { saveWithDialog(QStringLiteral("PNG picture (*.png)")); });
    menu->addAction(QStringLiteral("Save Chart as SVG..."), this,
                    [this] { saveWithDialog(QStringLiteral("SVG drawing (*.svg)")); });
    menu->addAction(QStringLiteral("Copy Chart"), this, [this] { copyPicture(pictureSize_); });
    menu->addSeparator();
    auto* sizes = new QActionGroup(menu);
    // Captures menu and sizes by reference, and it is only called while they are alive. Each
    // action's slot captures its own size by value.
    auto addSize = [&](const QString& text, const QSize& size) {
        QAction* action = menu->addAction(text, this, [this, size] { setPictureSize(size); });
        action->setCheckable(true);
        action->setChecked(size == pictureSize_);
        sizes->addAction(action);
    };
    // The label shows the chart's size at the moment the menu is built. The stored QSize() stays
    // empty, so a later resize changes the picture size too.
    addSize(QStringLiteral("Picture at the Chart's Size (%1 x %2)").arg(width()).arg(height()),
            QSize());
    for (const QSize& size : {QSize(1280, 720), QSize(1920, 1080)}) {
        addSize(QStringLiteral("Picture of %1 x %2").arg(size.width()).arg(size.height()), size);
    }
    // The dialog starts from the current choice, e.g. "1280 x 720", or from the chart's size. A
    // cancel gives empty text, and pictureSizeFrom turns it into an invalid size, as it does
    // unparsable or out-of-range text, so pictureSize_ then stays as it was.
    QAction* other = menu->addAction(QStringLiteral("Picture of Another Size..."), this, [this] {
        const QSize now = pictureSize_.isEmpty() ? size() : pictureSize_;
        const QString text = QInputDialog::getText(
            this, QStringLiteral("Picture Size"), QStringLiteral("Width x height in pixels:"),
            QLineEdit::Normal, QStringLiteral("%1 x %2").arg(now.width()).arg(now.height()));
        const QSize size = pictureSizeFrom(text);
        if (size.isValid()) setPictureSize(size);
    });
    other->setCheckable(true);
    // Must list the same sizes as the entries above, so that "Another Size" is checked exactly
    // when no other entry matches.
    const bool listed = pictureSize_.isEmpty() || pictureSize_ == QSize(1280, 720) ||
                        pictureSize_ == QSize(1920, 1080);
    other->setChecked(!listed);
    sizes->addAction(other);
    if (!menuActions_.isEmpty()) {
        menu->addSeparator();
        menu->addActions(menuActions_);
    }
    return menu;
}

// Shows the menu modally at the click and deletes it afterwards, which also deletes the action
// group and the actions the menu owns.
void QtChannelChart::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu();
    menu->exec(event->globalPos());
    delete menu;
}

// Accepts "W x H" with x, X, * or the multiplication sign between the numbers, spaces allowed
// around each part, and 1 to 5 digits per side, e.g. " 800 * 600 " gives 800 by 600. A side below
// 16 or above 16384, or any other text, gives the invalid QSize().
QSize pictureSizeFrom(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,5})\\s*[xX*\\x{00D7}]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return {};
    const int w = match.captured(1).toInt();
    const int h = match.captured(2).toInt();
    constexpr int kLargest = 16384;
    if (w < 16 || h < 16 || w > kLargest || h > kLargest) return {};
    return {w, h};
}

}  // namespace tarvik
