// The settings file conf.ini, read once at start-up from the user's config
// folder and from beside the executable: it can move the screenshot directory
// and show or hide the screenshot button.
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

// Where conf.ini is looked for and where screenshots go by default.
struct SettingsPlaces {
    QString programDirectory{};  // the executable's folder
    // An installed program's folder is read-only; its screenshots then go to
    // the user's Pictures folder.
    bool programDirectoryWritable = true;
    QString userConfigDirectory{};  // empty: none
    QString picturesDirectory{};    // empty: none
};

// The places for a program in `programDirectory`: the user's config folder
// for this program and Pictures folder as the platform names them.
SettingsPlaces settingsPlacesFor(const QString& programDirectory);

// The folder screenshots go to without IMAGE_PATH: the program's folder, or
// the Pictures folder when the program's folder is not writable.
QString defaultScreenshotDirectory(const SettingsPlaces& places);

// The defaults, then the user's conf.ini, then the one beside the executable,
// each applied when it can be read: a conf.ini kept beside the program counts
// as it always has, and the user's own serves installed programs. Reports nothing.
Settings readSettings(const SettingsPlaces& places);

}  // namespace tarvik
