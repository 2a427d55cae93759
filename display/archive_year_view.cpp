/*
 * Draws a year of per-day frame counts as a grid of squares, one column per week and one row per
 * weekday counted from the locale's first day, each shaded by its frames against the year's
 * largest. setDays and setStation rebuild frames_ through framesPerDay and then go through
 * setYear, which recomputes yearMost_ and moves current_ into the shown year. dayRect and dayAt
 * map dates to pixels and back, and painting, tooltips and mouse input all rely on them. Clicks
 * and keys go through moveCurrent, which keeps the current day within firstYear_..lastYear_ and
 * emits dayChosen; a double click or Return emits dayOpened.
 */
#include "archive_year_view.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "window_layout.h"

namespace tarvik {
namespace {

// Pixels between neighbouring squares, and between the month names and the grid.
constexpr int kGap = 2;
// sizeHint reserves this many columns for every year, so the widget keeps one width whichever year
// is shown.
constexpr int kWeekColumns = 54;  // a leap year starting on the week's last day spans 54

// Archive days are read in UTC, so a day ends at midnight UTC, not local midnight.
QDate utcDate(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).date();
}

// The row of `day` in its week, from the locale's first day of the week.
int weekRow(QDate day) {
    // With Monday first (1), a Sunday (7) gives (7 - 1 + 7) % 7 = 6, the last row; with Sunday
    // first (7), a Sunday gives row 0.
    const int first = static_cast<int>(QLocale().firstDayOfWeek());
    return (day.dayOfWeek() - first + 7) % 7;
}

}  // namespace

std::map<QDate, std::uint64_t> framesPerDay(const std::vector<ArchiveDay>& days,
                                            const QString& station) {
    // Entries of several stations on the same UTC date add up into one count; an empty station
    // skips no entry.
    std::map<QDate, std::uint64_t> frames;
    const std::string wanted = station.toStdString();
    for (const ArchiveDay& day : days) {
        if (!wanted.empty() && day.station != wanted) continue;
        frames[utcDate(day.day)] += day.frames;
    }
    return frames;
}

ArchiveYearView::ArchiveYearView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("archiveYear"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Frames per day of the year"));
    // Gives a new view a valid year (the current UTC year), a current day and a year range before
    // any days arrive.
    setDays({});
}

void ArchiveYearView::setDays(const std::vector<ArchiveDay>& days) {
    // The days are kept so that setStation can recount them for another station.
    days_ = days;
    frames_ = framesPerDay(days_, station_);
    if (days_.empty()) {
        firstYear_ = lastYear_ = QDateTime::currentDateTimeUtc().date().year();
        current_ = QDate(lastYear_, 1, 1);
    } else {
        // The earliest and latest days bound the years that setYear accepts; the latest day
        // becomes current.
        const auto [least, most] = std::minmax_element(
            days_.begin(), days_.end(),
            [](const ArchiveDay& a, const ArchiveDay& b) { return a.day < b.day; });
        firstYear_ = utcDate(least->day).year();
        lastYear_ = utcDate(most->day).year();
        current_ = utcDate(most->day);
    }
    // Zeroing year_ makes setYear see a change and emit yearChanged even when the year stays the
    // same, so listeners refresh for the new days.
    year_ = 0;
    setYear(current_.year());
}

void ArchiveYearView::setStation(const QString& station) {
    station_ = station;
    frames_ = framesPerDay(days_, station_);
    // The shown year is set again so that yearMost_ follows the new station's frames; the year
    // range is unchanged, so this year is still accepted.
    const int year = year_;
    year_ = 0;
    setYear(year);
}

bool ArchiveYearView::setYear(int year) {
    // A year outside the archive's years leaves the view as it was.
    if (year < firstYear_ || year > lastYear_) return false;
    const bool changed = year != year_;
    year_ = year;
    yearMost_ = 0;
    // frames_ is ordered by date, so starting at 1 January and stopping at the first date of
    // another year visits exactly this year's days.
    for (auto it = frames_.lower_bound(QDate(year, 1, 1));
         it != frames_.end() && it->first.year() == year; ++it)
        yearMost_ = std::max(yearMost_, it->second);
    if (current_.year() != year) {
        // The same day of the year, or the year's last where it has fewer.
        const QDate start(year, 1, 1);
        // Example: from 2020-12-31 (day 366) to 2021, which has 365 days: min(366, 365) - 1 = 364
        // days after 1 January gives 2021-12-31.
        current_ = start.addDays(std::min(current_.dayOfYear(), start.daysInYear()) - 1);
    }
    update();
    if (changed) emit yearChanged(year_);
    return true;
}

void ArchiveYearView::setCurrentDay(QDate day) {
    if (!day.isValid()) return;
    current_ = day;
    // Unlike moveCurrent, this emits no dayChosen; a day in a year outside the archive's leaves
    // current_ at 1 January of the shown year.
    if (!setYear(day.year())) current_ = QDate(year_, 1, 1);
    update();
}

std::uint64_t ArchiveYearView::framesOn(QDate day) const {
    const auto it = frames_.find(day);
    // A day without an entry has no frames.
    return it == frames_.end() ? 0 : it->second;
}

QString ArchiveYearView::yearSummary() const {
    std::uint64_t frames = 0;
    int withFrames = 0;
    for (auto it = frames_.lower_bound(QDate(year_, 1, 1));
         it != frames_.end() && it->first.year() == year_; ++it) {
        frames += it->second;
        // Only days with more than zero frames count, so an entry of zero frames adds no day.
        if (it->second > 0) ++withFrames;
    }
    const QLocale locale;
    return QStringLiteral("%1: %2 %3 on %4 %5")
        .arg(year_)
        .arg(locale.toString(static_cast<qulonglong>(frames)),
             frames == 1 ? QStringLiteral("frame") : QStringLiteral("frames"),
             locale.toString(withFrames),
             withFrames == 1 ? QStringLiteral("day") : QStringLiteral("days"));
}

// Squares grow with the font, three quarters of a text line high, but never under 8 pixels.
int ArchiveYearView::cell() const { return std::max(8, fontMetrics().height() * 3 / 4); }

QPoint ArchiveYearView::gridOrigin() const {
    const QLocale locale;
    int names = 0;
    for (int d = 1; d <= 7; ++d)
        names = std::max(names, fontMetrics().horizontalAdvance(
                                    locale.dayName(d, QLocale::ShortFormat)));
    // The grid starts right of the widest short weekday name plus 6 pixels, and below one line of
    // month names plus the gap.
    return {names + 6, fontMetrics().height() + kGap};
}

QRect ArchiveYearView::dayRect(QDate day) const {
    if (!day.isValid() || day.year() != year_) return {};
    const int offset = weekRow(QDate(year_, 1, 1));
    // Example: if 1 January sits in row 3, 5 January (day 5) falls in column (4 + 3) / 7 = 1 and
    // row (3 + 4) % 7 = 0.
    const int column = (day.dayOfYear() - 1 + offset) / 7;
    const int step = cell() + kGap;
    const QPoint origin = gridOrigin();
    return {origin.x() + column * step, origin.y() + weekRow(day) * step, cell(), cell()};
}

QDate ArchiveYearView::dayAt(QPoint point) const {
    const int step = cell() + kGap;
    const QPoint origin = gridOrigin();
    // Points left of or above the grid, such as the name margins, are no day.
    if (point.x() < origin.x() || point.y() < origin.y()) return {};
    const int column = (point.x() - origin.x()) / step;
    const int row = (point.y() - origin.y()) / step;
    // A row past the seventh would otherwise wrap into the next column's days.
    if (row >= 7) return {};
    const QDate start(year_, 1, 1);
    // Undoes dayRect: column and row back to an offset from 1 January; cells of the first column
    // before 1 January give a date of the year before.
    const QDate day = start.addDays(column * 7 + row - weekRow(start));
    // The year test drops the empty cells at both ends of the year, and the rectangle test drops
    // points in the gaps between squares.
    return day.year() == year_ && dayRect(day).contains(point) ? day : QDate();
}

QSize ArchiveYearView::sizeHint() const {
    const QPoint origin = gridOrigin();
    const int step = cell() + kGap;
    return {origin.x() + kWeekColumns * step, origin.y() + 7 * step};
}

void ArchiveYearView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QColor base = colours.color(QPalette::Base);
    const QColor text = colours.color(QPalette::WindowText);
    const QColor most = colours.color(QPalette::Highlight);
    const QLocale locale;

    // Month names above the week in which each month starts; weekday names
    // beside every other row.
    painter.setPen(text);
    const int nameTop = 0;
    for (int month = 1; month <= 12; ++month) {
        const QRect first = dayRect(QDate(year_, month, 1));
        // Each month name starts at the column of its first day and may take up to four columns of
        // width.
        painter.drawText(QRect(first.x(), nameTop, 4 * (cell() + kGap), fontMetrics().height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         locale.standaloneMonthName(month, QLocale::ShortFormat));
    }
    const QDate start(year_, 1, 1);
    for (int row = 0; row < 7; row += 2) {
        // The first date of the year in this row; example with 1 January in row 3: row 0 is (0 - 3
        // + 7) % 7 = 4 days later.
        const QDate day = start.addDays((row - weekRow(start) + 7) % 7);
        const QRect square = dayRect(day);
        painter.drawText(QRect(0, square.y() - kGap, gridOrigin().x() - 4, cell() + 2 * kGap),
                         Qt::AlignRight | Qt::AlignVCenter,
                         locale.dayName(day.dayOfWeek(), QLocale::ShortFormat));
    }

    // An empty day is a faint square; a day with frames takes a share of the
    // highlight colour from the square root of its part of the year's most,
    // never less than a third, so a day of ten frames stays visible beside one
    // of ten thousand and ordinary days still differ.
    const QColor empty = mixedColour(base, text, 0.10);
    const double top = static_cast<double>(yearMost_);
    painter.setPen(Qt::NoPen);
    for (QDate day = start; day.year() == year_; day = day.addDays(1)) {
        const std::uint64_t frames = framesOn(day);
        QColor colour = empty;
        if (frames > 0) {
            // yearMost_ is at least any frames of the shown year, so top is above 0 whenever
            // frames are; example with a most of 10,000: 10 frames give share 0.03 and a mix of
            // 0.32, 2,500 frames give share 0.5 and 0.65.
            const double share = top > 0 ? std::sqrt(static_cast<double>(frames) / top) : 1.0;
            colour = mixedColour(base, most, 0.30 + 0.70 * share);
        }
        painter.fillRect(dayRect(day), colour);
    }
    // The current day framed; thicker while the view has the focus.
    const int width = hasFocus() ? 2 : 1;
    painter.setPen(QPen(text, width));
    painter.setBrush(Qt::NoBrush);
    // The frame is grown by half the pen width on every side, so it lies around the square rather
    // than over it.
    painter.drawRect(QRectF(dayRect(current_)).adjusted(-width / 2.0, -width / 2.0, width / 2.0,
                                                        width / 2.0));
}

bool ArchiveYearView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Over a square the tip shows that day's date and frames; passing the square's rectangle
        // lets the tip close when the pointer leaves it.
        const QDate day = dayAt(help->pos());
        if (day.isValid()) {
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("%1: %2 %3")
                                   .arg(day.toString(QStringLiteral("yyyy-MM-dd")),
                                        QLocale().toString(
                                            static_cast<qulonglong>(framesOn(day))),
                                        framesOn(day) == 1 ? QStringLiteral("frame")
                                                           : QStringLiteral("frames")),
                               this, dayRect(day));
        } else {
            // Outside any square any tip is hidden and the event is marked ignored, yet it is
            // still taken as handled.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void ArchiveYearView::moveCurrent(QDate day) {
    // Days in years outside the archive's are refused, so the arrows and Page keys stop at the
    // first and last years; setYear then finds current_ already in its year and keeps it.
    if (!day.isValid() || day.year() < firstYear_ || day.year() > lastYear_) return;
    current_ = day;
    setYear(day.year());
    update();
    emit dayChosen(current_);
}

void ArchiveYearView::mousePressEvent(QMouseEvent* event) {
    const QDate day = dayAt(event->position().toPoint());
    // The event goes on to QWidget either way.
    if (event->button() == Qt::LeftButton && day.isValid()) moveCurrent(day);
    QWidget::mousePressEvent(event);
}

void ArchiveYearView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QDate day = dayAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && day.isValid()) {
        moveCurrent(day);
        // The first press of a double click already went through mousePressEvent; here the base
        // class is skipped only for a left double click on a day.
        emit dayOpened(current_);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void ArchiveYearView::keyPressEvent(QKeyEvent* event) {
    // Down the column is the next day, across the row the next week.
    switch (event->key()) {
        // Rows are weekdays, so Up and Down step one day and Left and Right one week.
        case Qt::Key_Up: moveCurrent(current_.addDays(-1)); break;
        case Qt::Key_Down: moveCurrent(current_.addDays(1)); break;
        case Qt::Key_Left: moveCurrent(current_.addDays(-7)); break;
        case Qt::Key_Right: moveCurrent(current_.addDays(7)); break;
        case Qt::Key_PageUp: moveCurrent(current_.addYears(-1)); break;
        case Qt::Key_PageDown: moveCurrent(current_.addYears(1)); break;
        // Home and End stay within the shown year.
        case Qt::Key_Home: moveCurrent(QDate(year_, 1, 1)); break;
        case Qt::Key_End: moveCurrent(QDate(year_, 12, 31)); break;
        case Qt::Key_Return:
        case Qt::Key_Enter: emit dayOpened(current_); break;
        // Other keys go to QWidget and are not accepted here.
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace tarvik
