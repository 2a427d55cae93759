#include "read_binding.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <utility>

#include "dump_view.h"
#include "time_text.h"

namespace tarvik {

WindowReadListener::WindowReadListener(Views views, std::function<void()> beforeYield,
                                       int yieldIntervalMs)
    : views_(views), beforeYield_(std::move(beforeYield)), yieldIntervalMs_(yieldIntervalMs) {
    sinceYield_.start();
}

WindowReadListener::~WindowReadListener() {
    // A listener destroyed mid-read must not leave the pointer busy.
    while (busyDepth_ > 0) busyChanged(false);
}

void WindowReadListener::timestampShown(std::string_view text) {
    if (!station_.empty()) {
        if (const auto time = utcSecondsOfReadersTime(text);
            time && (sightings_.empty() || sightings_.back().time != *time ||
                     sightings_.back().station != station_)) {
            sightings_.push_back({*time, station_});
        }
    }
    pendingTimestamp_ = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    timestampPending_ = true;
}

void WindowReadListener::dumpLineAppended(std::string_view frameText) {
    if (views_.dump != nullptr) views_.dump->appendLine(frameText);
    // A log reader offers a yield only after a beacon; a log of millions of
    // other lines would otherwise hold the window still until its end. Every
    // record is complete at this point of a line.
    offerYield(kLinesPerClockCheck);
}

void WindowReadListener::beaconCountChanged(std::size_t count) {
    pendingCount_ = count;
    countPending_ = true;
}

void WindowReadListener::busyChanged(bool busy) {
    if (busy) {
        ++busyDepth_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        sinceYield_.restart();
        return;
    }
    if (busyDepth_ == 0) return;
    flush();
    --busyDepth_;
    QApplication::restoreOverrideCursor();
}

void WindowReadListener::yieldToEvents() { offerYield(kFramesPerClockCheck); }

void WindowReadListener::yieldWhenDue() {
    offersSinceClockCheck_ = 0;
    if (sinceYield_.elapsed() < yieldIntervalMs_) return;
    flush();
    if (beforeYield_) beforeYield_();
    ++eventLoopRuns_;
    QCoreApplication::processEvents();
    sinceYield_.restart();
}

void WindowReadListener::flush() {
    if (timestampPending_ && views_.frameTimeLabel != nullptr) {
        views_.frameTimeLabel->setText(pendingTimestamp_);
    }
    timestampPending_ = false;
    if (countPending_ && views_.frameCounter != nullptr) {
        views_.frameCounter->setText(QString::number(countBase_ + pendingCount_));
    }
    countPending_ = false;
}

}  // namespace tarvik
