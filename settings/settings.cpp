#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarvik {
namespace {

// Only spaces: a tab or other blank is part of the text.
QStringView trimSpaces(QStringView text) {
    while (text.startsWith(u' ')) text = text.mid(1);
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

bool endsWithSeparator(QStringView dir) {
#ifdef Q_OS_WIN
    if (dir.endsWith(u'\\')) return true;
#endif
    return dir.endsWith(u'/');
}

// The screenshot's file name is appended to the directory as it stands.
QString asDirectory(QStringView dir) {
    QString result = dir.toString();
    if (!result.isEmpty() && !endsWithSeparator(result)) result += QDir::separator();
    return result;
}

}  // namespace

Settings Settings::defaults(const QString& programDirectory) {
    return {asDirectory(QDir::toNativeSeparators(programDirectory)), true};
}

void Settings::applyLine(QStringView line) {
    if (line.isEmpty() || line.front() == u'#') return;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return;
    const QString key = trimSpaces(line.left(eq)).toString().toUpper();
    const QStringView value = trimSpaces(line.mid(eq + 1));
    if (key == u"IMAGE_PATH") {
        screenshotDirectory = asDirectory(value);
    } else if (key == u"SCREENSHOT") {
        screenshotButtonVisible = value.compare(u"YES", Qt::CaseInsensitive) == 0;
    }
}

void Settings::applyText(QStringView text) {
    // Splitting at every CR and at every LF turns CR LF into a line and an
    // empty one, and empty lines are skipped anyway.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
            applyLine(text.mid(start, i - start));
            start = i + 1;
        }
    }
}

SettingsPlaces settingsPlacesFor(const QString& programDirectory) {
    SettingsPlaces places;
    places.programDirectory = programDirectory;
    places.programDirectoryWritable = QFileInfo(programDirectory).isWritable();
    places.userConfigDirectory =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    places.picturesDirectory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return places;
}

QString defaultScreenshotDirectory(const SettingsPlaces& places) {
    if (places.programDirectoryWritable || places.picturesDirectory.isEmpty()) {
        return places.programDirectory;
    }
    return places.picturesDirectory;
}

Settings readSettings(const SettingsPlaces& places) {
    Settings settings = Settings::defaults(defaultScreenshotDirectory(places));
    for (const QString& folder : {places.userConfigDirectory, places.programDirectory}) {
        if (folder.isEmpty()) continue;
        QFile file(QDir(folder).filePath(QStringLiteral("conf.ini")));
        if (!file.open(QIODevice::ReadOnly)) continue;
        // 8-bit text in the system's code page; the directory in it is a file
        // name, so the local 8-bit encoding, that of file names, reads it right.
        settings.applyText(QString::fromLocal8Bit(file.readAll()));
    }
    return settings;
}

}  // namespace tarvik
