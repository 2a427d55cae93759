/*
 * Adds files to an archive on a worker thread started by the constructor, and passes each outcome
 * back to the receiver's thread as queued calls. The destructor sets the stop flag and joins the
 * thread, so the loop finishes its current file and ends before the object is gone. run reads
 * stopRequested_ through `this`, which is why the join in the destructor must come before the
 * members go away.
 */
#include "archive_adding.h"

#include <QMetaObject>
#include <QObject>
#include <utility>

namespace tarvik {

ArchiveAdding::ArchiveAdding(QObject* receiver, std::filesystem::path archive,
                             std::vector<std::filesystem::path> files, std::string station,
                             Reports reports) {
    // The arguments are moved into the lambda, so the thread owns its own copies and does not
    // depend on the caller's values.
    thread_ = std::thread([this, receiver, archive = std::move(archive), files = std::move(files),
                           station = std::move(station), reports = std::move(reports)] {
        run(receiver, archive, files, station, reports);
    });
}

ArchiveAdding::~ArchiveAdding() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void ArchiveAdding::run(QObject* receiver, const std::filesystem::path& archivePath,
                        const std::vector<std::filesystem::path>& files, const std::string& station,
                        const Reports& reports) {
    // The finished function is copied into each queued call, so that call does not depend on
    // `reports` still existing when it runs.
    const auto finish = [receiver, &reports](const std::string& failure) {
        QMetaObject::invokeMethod(
            receiver,
            [finished = reports.finished, text = QString::fromStdString(failure)] {
                finished(text);
            },
            Qt::QueuedConnection);
    };
    // Opened here: it may wait for another program's add to end.
    FrameArchive archive;
    // A failure at either step ends the run with finished(error) and no fileAdded report.
    if (ArchiveResult opened = archive.open(archivePath, ArchiveAccess::ReadWrite); !opened) {
        finish(opened.error);
        return;
    }
    if (ArchiveResult possible = archive.canAdd(); !possible) {
        finish(possible.error);
        return;
    }
    int done = 0;
    for (const std::filesystem::path& file : files) {
        // The flag is checked only between files, so a file that has been started is always
        // completed.
        if (stopRequested_) break;
        FileAddResult result = addFileToArchive(archive, file, station);
        ++done;
        QMetaObject::invokeMethod(
            receiver,
            [fileAdded = reports.fileAdded, done, result = std::move(result)] {
                fileAdded(done, result);
            },
            Qt::QueuedConnection);
    }
    // An empty failure text marks a normal end, including the end after a stop.
    finish({});
}

}  // namespace tarvik
