/*
 * Shows a long dump as a QAbstractScrollArea that paints only the lines in sight, fetching each
 * from DumpLines as it is drawn; the vertical scroll bar counts lines, so its value is the first
 * line in sight. Appended lines go straight into DumpLines, and at most one queued catchUp is
 * pending at a time to move the view and selection for lines dropped from the front and to refresh
 * the scroll bars. A selection is a pair of whole-line indices, anchor_ and current_, with kNone
 * in current_ meaning none. Keys, clicks and drags all go through moveCurrentTo, which clamps the
 * line, selects and scrolls it into sight.
 */
#include "dump_view.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <utility>

namespace tarvik {
namespace {

// Space between the frame and the text, as a text box leaves it.
constexpr int kMargin = 4;
// Longest stretch a copy holds the event loop up.
constexpr qint64 kCopyYieldMs = 15;

// Qt scroll bars take int, so a count past INT_MAX becomes INT_MAX instead of wrapping to a
// negative value.
int clampedInt(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(INT_MAX)));
}

}  // namespace

DumpView::DumpView(QWidget* parent, DumpLines::Limits limits)
    : QAbstractScrollArea(parent), lines_(limits) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    updateScrollBars();
}

void DumpView::clear() {
    if (lines_.empty()) return;
    lines_.clear();
    contentReplaced();
}

void DumpView::showRecords(std::shared_ptr<const RecordStore> store, RecordGroup group) {
    lines_.showRecords(std::move(store), group);
    contentReplaced();
}

void DumpView::postCatchUp() {
    // Set before posting so that further appendLine calls post nothing until catchUp has run and
    // cleared it; being queued, catchUp runs only once the caller returns to the event loop.
    catchUpPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { catchUp(); }, Qt::QueuedConnection);
}

void DumpView::contentReplaced() {
    anchor_ = current_ = kNone;
    // The baseline for catchUp, so that only drops after this replacement shift the view.
    droppedSeen_ = lines_.droppedLines();
    // The horizontal range only grows while painting, so it is measured afresh for the new
    // content.
    widest_ = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void DumpView::catchUp() {
    catchUpPosted_ = false;
    // Lines gone from the front move what is in sight and what is selected up.
    const std::size_t gone = lines_.droppedLines() - droppedSeen_;
    droppedSeen_ = lines_.droppedLines();
    if (gone > 0) {
        QScrollBar* bar = verticalScrollBar();
        // The scroll value moves up by the dropped count and stops at 0; e.g. value 50 with 80
        // lines gone gives 0.
        bar->setValue(clampedInt(static_cast<std::size_t>(bar->value()) -
                                 std::min(gone, static_cast<std::size_t>(bar->value()))));
        if (current_ != kNone && std::min(anchor_, current_) >= gone) {
            anchor_ -= gone;
            current_ -= gone;
        } else {
            anchor_ = current_ = kNone;
        }
    }
    updateScrollBars();
    viewport()->update();
}

QString DumpView::toPlainText() const {
    // Builds every line into one string at once.
    const std::string text = lines_.text(0, lines_.lineCount(), "\n");
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

int DumpView::lineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int DumpView::linesPerPage() const {
    // Whole lines below the top margin, at least 1; e.g. a 404-pixel viewport with 16-pixel lines
    // holds (404 - 4) / 16 = 25.
    return std::max(1, (viewport()->height() - kMargin) / lineHeight());
}

std::size_t DumpView::firstVisibleLine() const {
    return static_cast<std::size_t>(verticalScrollBar()->value());
}

std::size_t DumpView::lineAt(int y) const {
    // Above the first line in sight: the one before it (dragging upwards scrolls).
    if (y < kMargin) return firstVisibleLine() > 0 ? firstVisibleLine() - 1 : 0;
    return firstVisibleLine() + static_cast<std::size_t>((y - kMargin) / lineHeight());
}

void DumpView::updateScrollBars() {
    const int page = linesPerPage();
    QScrollBar* vertical = verticalScrollBar();
    // The top value puts the last line at the page's bottom; e.g. 1000 lines at 25 per page give
    // 0..975.
    vertical->setRange(0, std::max(0, clampedInt(lines_.lineCount()) - page));
    vertical->setPageStep(page);
    vertical->setSingleStep(1);

    const int width = viewport()->width();
    QScrollBar* horizontal = horizontalScrollBar();
    // Scrolls only when the widest line drawn so far, with a margin on each side, is wider than
    // the viewport.
    horizontal->setRange(0, std::max(0, widest_ + 2 * kMargin - width));
    horizontal->setPageStep(std::max(1, width));
    horizontal->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))));
}

void DumpView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QFontMetrics metrics = fontMetrics();
    const int height = lineHeight();
    const int x = kMargin - horizontalScrollBar()->value();
    const int bottom = viewport()->height();
    const std::size_t count = lines_.lineCount();
    const std::size_t low = std::min(anchor_, current_);
    // high is kNone without a selection; the row test also checks current_, since low is then
    // kNone too.
    const std::size_t high = current_ == kNone ? kNone : std::max(anchor_, current_);
    int widest = widest_;
    std::size_t i = firstVisibleLine();
    // A line only partly in sight at the bottom is drawn as well.
    for (int top = kMargin; top < bottom && i < count; top += height, ++i) {
        const std::string line = lines_.line(i);
        const QString text = QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
        if (current_ != kNone && i >= low && i <= high) {
            painter.fillRect(QRect(0, top, viewport()->width(), height), palette().highlight());
            painter.setPen(palette().highlightedText().color());
        } else {
            painter.setPen(palette().text().color());
        }
        painter.drawText(x, top + metrics.ascent(), text);
        // Only lines actually drawn are measured.
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // Like a text box without wrapping, the horizontal range grows with the
    // widest line seen: measuring every line of a long list up front would not pay.
    if (widest > widest_) {
        widest_ = widest;
        updateScrollBars();
    }
}

void DumpView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void DumpView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes every pixel width and the line height, so widths are remeasured from
        // the next paint.
        widest_ = 0;
        updateScrollBars();
        viewport()->update();
    }
}

// Nothing is moved pixel by pixel: paintEvent reads the scroll values itself, so a full repaint is
// enough.
void DumpView::scrollContentsBy(int, int) { viewport()->update(); }

void DumpView::selectLines(std::size_t anchor, std::size_t current) {
    const std::size_t count = lines_.lineCount();
    // An empty dump cannot hold a selection; otherwise both ends are clamped to the last line.
    if (count == 0) return;
    anchor_ = std::min(anchor, count - 1);
    current_ = std::min(current, count - 1);
    viewport()->update();
}

void DumpView::selectAll() {
    if (!lines_.empty()) selectLines(0, lines_.lineCount() - 1);
}

QString DumpView::selectedText() const {
    if (current_ == kNone) return {};
    const std::size_t low = std::min(anchor_, current_);
    const std::size_t high = std::min(std::max(anchor_, current_), low + kMaxCopiedLines - 1);
    // Many lines take a good part of a second: the event loop gets its
    // chances meanwhile (user input waits), and the text is built from the
    // lines as they stood, whatever a live source adds in those chances.
    const DumpLines lines = lines_;
    QElapsedTimer sinceYield;
    sinceYield.start();
    QString text;
    std::string line;
    for (std::size_t i = low; i <= high; ++i) {
        line = lines.line(i);
        text += QLatin1StringView(line.data(), static_cast<qsizetype>(line.size()));
        text += QLatin1Char('\n');
        // The clock is read only every 256 lines; user input waits until the copy ends.
        if (i % 256 == 0 && sinceYield.elapsed() >= kCopyYieldMs) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sinceYield.restart();
        }
    }
    return text;
}

void DumpView::copy() const {
    if (!hasSelection()) return;
    // There may be no clipboard to write to.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(selectedText());
}

void DumpView::ensureVisible(std::size_t line) {
    QScrollBar* bar = verticalScrollBar();
    const std::size_t first = firstVisibleLine();
    const auto page = static_cast<std::size_t>(linesPerPage());
    if (line < first) {
        bar->setValue(clampedInt(line));
    } else if (line >= first + page) {
        bar->setValue(clampedInt(line - page + 1));
    }
}

void DumpView::moveCurrentTo(std::size_t line, bool extend) {
    const std::size_t count = lines_.lineCount();
    if (count == 0) return;
    line = std::min(line, count - 1);
    // With extend the anchor stays and only the moving end follows; without a selection, extend
    // starts a new one at `line`.
    selectLines(extend && current_ != kNone ? anchor_ : line, line);
    ensureVisible(line);
}

void DumpView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    const std::size_t count = lines_.lineCount();
    // Without a selection, movement starts from the first line in sight.
    const std::size_t from = current_ != kNone ? current_ : firstVisibleLine();
    const auto page = static_cast<std::size_t>(linesPerPage());
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
        case Qt::Key_Up:
            // Guards the unsigned index against going below 0; moving down past the end is clamped
            // in moveCurrentTo.
            moveCurrentTo(from > 0 ? from - 1 : 0, extend);
            return;
        case Qt::Key_Down:
            moveCurrentTo(from + 1, extend);
            return;
        case Qt::Key_PageUp:
            moveCurrentTo(from > page ? from - page : 0, extend);
            return;
        case Qt::Key_PageDown:
            moveCurrentTo(from + page, extend);
            return;
        case Qt::Key_Home:
            moveCurrentTo(0, extend);
            return;
        case Qt::Key_End:
            // count - 1 would wrap on an empty dump.
            if (count > 0) moveCurrentTo(count - 1, extend);
            return;
        case Qt::Key_Left:
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return;
        case Qt::Key_Right:
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
    }
}

void DumpView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    moveCurrentTo(lineAt(static_cast<int>(event->position().y())), extend);
}

void DumpView::mouseMoveEvent(QMouseEvent* event) {
    // A drag always extends; above the top margin lineAt gives the line before the first in sight,
    // so dragging upward scrolls.
    if (!event->buttons().testFlag(Qt::LeftButton)) return;
    moveCurrentTo(lineAt(static_cast<int>(event->position().y())), true);
}

void DumpView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // A distance of kMaxCopiedLines or more means more lines than a copy takes, so the item says
    // so.
    const bool cut = hasSelection() &&
                     std::max(anchor_, current_) - std::min(anchor_, current_) >= kMaxCopiedLines;
    const QString copyText = cut ? QStringLiteral("Copy the first %1 lines").arg(kMaxCopiedLines)
                                 : QStringLiteral("Copy");
    QAction* copyAction = menu.addAction(copyText, this, [this] { copy(); });
    copyAction->setEnabled(hasSelection());
    copyAction->setShortcut(QKeySequence::Copy);
    QAction* all = menu.addAction(QStringLiteral("Select All"), this, [this] { selectAll(); });
    all->setEnabled(!lines_.empty());
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

}  // namespace tarvik
