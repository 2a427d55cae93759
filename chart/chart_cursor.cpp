// The cursor across the panes and its readout: which records stand at a
// place of the axis, what they hold, and which station heard them.
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QStringList>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "chart_time.h"
#include "qt_channel_chart.h"

namespace tarvik {
namespace {

// Records listed one a line; past these the readout sums up the rest.
constexpr std::size_t kListedRows = 8;

}  // namespace

void QtChannelChart::setStations(std::vector<StationHeard> heard) {
    std::stable_sort(heard.begin(), heard.end(),
                     [](const StationHeard& a, const StationHeard& b) { return a.time < b.time; });
    state_.stations = std::move(heard);
    placeCursor();
}

QString QtChannelChart::stationOf(std::size_t row) const {
    const SeriesValues& times = state_.rows.times;
    if (row == 0 || row > times.size() || !std::isfinite(times[row - 1])) return {};
    // A station names the second its timestamp gave; the records of that second are its.
    const double second = std::floor(times[row - 1]);
    const auto earlier = [](const StationHeard& h, double t) { return std::floor(h.time) < t; };
    QStringList names;
    for (auto it =
             std::lower_bound(state_.stations.begin(), state_.stations.end(), second, earlier);
         it != state_.stations.end() && std::floor(it->time) == second; ++it) {
        if (!it->station.isEmpty() && !names.contains(it->station)) names.append(it->station);
    }
    return names.join(QStringLiteral(", "));
}

std::vector<std::size_t> QtChannelChart::barColumnRows(double x) const {
    const BarRun& run = barRun_;
    if (run.columns <= 0 || run.count <= static_cast<std::size_t>(run.columns)) return {};
    const auto c = static_cast<std::size_t>(run.columns);
    const std::size_t m = run.count;
    // Column j is drawn from first + 0.5 + j*m/c to first + 0.5 + (j+1)*m/c,
    // and holds the rows whose place lies there.
    const double at = (x - 0.5 - static_cast<double>(run.first)) * static_cast<double>(c) /
                      static_cast<double>(m);
    const auto j = static_cast<std::size_t>(std::clamp(std::floor(at), 0.0, double(c - 1)));
    // The first local row r with (2r + 1) c >= 2 j m.
    const auto firstOf = [&](std::size_t column) -> std::size_t {
        const std::size_t twice = 2 * column * m;
        if (twice <= c) return 0;
        return std::min(m, (twice - c + 2 * c - 1) / (2 * c));
    };
    std::vector<std::size_t> rows;
    for (std::size_t r = firstOf(j); r < firstOf(j + 1); ++r) rows.push_back(run.first + r + 1);
    return rows;
}

std::vector<std::size_t> QtChannelChart::rowsAtAxis(double x) const {
    if (state_.axis == ChartAxis::Records) {
        const std::size_t n = rowCount();
        if (n == 0) return {};
        if (state_.form == ChartForm::Bar && !several()) {
            std::vector<std::size_t> column = barColumnRows(x);
            if (!column.empty()) return column;
        }
        return {static_cast<std::size_t>(std::clamp(std::round(x), 1.0, static_cast<double>(n)))};
    }
    if (timedXs_.empty()) return {};
    auto next = std::lower_bound(timedXs_.begin(), timedXs_.end(), x);
    if (next == timedXs_.end() || (next != timedXs_.begin() && x - *(next - 1) <= *next - x))
        --next;
    // Every record of that second: records stamped alike share it.
    const auto [from, to] = std::equal_range(timedXs_.begin(), timedXs_.end(), *next);
    std::vector<std::size_t> rows;
    for (auto it = from; it != to; ++it)
        rows.push_back(timedRows_[static_cast<std::size_t>(it - timedXs_.begin())]);
    return rows;
}

QString QtChannelChart::readoutAt(const QPointF& viewPoint) const {
    const std::vector<std::size_t> rows = rowsAtAxis(axisValueAt(viewPoint));
    return readoutOf(rows);
}

QString QtChannelChart::readoutOf(std::span<const std::size_t> rows) const {
    if (rows.empty()) return {};
    const SeriesValues& times = state_.rows.times;
    const auto timeOf = [&](std::size_t row) {
        QString time = row <= times.size() && std::isfinite(times[row - 1])
                           ? utcText(times[row - 1])
                           : QStringLiteral("no time");
        const QString station = stationOf(row);
        if (!station.isEmpty()) time += QStringLiteral("  ") + station;
        return time;
    };
    const auto valueOf = [&](std::size_t s, std::size_t row) {
        QString value = QString::number(state_.seriesValues(s)[row - 1], 'g', 10);
        if (!state_.seriesUnit(s).isEmpty()) value += QLatin1Char(' ') + state_.seriesUnit(s);
        return value;
    };
    const auto shown = [&](std::size_t s, std::size_t row) {
        return state_.isShown(s) && row <= state_.seriesValues(s).size();
    };
    QStringList lines;
    if (!several()) {
        for (std::size_t i = 0; i < rows.size() && i < kListedRows; ++i)
            lines.append(QStringLiteral("#%1  %2  %3")
                             .arg(rows[i])
                             .arg(timeOf(rows[i]), valueOf(0, rows[i])));
    } else {
        // Every shown series, a line each under its record.
        for (std::size_t i = 0; i < rows.size() && i < kListedRows; ++i) {
            lines.append(QStringLiteral("#%1  %2").arg(rows[i]).arg(timeOf(rows[i])));
            for (std::size_t s = 0; s < state_.seriesCount(); ++s) {
                if (shown(s, rows[i]))
                    lines.append(
                        QStringLiteral("%1  %2").arg(state_.seriesName(s), valueOf(s, rows[i])));
            }
        }
    }
    if (rows.size() > kListedRows) {
        // The rest summed up: the lowest and highest are what a bar of them shows.
        QString rest = QStringLiteral("and %1 more").arg(rows.size() - kListedRows);
        for (std::size_t s = 0; s < state_.seriesCount(); ++s) {
            double low = 0;
            double high = 0;
            bool any = false;
            for (std::size_t row : rows) {
                if (!shown(s, row)) continue;
                const double v = state_.seriesValues(s)[row - 1];
                low = any ? std::min(low, v) : v;
                high = any ? std::max(high, v) : v;
                any = true;
            }
            if (!any) continue;
            const QString unit = state_.seriesUnit(s).isEmpty()
                                     ? QString()
                                     : QLatin1Char(' ') + state_.seriesUnit(s);
            rest += QStringLiteral("\n%1%2 to %3%4 in all")
                        .arg(several() ? state_.seriesName(s) + QStringLiteral("  ") : QString(),
                             QString::number(low, 'g', 10))
                        .arg(QString::number(high, 'g', 10), unit);
        }
        lines.append(rest);
    }
    return lines.join(QLatin1Char('\n'));
}

QString QtChannelChart::readoutText() const {
    return readoutBack_->isVisible() ? readout_->text() : QString();
}

std::optional<QLineF> QtChannelChart::cursorLine() const {
    if (cursor_->isVisible()) return cursor_->line();
    if (marker_->isVisible()) return marker_->line();
    return std::nullopt;
}

void QtChannelChart::showReadout(const QPointF& viewPoint) {
    hovering_ = true;
    hoverAt_ = viewPoint;
    placeCursor();
    // A tool tip shown beside the plot would stay over the readout.
    if (readoutBack_->isVisible() && QToolTip::isVisible()) QToolTip::hideText();
}

void QtChannelChart::placeCursor() {
    const QRectF plot = allPlots();
    std::vector<std::size_t> rows;
    std::optional<double> x;
    cursor_->setVisible(false);
    if (hovering_ && plot.contains(hoverAt_)) {
        const double at = axisValueAt(hoverAt_);
        rows = rowsAtAxis(at);
        // On the records of one place the cursor stands at that place; over a
        // bar of several records, where the mouse is.
        if (rows.size() == 1 && state_.axis == ChartAxis::Records) {
            x = viewXOf(static_cast<double>(rows.front()));
        } else if (!rows.empty() && state_.axis == ChartAxis::Time) {
            x = viewXOf(state_.rows.times[rows.front() - 1]);
        } else if (!rows.empty()) {
            x = hoverAt_.x();
        }
        if (x) {
            cursor_->setLine(*x, plot.top(), *x, plot.bottom());
            cursor_->setVisible(true);
        }
    } else if (marker_->isVisible()) {
        // Away from the plot the cursor is the navigator's marker.
        x = marker_->line().x1();
        const std::size_t marked = state_.markedRow;
        rows = state_.axis == ChartAxis::Time ? rowsAtAxis(state_.rows.times[marked - 1])
                                              : std::vector<std::size_t>{marked};
    }
    const QString text = x && !forPicture_ ? readoutOf(rows) : QString();
    if (text.isEmpty()) {
        readoutBack_->setVisible(false);
        return;
    }
    readout_->setText(text);
    const QRectF box = readout_->boundingRect().adjusted(-3, -1, 3, 1);
    readout_->setPos(3, 1);
    readoutBack_->setRect(0, 0, box.width(), box.height());
    // Beside the cursor, on the side with room.
    double left = *x + 8;
    if (left + box.width() > plot.right()) left = std::max(plot.left(), *x - 8 - box.width());
    readoutBack_->setPos(left, plot.top() + 2);
    readoutBack_->setVisible(true);
}

}  // namespace tarvik
