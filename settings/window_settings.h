// Group "window" of the program's settings file: how the user left the main
// window's chart, restored at the next start.
#pragma once

class QSettings;

namespace tarvik {

struct WindowSettings {
    // The chart along UTC time ("utcAxis" true/false, else off).
    bool utcAxis = false;
    // Pixels the channel pages take from the chart ("pagesShare" 0..4000, else 0).
    int pagesShare = 0;

    static WindowSettings load(const QSettings& settings);
    void save(QSettings& settings) const;

    bool operator==(const WindowSettings&) const = default;
};

}  // namespace tarvik
