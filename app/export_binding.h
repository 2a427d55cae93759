// Binds the exports to the window: conf.ini at start-up, "Write CSV File",
// "Write TLM File", their "… As…" forms and the screenshot button "S".
#pragma once

#include <QString>
#include <functional>

#include "record_gate.h"
#include "settings.h"

namespace tarvik {

class MainWindow;

// Asks where "Write CSV File As…" or "Write TLM File As…" writes: the
// dialog's title, the path it suggests and its name filter; empty when the
// user chose nothing.
using SavePathPrompt =
    std::function<QString(const QString& title, const QString& suggested, const QString& filter)>;

// Reads conf.ini from `places` (screenshot directory, visibility of "S") and
// connects the commands; each reports in the status line. Without a
// `savePath` the "As…" commands ask with a file dialog.
void bindExports(MainWindow& window, const SettingsPlaces& places, SavePathPrompt savePath = {});

}  // namespace tarvik
