// Any text as conf.ini, as the program's settings file and as recent.ini,
// each read as the program reads it. Nothing crashes; what was loaded, saved
// and loaded again is what was loaded: a damaged or hand-edited file settles
// on values the program itself would write.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "audio_source_settings.h"
#include "feed_settings.h"
#include "program_settings.h"
#include "recent_selections.h"
#include "settings.h"

namespace {

const QString& folder() {
    static const QString dir = [] {
        const QString d =
            QDir::temp().filePath(QStringLiteral("tarvik_fuzz_settings_%1").arg(getpid()));
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap();
}

// QSettings keeps what it read of a file and takes one of the same size and
// time for unchanged: every file read gets a name of its own.
QString freshPath() {
    static quint64 files = 0;
    return folder() + QStringLiteral("/settings-%1.ini").arg(++files);
}

template <class T>
void roundTrip(const QSettings& settings) {
    const T loaded = T::load(settings);
    const QString path = freshPath();
    {
        QSettings out(path, QSettings::IniFormat);
        loaded.save(out);
        out.sync();
        if (out.status() != QSettings::NoError) __builtin_trap();
    }
    {
        const QSettings in(path, QSettings::IniFormat);
        if (!(T::load(in) == loaded)) __builtin_trap();
    }
    QFile::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    writeFile(folder() + QStringLiteral("/conf.ini"), bytes);
    tarvik::SettingsPlaces places;
    places.programDirectory = folder();
    const tarvik::Settings conf = tarvik::readSettings(places);
    if (!conf.screenshotDirectory.isEmpty() &&
        !conf.screenshotDirectory.endsWith(QLatin1Char('/')) &&
        !conf.screenshotDirectory.endsWith(QDir::separator()))
        __builtin_trap();

    const QString path = freshPath();
    writeFile(path, bytes);
    {
        const QSettings settings(path, QSettings::IniFormat);
        roundTrip<tarvik::ReceptionSettings>(settings);
        roundTrip<tarvik::ArchiveSettings>(settings);
        roundTrip<tarvik::SubmissionSettings>(settings);
        roundTrip<tarvik::DashboardFeedSettings>(settings);
        roundTrip<tarvik::AudioSourceSettings>(settings);
        roundTrip<tarvik::RecentSelections>(settings);
        const tarvik::RecentSelections recent = tarvik::RecentSelections::load(settings);
        if (recent.selections.size() > tarvik::RecentSelections::kLimit) __builtin_trap();
    }
    QFile::remove(path);
    return 0;
}
