// Live reception: records taken over from the stream's store as frames
// arrive, and the window brought up to date in batches; the records lent to a
// reader on another thread.
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "channel_catalogue.h"
#include "dump_view.h"
#include "main_window.h"

namespace tarvik {

void MainWindow::beginLive() {
    prepareForReading();
    selection_.clear();
    inputPath_.clear();
    refreshAfterFile();
}

bool MainWindow::takeLiveRecords(RecordStore& received) {
    // A reader on another thread has the records: they wait for its end.
    if (storeLent_) return false;
    store_->appendStore(received);
    return true;
}

std::shared_ptr<const RecordStore> MainWindow::lendStore() {
    storeLent_ = true;
    return store_;
}

void MainWindow::handBackStore() {
    storeLent_ = false;
    emit storeHandedBack();
}

void MainWindow::showNewFrames() {
    const RecordGroup group = ChannelCatalogue::groupOf(selectedChannel_);
    const std::size_t count = store_->count(group);
    QScrollBar* navigator = widgets_.navigator;
    const bool following = navigator->value() >= navigator->maximum();
    const bool dumpShown = widgets_.dump->lines().showsRecordsOf(store_.get());
    const int maximum =
        static_cast<int>(std::clamp<std::size_t>(count, 1, static_cast<std::size_t>(INT_MAX)));
    {
        // The range grows without moving the navigator; a move (below) shows the frame.
        const QSignalBlocker quiet(navigator);
        navigator->setMaximum(maximum);
    }
    if (following && navigator->value() != maximum) {
        navigator->setValue(maximum);  // runs showPosition: values, lamps, counter
    } else if (following) {
        showPosition();  // the first record filled an empty position 1
    } else {
        setCounterText(navigator->value(), count);
    }
    // Navigating empties the dump; while it lists the records, it keeps listing them all.
    if (dumpShown) widgets_.dump->showRecords(store_, group);
    showBulletinsFromStore();
    constexpr int kChartIntervalMs = 1000;
    if (!liveChart_) {
        liveChart_ = new QTimer(this);
        liveChart_->setSingleShot(true);
        connect(liveChart_, &QTimer::timeout, this, [this] {
            liveChartDrawn_.start();
            drawChart(selectedChannel_);
        });
    }
    if (!liveChartDrawn_.isValid() || liveChartDrawn_.elapsed() >= kChartIntervalMs) {
        liveChart_->stop();
        liveChartDrawn_.start();
        drawChart(selectedChannel_);
    } else if (!liveChart_->isActive()) {
        // The newest records reach the chart a little later, never not at all.
        liveChart_->start(static_cast<int>(kChartIntervalMs - liveChartDrawn_.elapsed()));
    }
}

}  // namespace tarvik
