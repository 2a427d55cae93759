// The two open commands and the reading of their selection.
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <filesystem>

#include "dump_view.h"
#include "frame_texts.h"
#include "input_format.h"
#include "main_window.h"
#include "read_binding.h"
#include "selection_order.h"

namespace tarvik {
namespace {

constexpr int kChannelAfterFile = 5;

}  // namespace

void MainWindow::setOpenDialog(std::unique_ptr<OpenDialog> dialog) {
    if (dialog) dialog_ = std::move(dialog);
}

void MainWindow::openKissFiles() { runOpenCommand(ReaderKind::Kiss); }

void MainWindow::openServerLogs() { runOpenCommand(ReaderKind::ServerLog); }

void MainWindow::openAnyFiles() { runOpenCommand(ReaderKind::Auto); }

QStringList MainWindow::selectionList() const {
    QStringList paths;
    for (const SelectionEntry& entry : selection_) paths.append(entry.path);
    return paths;
}

void MainWindow::prepareForReading() {
    chartColumns_.forget();
    archiveShown_.reset();
    stationSightings_.clear();
    writeChannelCaptions();
    for (int c = 0; c < kChannelCount; ++c)
        widgets_.valueBoxes[static_cast<std::size_t>(c)]->clear();
    // The dump keeps showing the old records until the end of the first file,
    // and builds its lines from them as it draws: while it does, the lists are
    // emptied by starting afresh and leaving the old records to the dump.
    if (widgets_.dump->lines().showsRecordsOf(store_.get())) {
        auto fresh = std::make_shared<RecordStore>();
        fresh->setCurrentTimestamp(store_->currentTimestamp());
        fresh->setBulletins(store_->bulletins());
        store_ = std::move(fresh);
    } else {
        store_->clear();
    }
}

bool MainWindow::mayRun(RecordGate::Command command) {
    const std::optional<QString> refused = gate_.ask(command);
    if (!refused) return true;
    if (!refused->isEmpty()) setStatusText(*refused);
    return false;
}

void MainWindow::runOpenCommand(ReaderKind kind) {
    if (!mayRun(RecordGate::Command::Open)) return;
    // The boxes are emptied while the dialog is up; the records stay until
    // files are chosen. A dialog that chooses nothing leaves the window as it
    // was: its boxes get their texts back and nothing is read again.
    BoxTexts shown;
    for (int c = 0; c < kChannelCount; ++c) {
        shown[static_cast<std::size_t>(c)] =
            widgets_.valueBoxes[static_cast<std::size_t>(c)]->text();
        widgets_.valueBoxes[static_cast<std::size_t>(c)]->clear();
    }
    const OpenDialogAnswer answer = dialog_->choose(this, kind);
    if (answer.outcome != OpenDialogAnswer::Outcome::Chosen || answer.paths.isEmpty()) {
        for (int c = 0; c < kChannelCount; ++c) {
            widgets_.valueBoxes[static_cast<std::size_t>(c)]->setText(
                shown[static_cast<std::size_t>(c)]);
        }
        return;
    }
    // Any number of names is taken: the selection is a list, not a buffer.
    selection_.clear();
    for (const QString& path : sortedSelection(answer.paths)) selection_.push_back({path, kind});
    rememberSelection();
    prepareForReading();
    readSelection();
}

void MainWindow::openFiles(const QStringList& paths) {
    if (!mayRun(RecordGate::Command::Open)) return;
    prepareForReading();
    selection_.clear();
    // A ".log" is a server log; anything else is told by its content, so a
    // frame file (or a capture with any name) reads as what it is.
    for (const QString& path : sortedSelection(paths)) {
        const bool log = path.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive);
        selection_.push_back({path, log ? ReaderKind::ServerLog : ReaderKind::Auto});
    }
    rememberSelection();
    readSelection();
}

void MainWindow::readSelection() {
    const std::vector<SelectionEntry> files = selection_;
    const RecordGate::Hold reading = gate_.hold(RecordGate::Activity::Reading);
    stopRequested_ = false;
    WindowReadListener listener(
        {widgets_.frameTimeLabel, widgets_.dump, widgets_.frameCounter},
        [this] { showBulletinsFromStore(); }, yieldIntervalMs_);
    // The status line names each file as it is started, and after it what
    // was read from every file so far: a path alone would look as if it had
    // been read, whatever the reader found.
    QStringList reports;
    for (const SelectionEntry& file : files) {
        if (stopRequested_) break;
        inputPath_ = file.path;
        setStatusText(file.path);
        const std::filesystem::path path = toFilesystemPath(file.path);
        const InputFormat format = inputFormatOf(file.reader, path);
        // Say which reader the content called for: a wrong guess shows at once.
        QString taken;
        if (file.reader == ReaderKind::Auto) {
            taken = format == InputFormat::ServerLog ? QStringLiteral(" (server log)")
                    : format == InputFormat::Frames  ? QStringLiteral(" (frame file)")
                                                     : QStringLiteral(" (KISS capture)");
        }
        if (format == InputFormat::Kiss) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        reports << readIntoWindow(listener, file.path,
                                  [&](RecordStore& incoming, ReadListener& heard) {
                                      return readInputFile(format, path, incoming, heard);
                                  }) +
                       taken;
        setStatusText(reports.join(QStringLiteral("; ")));
    }
}

QString MainWindow::readIntoWindow(
    WindowReadListener& listener, const QString& shown,
    const std::function<ReadResult(RecordStore&, ReadListener&)>& read) {
    // The read goes into a store of its own, and the window's records take it
    // over only when the read has ended: nothing that runs while the read
    // yields meets a store that is half a file.
    RecordStore incoming;
    incoming_ = &incoming;
    listener.setCountBase(store_->count(RecordGroup::Beacon));
    const ReadResult result = read(incoming, listener);
    // The refresh below takes a while on a large store: the events that
    // came in since the read's last yield go first.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const FileCounts counts = countsOf(incoming);
    incoming_ = nullptr;
    store_->appendStore(incoming);
    stationSightings_.insert(stationSightings_.end(), listener.stationSightings().begin(),
                             listener.stationSightings().end());
    refreshAfterFile();
    return fileReport(shown, result, counts);
}

FileCounts countsOf(const RecordStore& store) {
    return {store.count(RecordGroup::Beacon), store.count(RecordGroup::Mem),
            store.count(RecordGroup::Adcs), store.bulletinCount()};
}

QString fileReport(const QString& path, const ReadResult& result, const FileCounts& read) {
    const QString shown = QDir::toNativeSeparators(path);
    if (!result.opened) {
        return QStringLiteral("cannot open %1 (%2)")
            .arg(shown, QString::fromLocal8Bit(result.reason.data(),
                                               static_cast<qsizetype>(result.reason.size())));
    }
    // A damaged file says so, and does not pass for a short one.
    const std::string dropped = droppedText(result.dropped);
    const QString damage =
        dropped.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(dropped));
    if (read.beacon + read.mem + read.adcs + read.bulletins == 0) {
        return QLatin1StringView(kNoFrameText.data(), static_cast<qsizetype>(kNoFrameText.size())) +
               shown + damage;
    }
    return QStringLiteral("%1: %2 beacon, %3 MEM, %4 ADCS records, %5 %6")
               .arg(shown)
               .arg(read.beacon)
               .arg(read.mem)
               .arg(read.adcs)
               .arg(read.bulletins)
               .arg(read.bulletins == 1 ? QStringLiteral("bulletin")
                                        : QStringLiteral("bulletins")) +
           damage;
}

void MainWindow::refreshAfterFile() {
    showBulletinsFromStore();
    const std::size_t beacons = store_->count(RecordGroup::Beacon);
    setCounterText(widgets_.navigator->value(), beacons);
    widgets_.navigator->setMaximum(
        static_cast<int>(std::clamp<std::size_t>(beacons, 1, static_cast<std::size_t>(INT_MAX))));
    // As a click on the option would, except that the dump is not built:
    // showPosition below empties it again straight away.
    // Channels chosen together stay chosen for the next records; one channel
    // alone gives way to the channel every file starts with.
    const std::vector<int> chosen = chartChannels();
    const int first = chosen.size() > 1 ? chosen.front() : kChannelAfterFile;
    showChannel(first, false);
    widgets_.channelOptions[static_cast<std::size_t>(first)]->setChecked(true);
    if (chosen.size() > 1) setChartChannels(chosen);
    showPosition();
}

}  // namespace tarvik
