// The archive commands: "Add to archive…" on a thread of its own, and "Open
// from archive…", whose frames are read as a file's.
#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QProgressDialog>
#include <filesystem>
#include <thread>

#include "archive_reading.h"
#include "main_window.h"
#include "selection_order.h"

namespace tarvik {
namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Runs `work` on a thread of its own while the event loop runs here: the
// archive's look-ups over a large archive take longer than the window may
// stand still.
void runOffThread(const std::function<void()>& work) {
    QEventLoop loop;
    std::thread worker([&loop, &work] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

}  // namespace

void MainWindow::setArchiveSettings(std::function<QString()> path,
                                    std::function<QString()> station) {
    archivePath_ = std::move(path);
    archiveStation_ = std::move(station);
}

void MainWindow::setArchivePrompt(std::unique_ptr<ArchivePrompt> prompt) {
    if (prompt) archivePrompt_ = std::move(prompt);
}

namespace {

std::filesystem::path archivePathOf(const std::function<QString()>& setting) {
    const QString chosen = setting ? setting() : QString();
    return chosen.isEmpty() ? defaultArchivePath() : toFilesystemPath(chosen);
}

}  // namespace

void MainWindow::addToArchive() {
    if (adding_) {
        setStatusText(QStringLiteral(
            "Files are still being added to the archive; add the next when they are done."));
        return;
    }
    const OpenDialogAnswer answer = dialog_->chooseToAdd(this);
    if (answer.outcome != OpenDialogAnswer::Outcome::Chosen || answer.paths.isEmpty()) return;
    std::vector<std::filesystem::path> files;
    for (const QString& path : sortedSelection(answer.paths))
        files.push_back(toFilesystemPath(path));
    addedCounts_ = {};
    addFailures_.clear();
    addFiles_ = static_cast<int>(files.size());
    addProgress_ = makeArchiveProgress(this, addFiles_);
    addProgress_->setLabelText(
        QStringLiteral("Adding %1 files to the archive\u2026").arg(addFiles_));
    connect(addProgress_, &QProgressDialog::canceled, this, [this] {
        if (adding_) adding_->stop();
        if (addProgress_)
            addProgress_->setLabelText(QStringLiteral("Stopping after this file\u2026"));
    });
    setStatusText(QStringLiteral("Adding %1 files to the archive\u2026").arg(addFiles_));
    // Frames whose recording names no station are the receiving station's.
    const QString station = archiveStation_ ? archiveStation_() : QString();
    ArchiveAdding::Reports reports;
    reports.fileAdded = [this](int done, const FileAddResult& result) {
        fileAddedToArchive(done, result);
    };
    reports.finished = [this](const QString& failure) { archiveAddFinished(failure); };
    adding_ = std::make_unique<ArchiveAdding>(this, archivePathOf(archivePath_), std::move(files),
                                              station.toStdString(), std::move(reports));
}

void MainWindow::fileAddedToArchive(int done, const FileAddResult& result) {
    if (result) {
        addedCounts_.read += result.counts.read;
        addedCounts_.added += result.counts.added;
        addedCounts_.known += result.counts.known;
        addedCounts_.repeated += result.counts.repeated;
        addedCounts_.receptionsAdded += result.counts.receptionsAdded;
    } else {
        addFailures_ << fromUtf8(result.error);
    }
    if (addProgress_) {
        addProgress_->setValue(done);
        if (!addProgress_->wasCanceled()) {
            addProgress_->setLabelText(QStringLiteral("%1 of %2 files added to the archive\u2026")
                                           .arg(done)
                                           .arg(addFiles_));
        }
    }
    setStatusText(QString::fromStdString(addCountsText(addedCounts_)) +
                  QStringLiteral(" (%1 of %2 files)").arg(done).arg(addFiles_));
}

void MainWindow::archiveAddFinished(const QString& failure) {
    const int done = addProgress_ ? addProgress_->value() : addFiles_;
    adding_.reset();
    if (addProgress_) {
        addProgress_->close();
        addProgress_->deleteLater();
    }
    QString text;
    if (!failure.isEmpty()) {
        text = QStringLiteral("Nothing added: ") + failure;
    } else {
        text = QString::fromStdString(addCountsText(addedCounts_));
        if (done < addFiles_) {
            text += QStringLiteral("; stopped after %1 of %2 files").arg(done).arg(addFiles_);
        }
        // Each file that could not be added, with its reason (it names the file).
        for (const QString& failed : addFailures_) text += QStringLiteral("; not added: ") + failed;
    }
    setStatusText(text);
    emit archiveAddEnded();
}

void MainWindow::openFromArchive() {
    if (!mayRun(RecordGate::Command::Open)) return;
    FrameArchive archive;
    ArchiveResult listed;
    std::vector<ArchiveDay> days;
    {
        // No other command reads or replaces the records meanwhile.
        const RecordGate::Hold looking = gate_.hold(RecordGate::Activity::Reading);
        const std::filesystem::path path = archivePathOf(archivePath_);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        runOffThread([&] {
            listed = archive.open(path, ArchiveAccess::Read);
            if (listed) listed = archive.days(days);
        });
        QApplication::restoreOverrideCursor();
    }
    if (!listed) {
        setStatusText(fromUtf8(listed.error));
        return;
    }
    const std::optional<ArchiveChoice> choice = archivePrompt_->choose(this, days);
    // The dialog ran the event loop: another read may have started meanwhile.
    if (!choice || !mayRun(RecordGate::Command::Open)) return;
    std::optional<ArchiveRange> lastPass;
    if (choice->span == ArchiveChoice::Span::LastPass) {
        ArchiveResult found;
        {
            const RecordGate::Hold looking = gate_.hold(RecordGate::Activity::Reading);
            runOffThread([&] { found = archive.lastPass(kPassGapSeconds, lastPass); });
        }
        if (!found) {
            setStatusText(fromUtf8(found.error));
            return;
        }
    }
    const std::optional<ArchiveRange> range =
        archiveRangeFor(*choice, QDateTime::currentSecsSinceEpoch(), lastPass);
    if (!range) {
        setStatusText(choice->span == ArchiveChoice::Span::LastPass
                          ? QStringLiteral("The archive holds no frame with a time: no last pass.")
                          : QStringLiteral("The range ends before it starts; nothing was read."));
        return;
    }
    // The open ends of the range are named by the archive's first and last days.
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    if (!days.empty()) {
        first = days.front().day;
        last = days.back().day + 86399;
    }
    prepareForReading();
    selection_.clear();
    archiveShown_ = ArchiveShown{archive.path(), *range};
    // No input file: the exports ask where to write, as for live records.
    inputPath_.clear();
    readArchiveRange(archive, *range, archiveOpenedText(*range, first, last));
}

void MainWindow::readArchiveRange(FrameArchive& archive, const ArchiveRange& range,
                                  const QString& shown) {
    // As readSelection reads one file: the same gate, listener and hand-over.
    const RecordGate::Hold reading = gate_.hold(RecordGate::Activity::Reading);
    stopRequested_ = false;
    WindowReadListener listener(
        {widgets_.frameTimeLabel, widgets_.dump, widgets_.frameCounter},
        [this] { showBulletinsFromStore(); }, yieldIntervalMs_);
    setStatusText(shown);
    std::uint64_t repeated = 0;
    QString report =
        readIntoWindow(listener, shown, [&](RecordStore& incoming, ReadListener& heard) {
            return readArchive(archive, range, incoming, heard, nullptr, &repeated);
        });
    // Identical frames heard again (within five minutes) are one frame in
    // the archive: fewer records than the captures gave, and said why.
    if (repeated > 0) {
        report += repeated == 1 ? QStringLiteral("; 1 repeated frame kept once")
                                : QStringLiteral("; %1 repeated frames kept once").arg(repeated);
    }
    setStatusText(report);
}

}  // namespace tarvik
