// Binds the exports to the window: conf.ini at start-up, "Write CSV File",
// "Write TLM File" and the screenshot button "S".
#pragma once

#include <QString>

#include "settings.h"

namespace tarvik {

class Form1;

// Written to the status line when "Write CSV File" is chosen during a read,
// and during the writing of a CSV file.
QString csvWaitsForReadText();
QString csvWaitsForCsvText();

// Reads conf.ini from `places` (screenshot directory, visibility of "S") and
// connects the three commands; each reports in the status line.
void bindExports(Form1& window, const SettingsPlaces& places);

}  // namespace tarvik
