// "Save as KISS capture…" and "Submit these frames…": the frames of the
// window's records read again from their files, the archive or the
// recording. The reading, the file written and the queue's entries are the
// work of a thread of their own: the window goes on while a long capture or
// archive range is read, and says when the command is done.
#include <QDir>

#include "archive_reading.h"
#include "export_file.h"
#include "frame_writers.h"
#include "input_format.h"
#include "kiss_reader.h"
#include "main_window.h"
#include "receive_binding.h"
#include "selection_order.h"
#include "sids_queue.h"
#include "sids_uploader.h"

namespace tarvik {
namespace {

// What a replay of files tells: every frame of the satellite, and whether
// the file being read gave it its time.
class ReplayListener : public ReadListener {
  public:
    using Sink = ReceiveBinding::FrameSink;
    ReplayListener(const Sink& sink, bool timesAreReceptionTimes)
        : sink_(sink), receptionTimes_(timesAreReceptionTimes) {}
    void timestampShown(std::string_view) override { timed_ = true; }
    void satelliteFrame(std::span<const std::uint8_t> frame, std::string_view timestamp,
                        bool kept) override {
        sink_(frame, timestamp, kept, receptionTimes_ && timed_);
    }
    bool watchesFrames() const override { return true; }

  private:
    const Sink& sink_;
    bool receptionTimes_;
    bool timed_ = false;
};

}  // namespace

ReceiveBinding::ReplaySource ReceiveBinding::replaySource() const {
    return {window_.selection(), window_.archiveShown(), recordingPath_};
}

void ReceiveBinding::replayFrames(const ReplaySource& source, const FrameSink& sink) {
    RecordStore scratch;
    if (!source.selection.empty()) {
        for (const MainWindow::SelectionEntry& entry : source.selection) {
            const std::filesystem::path path = toFilesystemPath(entry.path);
            const InputFormat format = inputFormatOf(entry.reader, path);
            // A server's log holds the server's times, not this station's.
            ReplayListener listener(sink, format != InputFormat::ServerLog);
            readInputFile(format, path, scratch, listener);
        }
    } else if (source.archive) {
        // The archive's frames again, as they were read into the window.
        FrameArchive archive;
        if (archive.open(source.archive->path, ArchiveAccess::Read)) {
            ReplayListener listener(sink, true);
            readArchive(archive, source.archive->range, scratch, listener);
        }
    } else if (!source.recording.isEmpty()) {
        ReplayListener listener(sink, true);
        readKissFile(toFilesystemPath(source.recording), scratch, listener);
    }
}

bool ReceiveBinding::runApart(std::function<void()> work, std::function<void()> done) {
    if (job_.joinable()) {
        window_.setStatusText(
            QStringLiteral("The frames are being read again for the last command; wait until it is done."));
        return false;
    }
    job_ = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
        work();
        // Back on the window's thread; a binding gone meanwhile drops the call.
        QMetaObject::invokeMethod(
            this,
            [this, done = std::move(done)] {
                // Joined first: what the work wrote is then seen here.
                job_.join();
                done();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ReceiveBinding::saveKissCapture() {
    if (!window_.mayRun(RecordGate::Command::SaveCapture)) return;
    if (receiving()) {
        window_.setStatusText(QStringLiteral("Reception is running: its recording is %1")
                                  .arg(QDir::toNativeSeparators(recordingPath_)));
        return;
    }
    if (window_.selection().empty() && !window_.archiveShown() && recordingPath_.isEmpty()) {
        window_.setStatusText(noInputFileText());
        return;
    }
    const QString path = prompts_.kissCapturePath ? prompts_.kissCapturePath() : QString();
    if (path.isEmpty()) return;
    auto result = std::make_shared<QString>();
    const bool started = runApart(
        [source = replaySource(), path, result] {
            std::string capture;
            KissCaptureEncoder encoder;
            replayFrames(source, [&](std::span<const std::uint8_t> frame,
                                     std::string_view timestamp, bool kept,
                                     bool) { if (kept) encoder.add(capture, frame, timestamp); });
            const QString failure = saveFileSafely(path, [&](QIODevice& file) {
                const auto size = static_cast<qint64>(capture.size());
                return file.write(capture.data(), size) == size ? QString() : file.errorString();
            });
            *result = failure.isEmpty() ? writtenText(path) : exportFailedText(path, failure);
        },
        [this, result] { window_.setStatusText(*result); });
    if (started) {
        window_.setStatusText(
            QStringLiteral("Writing %1\u2026").arg(QDir::toNativeSeparators(path)));
    }
}

void ReceiveBinding::submitFrames() {
    if (!window_.mayRun(RecordGate::Command::Submit)) return;
    const SidsStation s = station();
    if (!s.ready()) {
        window_.setStatusText(
            QStringLiteral("Submission is off: switch it on and set the server, NORAD number and "
                           "callsign under Receive, Submission settings."));
        return;
    }
    struct Replayed {
        std::vector<std::pair<std::string, QString>> frames;
        int untimed = 0;
    };
    auto replayed = std::make_shared<Replayed>();
    const bool started = runApart(
        [source = replaySource(), replayed] {
            replayFrames(source, [&](std::span<const std::uint8_t> frame,
                                     std::string_view timestamp, bool, bool timed) {
                const auto time = timed ? sidsTimestamp(timestamp) : std::nullopt;
                if (!time) {
                    ++replayed->untimed;
                    return;
                }
                replayed->frames.emplace_back(std::string(frame.begin(), frame.end()), *time);
            });
        },
        [this, s, replayed] { queueReplayed(s, std::move(replayed->frames), replayed->untimed); });
    if (started) window_.setStatusText(QStringLiteral("Reading the frames to submit\u2026"));
}

void ReceiveBinding::queueReplayed(const SidsStation& s,
                                   std::vector<std::pair<std::string, QString>> frames,
                                   int untimed) {
    if (frames.empty()) {
        window_.setStatusText(
            QStringLiteral("No frame with a reception time to submit (%1 without).").arg(untimed));
        return;
    }
    if (prompts_.confirmSubmit && !prompts_.confirmSubmit(static_cast<int>(frames.size()))) {
        window_.setStatusText(QString());
        return;
    }
    struct Counts {
        int queued = 0;
        int known = 0;
        int failed = 0;
        QString error;
    };
    auto counts = std::make_shared<Counts>();
    runApart(
        [folder = queue_->folder(), s, frames = std::move(frames), counts] {
            // A queue object of this thread's own: entries are never replaced
            // by another's, so it shares the folder safely.
            SidsQueue queue(folder);
            for (const auto& [bytes, time] : frames) {
                const std::span<const std::uint8_t> frame(
                    reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
                QString error;
                switch (queue.enqueue(s.url, sidsForm(s, time, frame), &error)) {
                    case SidsQueue::Added::Queued: ++counts->queued; break;
                    case SidsQueue::Added::Known: ++counts->known; break;
                    case SidsQueue::Added::Failed:
                        ++counts->failed;
                        counts->error = error;
                        break;
                }
            }
        },
        [this, counts, untimed] {
            uploader_->kick();
            // Submitting the same frames again sends none twice: say why fewer were queued.
            const QString already =
                counts->known > 0
                    ? QStringLiteral(", %1 already queued or submitted").arg(counts->known)
                    : QString();
            QString text =
                QStringLiteral("%1 frames queued for submission%2, %3 without a reception time left out")
                    .arg(counts->queued)
                    .arg(already)
                    .arg(untimed);
            // A queue that could not take them all says so, with its cause.
            if (counts->failed > 0) {
                text += QStringLiteral("; %1 could not be queued (cannot write the queue folder %2: %3)")
                            .arg(counts->failed)
                            .arg(QDir::toNativeSeparators(queue_->folder()), counts->error);
            }
            window_.setStatusText(text);
            showState();
        });
}

}  // namespace tarvik
