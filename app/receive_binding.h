// Binds live reception and frame sharing to the window: the "Receive" menu
// (connect to a TNC, disconnect, recording folder, submission settings), the
// connection state beside the menus, "Save as KISS capture…" and "Submit
// these frames…".
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "audio_reception.h"
#include "main_window.h"
#include "kiss_source.h"
#include "record_gate.h"
#include "read_result.h"
#include "reception_pipeline.h"
#include "record_store.h"
#include "sids_frame.h"

class QLabel;
class QProgressBar;
class QSettings;
class QTimer;

namespace tarvik {

class RecordingFile;
class SidsQueue;
class SidsUploader;
class LiveArchiving;

// Where the binding asks the user; tests answer in their place.
struct ReceivePrompts {
    // The source to connect to and the station name, starting from the last used.
    std::function<std::optional<std::pair<KissSourceSettings, QString>>(const KissSourceSettings&,
                                                                        const QString&)>
        source;
    // The audio source (sound card, UDP audio, recording) and the station name.
    std::function<std::optional<std::pair<AudioSettings, QString>>(const AudioSettings&, const QString&)>
        audioSource;
    std::function<bool()> stopReceptionToOpen;
    std::function<QString(const QString& current)> recordingFolder;
    std::function<std::optional<SidsStation>(const SidsStation&)> submission;
    std::function<QString()> kissCapturePath;
    std::function<bool(int frames)> confirmSubmit;
};

// The dialogs and message boxes of the real window.
ReceivePrompts windowPrompts(QWidget* parent);

class ReceiveBinding : public QObject {
    Q_OBJECT
  public:
    // `settings` keeps the last source, the recording folder and the
    // submission settings; `queueFolder` holds frames waiting to be submitted.
    ReceiveBinding(MainWindow& window, std::unique_ptr<QSettings> settings, ReceivePrompts prompts,
                   const QString& queueFolder);
    ~ReceiveBinding() override;

    void connectSource();
    void connectTo(const KissSourceSettings& source, const QString& station);
    void disconnectSource();
    // Reception from audio through the soundmodem; a recording ends it when read.
    void listenToAudio();
    void listenTo(const AudioSettings& source, const QString& station);
    AudioReception* audio() const { return audio_.get(); }
    bool receiving() const { return pipeline_ != nullptr; }
    void chooseRecordingFolder();
    void editSubmission();
    void saveKissCapture();
    void submitFrames();

    QString recordingFolder() const;
    // The recording of the current (or last) reception.
    QString recordingPath() const { return recordingPath_; }
    SidsStation station() const { return station_; }
    QString stateText() const;
    const SidsUploader* uploader() const { return uploader_.get(); }
    KissSource* source() const { return source_.get(); }
    // A command's frames being read again or queued, apart from the window.
    bool busy() const { return job_.joinable(); }
    // How often the window was brought up to date while frames arrived.
    int refreshes() const { return refreshes_; }

    // The dashboard feed's outputs for a reception as it begins, and one more
    // part of the state beside the menus (full and short; empty texts: none).
    using FeedOutputs = std::function<std::vector<RecordOutput>(ReceptionPipeline&)>;
    using StatePart = std::function<std::pair<QString, QString>()>;
    void setFeedHooks(FeedOutputs outputs, StatePart state) {
        feedOutputs_ = std::move(outputs);
        feedState_ = std::move(state);
    }
    // Waits until the reception's outputs wrote what they were handed (before
    // one of them goes away); `tell`: their problems are shown now.
    void drainOutputs(bool tell = true) {
        if (pipeline_) pipeline_->drain(tell);
    }
    // What the reception's outputs could not keep, one line each.
    QStringList outputProblems() const;
    // The reception's own state, without the feed's part.
    QString receptionStateText() const;
    void showState();

    // (frame, timestamp, kept, timed): a satellite frame read again from the
    // window's files, whether it became a record or bulletin, and whether its
    // own file gave it a reception time.
    using FrameSink =
        std::function<void(std::span<const std::uint8_t>, std::string_view, bool, bool)>;

    // While frames come faster than one per batch time, the window is
    // refreshed at most once per batch time; a frame that comes alone is
    // shown at once (up to kQuickRefreshes in a row).
    static constexpr int kBatchMs = 20;
    static constexpr double kQuickRefreshes = 2;

  private:
    // The parts of the state, each in full and in short.
    QList<std::pair<QString, QString>> stateParts() const;
    // "recording to <path>", or why the recording failed.
    QString recordingText() const;
    // What every reception starts with: the pipeline, archive, recording and,
    // when `submitting`, submission.
    void beginReception(const QString& stationName, bool submitting);
    void framesArrived();
    void refreshNow();
    // The meter beside the state: the audio's level, too low or clipping.
    void showLevel(int level);
    // Tells in the status line what the archive reported, and lets an
    // archiving that has ended go.
    void showArchiveReports();
    // Refreshes allowed now: one more for every batch time since the last.
    double quickRefreshesNow() const;
    // Where the window's records were read from: files, an archive range or the recording.
    struct ReplaySource {
        std::vector<MainWindow::SelectionEntry> selection;
        std::optional<MainWindow::ArchiveShown> archive;
        QString recording;
    };
    ReplaySource replaySource() const;
    // Frames of the window's records, read again from their source: (frame,
    // timestamp, kept, timed) for each satellite frame. Runs on any thread.
    static void replayFrames(const ReplaySource& source, const FrameSink& sink);
    // `work` on a thread of its own, then `done` on the window's; false (and
    // said) while the last one runs.
    bool runApart(std::function<void()> work, std::function<void()> done);
    // Submission's second step: confirmed, the frames go into the queue apart.
    void queueReplayed(const SidsStation& station,
                       std::vector<std::pair<std::string, QString>> frames, int untimed);

    MainWindow& window_;
    std::unique_ptr<QSettings> settings_;
    SidsStation station_;  // submission settings, read at start and after each edit
    ReceivePrompts prompts_;
    QLabel* state_ = nullptr;
    // Frames are decoded into this store on the window's thread and its
    // records handed to the window's store as they come; the stream never
    // holds the window's store, which an open command may replace.
    RecordStore received_;
    RecordGate::Hold receiving_;
    bool lastFramesWaiting_ = false;
    std::unique_ptr<ReceptionPipeline> pipeline_;
    // What the last reception's outputs could not keep: shown until the next begins.
    QStringList lastProblems_;
    std::uint64_t lastRefused_ = 0;
    DroppedInput droppedShown_;  // what the state beside the menus last told of dropped input
    std::unique_ptr<KissSource> source_;
    std::unique_ptr<RecordingFile> recording_;
    QString recordingPath_;
    QString recordingError_;
    KissSource::State lastSourceState_ = KissSource::State::Stopped;
    std::unique_ptr<AudioReception> audio_;
    AudioReception::State lastAudioState_ = AudioReception::State::Stopped;
    AudioSettings lastAudio_;  // offered first: the last chosen, kept between runs
    QProgressBar* meter_ = nullptr;
    bool submitting_ = true;  // frames of a recording are not submitted unless asked
    QTimer* batch_ = nullptr;
    QTimer* stateSoon_ = nullptr;  // the state shown again after entries were queued
    std::thread job_;              // a replay or its queueing, running apart
    QElapsedTimer lastRefresh_;
    double quickRefreshes_ = kQuickRefreshes;  // refreshes allowed without waiting
    int refreshes_ = 0;
    std::unique_ptr<SidsQueue> queue_;
    std::unique_ptr<SidsUploader> uploader_;
    FeedOutputs feedOutputs_;
    StatePart feedState_;
    // Frames received live into the archive: the reception's, and those of
    // receptions stopped whose last add has not ended yet (another program
    // may hold the archive; the window does not wait for it).
    std::unique_ptr<LiveArchiving> archiving_;
    std::vector<std::unique_ptr<LiveArchiving>> archivingEnding_;
};

}  // namespace tarvik
