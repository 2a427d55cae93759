// Starts the program: one main window; files named on the command line are
// read as one selection once the window is up.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "export_binding.h"
#include "feed_binding.h"
#include "huge_page_start.h"
#include "main_window.h"
#include "point_queue.h"
#include "program_settings.h"
#include "receive_binding.h"
#include "selection_order.h"
#include "sids_queue.h"

namespace {

// Not for users: starts the window, reads the files named, writes the status
// line to standard output and ends. Lets an installation be checked without
// anyone closing the window.
constexpr QLatin1StringView kQuitAfterStart("--quit-after-start");

}  // namespace

int main(int argc, char* argv[]) {
    tarvik::startWithHugePages(argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik2"));

    QStringList paths = QApplication::arguments().mid(1);
    const bool quitAfterStart = !paths.isEmpty() && paths.front() == kQuitAfterStart;
    if (quitAfterStart) paths.removeFirst();

    tarvik::MainWindow window;
    // conf.ini lies in the user's config folder or beside the executable; the
    // recent files are kept in the user's config folder.
    const tarvik::SettingsPlaces places =
        tarvik::settingsPlacesFor(QCoreApplication::applicationDirPath());
    tarvik::bindExports(window, places);
    if (!places.userConfigDirectory.isEmpty()) {
        window.setRecentFilesFile(
            QDir(places.userConfigDirectory).filePath(QStringLiteral("recent.ini")));
        // The satellite's limits are its operators' to set: none is shipped.
        window.setLimitsFile(
            QDir(places.userConfigDirectory).filePath(QStringLiteral("limits.ini")));
    }
    // Reception settings and the submission queue are the user's, kept between runs.
    auto* receive = new tarvik::ReceiveBinding(
        window,
        std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                    QStringLiteral("tarvik2"), QStringLiteral("tarvik2")),
        tarvik::windowPrompts(&window), tarvik::SidsQueue::defaultFolder());
    // The dashboard feed of live records, off until switched on.
    new tarvik::FeedBinding(
        window, *receive,
        std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                    QStringLiteral("tarvik2"), QStringLiteral("tarvik2")),
        tarvik::dashboardFeedDialog(&window), tarvik::PointQueue::defaultFolder());
    // The archive's place and the station of frames whose recording names
    // none, read at each archive command: a change in the settings counts at once.
    const auto userSettings = [] {
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("tarvik2"), QStringLiteral("tarvik2"));
    };
    window.setArchiveSettings(
        [userSettings] { return tarvik::ArchiveSettings::load(*userSettings()).pathInUse(); },
        [userSettings] {
            return tarvik::ReceptionSettings::load(*userSettings()).station.value_or(QString());
        });
    // The chart's time axis and the pages' share of the height, as last left.
    window.setWindowSettings(userSettings);
    // Records more than this many minutes apart start a new pass.
    window.setPassGapMinutes(
        userSettings()
            ->value(QStringLiteral("analysis/pass_gap_minutes"), tarvik::kDefaultPassGapMinutes)
            .toInt());
    window.show();

    // Full paths, sorted as the open commands sort them (and as the command-line tool does).
    paths = tarvik::fullPaths(paths);
    QTimer::singleShot(0, &window, [&window, paths, quitAfterStart] {
        if (!paths.isEmpty()) window.openFiles(paths);
        if (quitAfterStart) {
            std::printf("%s\n", qPrintable(window.statusText()));
            QCoreApplication::quit();
        }
    });
    return QApplication::exec();
}
