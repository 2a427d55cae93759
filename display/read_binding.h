// Binds the readers' progress to the window: the timestamp label, the dump,
// the running beacon count, the busy pointer and the event-loop yields.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "passes.h"
#include "read_listener.h"

class QLabel;
class QLineEdit;

namespace tarvik {

class DumpView;

class WindowReadListener : public ReadListener {
  public:
    struct Views {
        QLabel* frameTimeLabel = nullptr;
        DumpView* dump = nullptr;
        QLineEdit* frameCounter = nullptr;
    };
    // The readers offer a yield after every frame (and this listener after
    // every dump line of a log); letting the event loop run that often costs
    // more than the decoding, so it runs at most once per `yieldInterval`
    // milliseconds. `beforeYield` runs just before each one.
    explicit WindowReadListener(Views views, std::function<void()> beforeYield = {},
                                int yieldIntervalMs = kDefaultYieldIntervalMs);
    ~WindowReadListener() override;

    static constexpr int kDefaultYieldIntervalMs = 15;

    void timestampShown(std::string_view text) override;
    // The readers name a timestamp frame's station just before its time.
    void stationNamed(std::string_view station) override { station_.assign(station); }
    void dumpLineAppended(std::string_view frameText) override;
    void beaconCountChanged(std::size_t count) override;
    void busyChanged(bool busy) override;
    void yieldToEvents() override;

    // Writes what is waiting to the views (the readers report faster than a
    // screen can show it). Dump lines go to the dump at once: it takes them
    // cheaply and keeps no more than its limits.
    void flush();
    // The records held before the file being read: the counter shows them
    // and the file's beacons together.
    void setCountBase(std::size_t count) { countBase_ = count; }
    int eventLoopRuns() const { return eventLoopRuns_; }
    // Which station the timestamp frames named, and when: for the passes.
    const std::vector<StationSighting>& stationSightings() const { return sightings_; }

  private:
    void offerYield(unsigned offersPerClockCheck) {
        // Reading the clock costs about as much as decoding a small frame; a
        // handful of frames (or a few dozen log lines) between looks at it is
        // far below the interval.
        if (++offersSinceClockCheck_ < offersPerClockCheck && yieldIntervalMs_ > 0) return;
        yieldWhenDue();
    }
    void yieldWhenDue();

    Views views_;
    std::function<void()> beforeYield_;
    int yieldIntervalMs_;
    QElapsedTimer sinceYield_;
    QString pendingTimestamp_;
    bool timestampPending_ = false;
    std::size_t pendingCount_ = 0;
    std::size_t countBase_ = 0;
    bool countPending_ = false;
    static constexpr unsigned kFramesPerClockCheck = 16;
    static constexpr unsigned kLinesPerClockCheck = 64;
    unsigned offersSinceClockCheck_ = 0;
    int busyDepth_ = 0;
    int eventLoopRuns_ = 0;
    std::string station_;
    std::vector<StationSighting> sightings_;
};

}  // namespace tarvik
