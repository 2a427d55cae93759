// Binds the exports to the window: conf.ini at start-up, "Write CSV File",
// "Write TLM File" and the screenshot button "S".
#pragma once

#include <QString>

namespace tarvik {

class Form1;

// Reads conf.ini from `programDirectory` (screenshot directory, visibility of
// "S") and connects the three commands; each reports in the status line.
void bindExports(Form1& window, const QString& programDirectory);

}  // namespace tarvik
