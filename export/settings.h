// The settings file conf.ini beside the executable, read once at start-up:
// it can move the screenshot directory and show or hide the screenshot button.
#pragma once

#include <QString>
#include <QStringView>

namespace tarvik {

struct Settings {
    // Put in front of the screenshot's file name as it stands; it ends in a
    // separator unless it is empty (a bare file name in the working directory).
    QString screenshotDirectory;
    // Whether the button "S" is shown.
    bool screenshotButtonVisible = true;

    // The settings without conf.ini: screenshots go to `programDirectory`, "S" is shown.
    static Settings defaults(const QString& programDirectory);

    // One line of conf.ini. Skipped when empty or when its very first character
    // is "#". Otherwise the key is the text before the first "=", the value the
    // text after it, both with leading and trailing spaces (only spaces)
    // removed; a line without "=" is ignored. Keys and the value YES match in
    // any letter case; the directory keeps the case it was written in.
    //   IMAGE_PATH=<dir>   the screenshot directory, a separator added when missing
    //   SCREENSHOT=YES     shows "S"; any other value, the empty one too, hides it
    // Other keys are ignored.
    void applyLine(QStringView line);
    // Every line in turn, so a repeated key takes its last value. CR LF, LF and
    // CR all end a line.
    void applyText(QStringView text);
};

// defaults(programDirectory) with programDirectory/conf.ini applied, when that
// file can be read; otherwise the defaults. Reports nothing.
Settings readSettings(const QString& programDirectory);

}  // namespace tarvik
