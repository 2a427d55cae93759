// Several channels in the chart: Ctrl+click or Ctrl+Space on a channel option
// adds or removes one, and the chart's records and channels saved as CSV.
#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <algorithm>
#include <cmath>

#include "channel_catalogue.h"
#include "chart_data_csv.h"
#include "chart_drawing.h"
#include "main_window.h"
#include "qt_channel_chart.h"
#include "window_layout.h"

namespace tarvik {

// Builds the chart frame's title from the charted channels. Each name gets its unit in brackets
// when it has one, and the names are joined with commas.
void MainWindow::writeChartCaption() {
    QStringList names;
    for (int channel : chartChannels_) {
        QString caption = channelName(channel);
        if (!channelUnit(channel).isEmpty())
            caption += QStringLiteral(" (%1)").arg(channelUnit(channel));
        names << caption;
    }
    // One channel keeps its name as the catalogue spells it.
    if (chartChannels_.size() == 1) {
        // With exactly one channel, the names built above are replaced by the catalogue's own name
        // and unit, read as Latin-1.
        const ChannelSpec& row = ChannelCatalogue::channel(chartChannels_.front());
        QString caption =
            QString::fromLatin1(row.name.data(), static_cast<qsizetype>(row.name.size()));
        if (!row.unit.empty()) {
            caption +=
                QStringLiteral(" (") +
                QString::fromLatin1(row.unit.data(), static_cast<qsizetype>(row.unit.size())) +
                QStringLiteral(")");
        }
        names = QStringList{caption};
    }
    // Several names may be wider than the frame: the title ends in an
    // ellipsis and the tooltip names them all.
    const QString title = names.join(QStringLiteral(", "));
    QString shown = title;
    if (names.size() > 1) {
        // Only a title of several names is cut. A frame 200 px wide leaves 176 px for the text,
        // and the width never drops below 1.
        const QFontMetrics metrics(widgets_.chartFrame->font());
        constexpr int kTitleMargins = 24;
        shown = metrics.elidedText(title, Qt::ElideRight,
                                   std::max(1, widgets_.chartFrame->width() - kTitleMargins));
    }
    widgets_.chartFrame->setTitle(shown);
    // The tooltip is empty unless the title was actually cut.
    widgets_.chartFrame->setToolTip(shown == title ? QString() : title);
}

// Works on a copy of the charted list. If the channel is charted, it is removed; otherwise it is
// added. setChartChannels then applies the result.
void MainWindow::toggleChartChannel(int channel) {
    if (channel < 0 || channel >= kChannelCount) return;
    std::vector<int> channels = chartChannels_;
    auto found = std::find(channels.begin(), channels.end(), channel);
    if (found != channels.end()) {
        if (channels.size() == 1) return;  // the chart always shows a channel
        channels.erase(found);
    } else {
        // A channel can join only if its record group matches the selected channel's group,
        // because all series share one list of records.
        if (ChannelCatalogue::groupOf(channel) != ChannelCatalogue::groupOf(selectedChannel_)) {
            setStatusText(
                QStringLiteral("%1 is kept in other records than %2: only channels of one "
                               "record list share the chart")
                    .arg(channelName(channel), channelName(selectedChannel_)));
            return;
        }
        if (channels.size() >= kMostSeries) {
            setStatusText(QStringLiteral("The chart shows at most %1 channels").arg(kMostSeries));
            return;
        }
        channels.push_back(channel);
    }
    // setChartChannels filters the list again, redraws the chart and remembers the channels.
    setChartChannels(channels);
}

void MainWindow::setChartChannels(const std::vector<int>& channels) {
    // Keeps channels in their given order, skipping any that are out of range, belong to another
    // group than the first one kept, repeat an earlier entry, or come after kMostSeries are kept.
    // For example, {3, 3, 7}, with 7 in another group, gives {3}.
    std::vector<int> kept;
    for (int channel : channels) {
        const bool fits = channel >= 0 && channel < kChannelCount &&
                          (kept.empty() || ChannelCatalogue::groupOf(channel) ==
                                               ChannelCatalogue::groupOf(kept.front())) &&
                          std::find(kept.begin(), kept.end(), channel) == kept.end();
        if (fits && kept.size() < kMostSeries) kept.push_back(channel);
    }
    // When nothing survives the filter, the chart and selection stay as they were.
    if (kept.empty()) return;
    if (kept.front() != selectedChannel_) {
        // The first channel is the selected one; its records are the same list.
        selectedChannel_ = kept.front();
        widgets_.channelOptions[static_cast<std::size_t>(selectedChannel_)]->setChecked(true);
    }
    // Resets every value box to white except those marked by limitColoured_.
    for (int c = 0; c < kChannelCount; ++c) {
        // A value out of its range keeps its colour, charted or not.
        if (limitColoured_[static_cast<std::size_t>(c)]) continue;
        QLineEdit* box = widgets_.valueBoxes[static_cast<std::size_t>(c)];
        if (backgroundOf(box) != kBoxWhite) setBackground(box, kBoxWhite);
    }
    // The list is stored before drawing. drawChart keeps it only because its front is
    // selectedChannel_; with any other front, drawChart would replace it with that one channel.
    chartChannels_ = kept;
    writeChartCaption();
    drawChart(selectedChannel_);
    rememberChartChannels();
}

void MainWindow::rememberChartChannels() {
    // With the selection the records came from, when they came from files.
    if (selection_.empty() || archiveShown_) return;
    QList<int> channels;
    // A single channel is stored as an empty list, so reopening a recent selection restores only
    // charts of several channels.
    if (chartChannels_.size() > 1)
        channels = QList<int>(chartChannels_.begin(), chartChannels_.end());
    recent_.setChannels(0, channels);
}

// Returning true consumes the event, so the radio button never sees a Ctrl+left-click or
// Ctrl+Space and is never checked by one.
bool MainWindow::chartKey(int channel, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton ||
                !mouse->modifiers().testFlag(Qt::ControlModifier)) {
                return false;
            }
            // The option is not checked: the selected channel stays as it is.
            const QWidget* option = widgets_.channelOptions[static_cast<std::size_t>(channel)];
            // Press and double-click are swallowed without acting. The toggle happens on release,
            // and only if the pointer is still over the option, so dragging off cancels it.
            if (event->type() == QEvent::MouseButtonRelease &&
                option->rect().contains(mouse->position().toPoint())) {
                toggleChartChannel(channel);
            }
            return true;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Space || !key->modifiers().testFlag(Qt::ControlModifier))
                return false;
            toggleChartChannel(channel);
            return true;
        }
        default:
            return false;
    }
}

// Writes the shown series' values for the records inside the chart's current view, each row with
// its record number and timestamp.
void MainWindow::saveChartData(const QString& path) {
    const QtChannelChart& chart = *widgets_.chart;
    const ChartState& state = chart.state();
    const QtChannelChart::Span view = chart.view();
    const RecordGroup group = ChannelCatalogue::groupOf(selectedChannel_);
    ChartData table;
    std::vector<std::size_t> shown;
    for (std::size_t s = 0; s < state.seriesCount(); ++s) {
        if (!state.isShown(s)) continue;
        shown.push_back(s);
        QString heading = state.seriesName(s);
        if (!state.seriesUnit(s).isEmpty())
            heading += QStringLiteral(" (%1)").arg(state.seriesUnit(s));
        table.channels << heading;
    }
    table.values.resize(shown.size());
    // Rows run from 1 up to the smaller of the chart's row count and the store's record count for
    // the selected group.
    const std::size_t rows = std::min(state.rowCount(), store_->count(group));
    const bool timeAxis = state.axis == ChartAxis::Time;
    for (std::size_t row = 1; row <= rows; ++row) {
        // What is in view: records by number, or by time on the time axis.
        double x = static_cast<double>(row);
        if (timeAxis) {
            // On the time axis, a row with no time entry or a non-finite time is left out of the
            // file.
            x = row <= state.rows.times.size() ? state.rows.times[row - 1] : NAN;
            if (!std::isfinite(x)) continue;
        }
        // The view bounds are inclusive: on the record axis, a view from 10 to 20 writes records
        // 10 through 20.
        if (x < view.low || x > view.high) continue;
        table.records.push_back(row);
        const std::string& stamp = store_->timestampAt(group, row);
        table.times << QString::fromLatin1(stamp.data(), static_cast<qsizetype>(stamp.size()));
        for (std::size_t k = 0; k < shown.size(); ++k) {
            // Series values are indexed from 0, hence row - 1.
            table.values[k].push_back(state.seriesValues(shown[k])[row - 1]);
        }
    }
    setStatusText(writeChartData(table, path).status);
}

void MainWindow::connectChartChannels() {
    auto* saveData = new QAction(QStringLiteral("Save chart data as CSV\u2026"), this);
    widgets_.chart->addMenuAction(saveData);
    // When set, chartDataChooser_ supplies the path in place of the save dialog. An empty path
    // means no choice was made, and nothing is written.
    connect(saveData, &QAction::triggered, this, [this] {
        const QString path =
            chartDataChooser_
                ? chartDataChooser_()
                : QFileDialog::getSaveFileName(this, QStringLiteral("Save chart data as CSV"),
                                               QString(), QStringLiteral("CSV files (*.csv)"));
        if (!path.isEmpty()) saveChartData(path);
    });
}

}  // namespace tarvik
