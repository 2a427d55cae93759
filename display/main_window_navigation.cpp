// Channel selection, frame navigation and the chart of the selected channel.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "channel_catalogue.h"
#include "chart_drawing.h"
#include "dump_view.h"
#include "focus_mark.h"
#include "main_window.h"
#include "qt_channel_chart.h"
#include "value_display.h"

namespace tarvik {
namespace {

// The navigator's range is 1..count; an empty list still leaves position 1.
int navigatorMaximum(std::size_t count) {
    return static_cast<int>(std::clamp<std::size_t>(count, 1, static_cast<std::size_t>(INT_MAX)));
}

void setBoxColour(QLineEdit* box, const QColor& colour) {
    if (backgroundOf(box) != colour) setBackground(box, colour);
}

}  // namespace

void MainWindow::selectChannel(int index) {
    showChannel(index, true);
    rememberChartChannels();
}

void MainWindow::showChannel(int index, bool fillDump) {
    if (index < 0 || index >= kChannelCount) return;
    selectedChannel_ = index;
    clearDump();

    const ChannelSpec& row = ChannelCatalogue::channel(index);
    chartChannels_ = {index};
    writeChartCaption();

    for (int c = 0; c < kChannelCount; ++c) {
        if (c == index) continue;
        setBoxColour(widgets_.valueBoxes[static_cast<std::size_t>(c)], kBoxWhite);
        uncheckOption(c);
    }

    const RecordGroup group = row.group;
    const std::size_t count = store_->count(group);
    // Either change of the navigator runs showPosition right here, before
    // the dump is filled, so the dump survives it.
    widgets_.navigator->setMaximum(navigatorMaximum(count));
    widgets_.navigator->setValue(1);
    setCounterText(widgets_.navigator->value(), count);
    if (fillDump) widgets_.dump->showRecords(store_, group);

    setBoxColour(widgets_.valueBoxes[static_cast<std::size_t>(index)], kBoxWhite);
    applyLimitColours();
    drawChart(index);
    refreshPasses();
}

void MainWindow::showPosition() {
    clearDump();
    const std::size_t count = store_->count(ChannelCatalogue::groupOf(selectedChannel_));
    widgets_.navigator->setMaximum(navigatorMaximum(count));
    const int position = widgets_.navigator->value();
    setCounterText(position, count);
    ShowFrame(*store_, static_cast<std::size_t>(position), widgets_);
    applyLimitColours();
    widgets_.chart->setMarkedRow(static_cast<std::size_t>(position));
}

void MainWindow::applyBarForm() { drawChart(selectedChannel_); }

void MainWindow::drawChart(int channel) {
    if (chartChannels_.empty() || chartChannels_.front() != channel) chartChannels_ = {channel};
    drawChannelsChart(*widgets_.chart, chartColumns_, *store_, chartChannels_,
                      widgets_.barFormBox->isChecked());
    chartColumns_.keep(chartChannels_);
    // A charted channel's box carries a stripe of its series' colour.
    for (int c = 0; c < kChannelCount; ++c) {
        const auto at = std::find(chartChannels_.begin(), chartChannels_.end(), c);
        widgets_.valueBoxes[static_cast<std::size_t>(c)]->setStripe(
            at == chartChannels_.end()
                ? QColor()
                : QtChannelChart::shownColour(static_cast<std::size_t>(at - chartChannels_.begin()),
                                              chartChannels_.size()));
    }
    // The readout names the station that heard a record.
    std::vector<StationHeard> heard;
    heard.reserve(stationSightings_.size());
    for (const StationSighting& seen : stationSightings_)
        heard.push_back({static_cast<double>(seen.time), QString::fromStdString(seen.station)});
    widgets_.chart->setStations(std::move(heard));
    applyChartBounds();
    widgets_.chart->setMarkedRow(static_cast<std::size_t>(widgets_.navigator->value()));
}

void MainWindow::setCounterText(int position, std::size_t count) {
    widgets_.frameCounter->setText(QStringLiteral("#") + QString::number(position) +
                                   QStringLiteral(" / ") + QString::number(count));
}

void MainWindow::clearDump() { widgets_.dump->clear(); }

void MainWindow::uncheckOption(int channel) {
    QRadioButton* option = widgets_.channelOptions[static_cast<std::size_t>(channel)];
    if (!option->isChecked()) return;
    // An exclusive group never lets its checked button go by itself.
    widgets_.options->setExclusive(false);
    option->setChecked(false);
    widgets_.options->setExclusive(true);
}

}  // namespace tarvik

namespace tarvik {

void MainWindow::setUpKeyboard() {
    // The options form one group across all pages; left to itself an arrow
    // key would walk into the pages behind and onto the rows kept out of sight.
    for (QRadioButton* option : widgets_.channelOptions) option->installEventFilter(this);
    // A horizontal scroll bar inverts its arrow keys; the navigator steps
    // forward with Right and Down, back with Left and Up.
    widgets_.navigator->installEventFilter(this);
    // Neither a scroll bar, the chart nor the dump shows that it has the focus by itself.
    new FocusMark(widgets_.navigator);
    new FocusMark(widgets_.chart);
    new FocusMark(widgets_.dump);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* touched = qobject_cast<QAbstractButton*>(watched);
    const int optionChannel = touched != nullptr ? widgets_.options->id(touched) : -1;
    if (optionChannel >= 0 && chartKey(optionChannel, event)) return true;
    if (optionChannel >= 0 && event->type() == QEvent::FocusIn) {
        enterOptions(optionChannel, static_cast<QFocusEvent*>(event)->reason());
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    if (watched == widgets_.navigator) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Right || key == Qt::Key_Down) {
            widgets_.navigator->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        }
        if (key == Qt::Key_Left || key == Qt::Key_Up) {
            widgets_.navigator->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    const int channel = optionChannel;
    if (channel < 0) return QMainWindow::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        leaveOptions(channel, key == Qt::Key_Tab);
        return true;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right) {
        return QMainWindow::eventFilter(watched, event);
    }
    // The arrows only move the focus: Space charts the channel there, and
    // Ctrl+Space adds it, so several channels can be charted by keyboard.
    const int target = optionTowards(channel, key);
    if (target >= 0) {
        widgets_.channelOptions[static_cast<std::size_t>(target)]->setFocus(
            Qt::OtherFocusReason);
    }
    return true;
}

void MainWindow::enterOptions(int channel, Qt::FocusReason reason) {
    // Tab into a page's options lands on the charted channel, as Tab into a
    // group of option buttons does, not on the page's first row.
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return;
    const QWidget* page = widgets_.channelOptions[static_cast<std::size_t>(channel)]->parentWidget();
    int entry = -1;
    for (int c : chartChannels_) {
        const QRadioButton* option = widgets_.channelOptions[static_cast<std::size_t>(c)];
        if (option->parentWidget() == page && !option->isHidden()) {
            entry = c;
            break;
        }
    }
    if (entry < 0 || entry == channel) return;
    QTimer::singleShot(0, widgets_.channelOptions[static_cast<std::size_t>(entry)],
                       [option = widgets_.channelOptions[static_cast<std::size_t>(entry)]] {
                           option->setFocus(Qt::OtherFocusReason);
                       });
}

void MainWindow::leaveOptions(int channel, bool forward) {
    // Tab leaves the page's options as a whole: the arrows move among them.
    QWidget* from = widgets_.channelOptions[static_cast<std::size_t>(channel)];
    QWidget* next = from;
    for (int step = 0; step < 4 * kChannelCount; ++step) {
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
        if (next == from) return;
        auto* button = qobject_cast<QAbstractButton*>(next);
        if (button != nullptr && widgets_.options->id(button) >= 0) continue;
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() &&
            next->window() == from->window()) {
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

int MainWindow::optionTowards(int channel, int key) const {
    const QRadioButton* from = widgets_.channelOptions[static_cast<std::size_t>(channel)];
    const QPoint origin = from->geometry().center();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    const int sign = key == Qt::Key_Down || key == Qt::Key_Right ? 1 : -1;
    int best = -1;
    std::pair<int, int> bestDistance{INT_MAX, INT_MAX};
    for (int c = 0; c < kChannelCount; ++c) {
        const QRadioButton* option = widgets_.channelOptions[static_cast<std::size_t>(c)];
        if (c == channel || option->parentWidget() != from->parentWidget() || option->isHidden()) {
            continue;
        }
        const QPoint d = option->geometry().center() - origin;
        const int along = sign * (vertical ? d.y() : d.x());
        const int across = std::abs(vertical ? d.x() : d.y());
        if (along <= 0) continue;
        // Up and Down stay in their column; Left and Right go to the next
        // column, to the row nearest in height.
        if (vertical && across > 0) continue;
        const std::pair<int, int> distance{along, across};
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    return best;
}

}  // namespace tarvik
