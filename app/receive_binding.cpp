#include "receive_binding.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "archive_reading.h"
#include "export_file.h"
#include "frame_writers.h"
#include "input_format.h"
#include "kiss_reader.h"
#include "live_archiving.h"
#include "main_window.h"
#include "audio_source_settings.h"
#include "program_settings.h"
#include "recording_file.h"
#include "selection_order.h"
#include "sids_queue.h"
#include "sids_uploader.h"

namespace tarvik {


ReceiveBinding::ReceiveBinding(MainWindow& window, std::unique_ptr<QSettings> settings,
                               ReceivePrompts prompts, const QString& queueFolder)
    : QObject(&window),
      window_(window),
      settings_(std::move(settings)),
      prompts_(std::move(prompts)),
      queue_(std::make_unique<SidsQueue>(queueFolder)) {
    station_ = SubmissionSettings::load(*settings_).station;
    lastAudio_ = AudioSourceSettings::load(*settings_).source;
    QMenuBar* bar = window.menuBar();
    QMenu* receive = new QMenu(QStringLiteral("&Receive"), bar);
    receive->setObjectName(QStringLiteral("receiveMenu"));
    bar->insertMenu(window.infoAction, receive);
    QAction* connectAction = receive->addAction(QStringLiteral("&Connect to TNC\u2026"));
    connectAction->setObjectName(QStringLiteral("connectAction"));
    connectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QAction* audioAction = receive->addAction(QStringLiteral("From &audio\u2026"));
    audioAction->setObjectName(QStringLiteral("audioAction"));
    QAction* disconnectAction = receive->addAction(QStringLiteral("&Disconnect"));
    disconnectAction->setObjectName(QStringLiteral("disconnectAction"));
    QAction* folderAction = receive->addAction(QStringLiteral("Recording fo&lder\u2026"));
    // From the next reception on.
    QAction* archiveAction = receive->addAction(QStringLiteral("Add live frames to the a&rchive"));
    archiveAction->setObjectName(QStringLiteral("archiveLiveAction"));
    archiveAction->setCheckable(true);
    archiveAction->setChecked(ArchiveSettings::load(*settings_).addLiveFrames);
    connect(archiveAction, &QAction::toggled, this, [this](bool on) {
        ArchiveSettings archive = ArchiveSettings::load(*settings_);
        archive.addLiveFrames = on;
        archive.save(*settings_);
    });
    receive->addSeparator();
    QAction* submissionAction = receive->addAction(QStringLiteral("&Submission settings\u2026"));
    QAction* submitAction = receive->addAction(QStringLiteral("Su&bmit these frames\u2026"));
    submitAction->setObjectName(QStringLiteral("submitFramesAction"));
    connect(connectAction, &QAction::triggered, this, &ReceiveBinding::connectSource);
    connect(disconnectAction, &QAction::triggered, this, &ReceiveBinding::disconnectSource);
    connect(folderAction, &QAction::triggered, this, &ReceiveBinding::chooseRecordingFolder);
    connect(submissionAction, &QAction::triggered, this, &ReceiveBinding::editSubmission);
    connect(submitAction, &QAction::triggered, this, &ReceiveBinding::submitFrames);
    connect(audioAction, &QAction::triggered, this, &ReceiveBinding::listenToAudio);
    connect(receive, &QMenu::aboutToShow, this,
            [this, connectAction, audioAction, disconnectAction] {
                connectAction->setEnabled(!receiving());
                audioAction->setEnabled(!receiving());
                disconnectAction->setEnabled(receiving());
            });

    if (QMenu* file = bar->findChild<QMenu*>(QStringLiteral("fileMenu"))) {
        QAction* save = new QAction(QStringLiteral("Save as &KISS capture\u2026"), file);
        save->setObjectName(QStringLiteral("saveKissAction"));
        file->insertAction(window.exitAction, save);
        connect(save, &QAction::triggered, this, &ReceiveBinding::saveKissCapture);
    }

    // The corner beside the menus: the audio's level while audio is received, and the state.
    auto* corner = new QWidget(bar);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    meter_ = new QProgressBar(corner);
    meter_->setObjectName(QStringLiteral("AudioLevel"));
    meter_->setRange(0, 100);
    meter_->setFixedWidth(90);
    meter_->setVisible(false);
    state_ = new QLabel(corner);
    state_->setObjectName(QStringLiteral("ReceiveState"));
    cornerLayout->addWidget(meter_);
    cornerLayout->addWidget(state_);
    bar->setCornerWidget(corner, Qt::TopRightCorner);

    batch_ = new QTimer(this);
    batch_->setSingleShot(true);
    // A coarse timer may fire a little early, which would refresh twice
    // within one batch time.
    batch_->setTimerType(Qt::PreciseTimer);
    connect(batch_, &QTimer::timeout, this, &ReceiveBinding::refreshNow);
    stateSoon_ = new QTimer(this);
    stateSoon_->setSingleShot(true);
    stateSoon_->setInterval(200);
    connect(stateSoon_, &QTimer::timeout, this, &ReceiveBinding::showState);

    uploader_ = std::make_unique<SidsUploader>(*queue_);
    connect(uploader_.get(), &SidsUploader::stateChanged, this, &ReceiveBinding::showState);
    // A refused frame is said once in the status line; the count stays in the state.
    connect(uploader_.get(), &SidsUploader::frameRefused, this, [this](const QString& text) {
        window_.setStatusText(text.at(0).toUpper() + text.mid(1) + QLatin1Char('.'));
    });
    // Frames an earlier run could not send go now.
    if (station().ready()) uploader_->kick();

    window.gate().setReceptionStopper([this] {
        if (!prompts_.stopReceptionToOpen || !prompts_.stopReceptionToOpen()) return false;
        disconnectSource();
        return true;
    });
    // Records that waited while the window's were lent out come over now.
    connect(&window, &MainWindow::storeHandedBack, this, [this] {
        if (receiving()) {
            framesArrived();
        } else if (lastFramesWaiting_ && window_.takeLiveRecords(received_)) {
            lastFramesWaiting_ = false;
            window_.showNewFrames();  // the last frames before reception stopped
        }
    });
    showState();
}

ReceiveBinding::~ReceiveBinding() {
    // The binding goes with the window, whose widgets may already be gone:
    // nothing is shown any more, the source only stops.
    if (source_) {
        source_->disconnect(this);
        source_->stop();
    }
    if (audio_) {
        audio_->disconnect(this);
        audio_->stop();
    }
    // What was received is added before the program ends, though it waits
    // for another program's add.
    archiving_.reset();
    archivingEnding_.clear();
    // A command reading frames again ends before the binding goes.
    if (job_.joinable()) job_.join();
    if (uploader_) uploader_->disconnect(this);
}

QString ReceiveBinding::recordingFolder() const {
    return ReceptionSettings::load(*settings_).recordingFolderInUse();
}

void ReceiveBinding::connectSource() {
    if (receiving() || !prompts_.source) return;
    const ReceptionSettings last = ReceptionSettings::load(*settings_);
    const auto chosen = prompts_.source(last.source, last.station.value_or(station().callsign));
    if (!chosen) return;
    connectTo(chosen->first, chosen->second);
}

void ReceiveBinding::connectTo(const KissSourceSettings& source, const QString& stationName) {
    if (!window_.mayRun(RecordGate::Command::StartReception)) return;
    ReceptionSettings reception = ReceptionSettings::load(*settings_);
    reception.source = source;
    reception.station = stationName;
    reception.save(*settings_);

    beginReception(stationName, true);
    source_ = std::make_unique<KissSource>(pipeline_->stream());
    connect(source_.get(), &KissSource::stateChanged, this, [this](const QString& text) {
        showState();
        // A change of connection gets a status line of its own; a countdown does not.
        if (source_ && source_->state() != lastSourceState_) {
            lastSourceState_ = source_->state();
            window_.setStatusText(text + QStringLiteral("; ") + recordingText());
        }
    });
    connect(source_.get(), &KissSource::countdownTicked, this, &ReceiveBinding::showState);
    connect(source_.get(), &KissSource::received, this, &ReceiveBinding::framesArrived);
    connect(source_.get(), &KissSource::recordingFailed, this, [this] {
        // Reception goes on; the recording ends with its last whole frame.
        recordingError_ = QStringLiteral("recording failed: %1 (%2)")
                              .arg(QDir::toNativeSeparators(recordingPath_),
                                   QString::fromLocal8Bit(recording_->error().c_str()));
        window_.setStatusText(recordingError_);
        showState();
    });
    lastSourceState_ = KissSource::State::Stopped;
    source_->start(source);
}

void ReceiveBinding::beginReception(const QString& stationName, bool submitting) {
    submitting_ = submitting;
    window_.beginLive();
    received_.clear();
    received_.setCurrentTimestamp(window_.store().currentTimestamp());
    receiving_ = window_.gate().hold(RecordGate::Activity::Receiving);
    lastProblems_.clear();
    lastRefused_ = 0;
    droppedShown_ = {};
    pipeline_ = std::make_unique<ReceptionPipeline>(received_);
    // An output that cannot keep what it is given is told at once, and its
    // count stays in the state beside the menus.
    connect(pipeline_.get(), &ReceptionPipeline::problemAppeared, this, [this](const QString& text) {
        window_.setStatusText(text.at(0).toUpper() + text.mid(1) + QLatin1Char('.'));
        showState();
    });
    connect(pipeline_.get(), &ReceptionPipeline::queued, uploader_.get(), &SidsUploader::kick);
    // The queue is written on the pipeline's thread: the count beside the
    // menus follows, at most a few times a second.
    connect(pipeline_.get(), &ReceptionPipeline::queued, stateSoon_, [this] {
        if (!stateSoon_->isActive()) stateSoon_->start();
    });
    if (submitting_) pipeline_->setSubmission(station_, queue_->folder());
    if (feedOutputs_) {
        for (RecordOutput& output : feedOutputs_(*pipeline_))
            pipeline_->addRecordOutput(std::move(output));
    }
    if (const ArchiveSettings archive = ArchiveSettings::load(*settings_); archive.addLiveFrames) {
        archiving_ = std::make_unique<LiveArchiving>(
            toFilesystemPath(archive.pathInUse()), stationName.toStdString(), [this] {
                QMetaObject::invokeMethod(this, &ReceiveBinding::showArchiveReports,
                                          Qt::QueuedConnection);
            });
        pipeline_->setArchiving(archiving_.get());
    }
    std::string error;
    recording_ = RecordingFile::createIn(QDir(recordingFolder()).filesystemAbsolutePath(),
                                         QDateTime::currentSecsSinceEpoch(), error);
    recordingError_.clear();
    if (recording_) {
        recordingPath_ = QString::fromStdString(recording_->path().string());
        pipeline_->setRecording(recording_.get(), stationName.toStdString());
    } else {
        recordingPath_.clear();
        recordingError_ =
            QStringLiteral("not recording: %1 (%2)")
                .arg(QDir::toNativeSeparators(recordingFolder()), QString::fromStdString(error));
    }
}

double ReceiveBinding::quickRefreshesNow() const {
    if (!lastRefresh_.isValid()) return quickRefreshes_;
    const double since = static_cast<double>(lastRefresh_.elapsed()) / kBatchMs;
    return std::min(kQuickRefreshes, quickRefreshes_ + since);
}

void ReceiveBinding::refreshNow() {
    quickRefreshes_ = std::max(0.0, quickRefreshesNow() - 1);
    lastRefresh_.start();
    ++refreshes_;
    window_.showNewFrames();
}

void ReceiveBinding::framesArrived() {
    // Input thrown away shows beside the menus as it happens.
    if (pipeline_) {
        const DroppedInput& dropped = pipeline_->stream().dropped();
        if (!(dropped == droppedShown_)) {
            droppedShown_ = dropped;
            showState();
        }
    }
    // The pipeline handed each record to the outputs as it was decoded.
    // Lent out to a reader: the records wait in the stream's store.
    if (!window_.takeLiveRecords(received_)) return;
    if (pipeline_) pipeline_->recordsTaken();
    // Frames that come while a refresh is due wait for it. Otherwise a frame
    // is shown at once, unless frames came faster than one per batch time:
    // then the next refresh waits its turn, so a burst is shown in batches.
    // (Waiting out a whole batch time after every refresh made frames at a
    // steady 10 a second wait up to 100 ms each.)
    if (batch_->isActive()) return;
    const double allowed = quickRefreshesNow();
    if (allowed >= 1) {
        refreshNow();
    } else {
        batch_->start(static_cast<int>(std::ceil((1 - allowed) * kBatchMs)));
    }
}

void ReceiveBinding::disconnectSource() {
    if (!receiving() || !window_.mayRun(RecordGate::Command::StopReception)) return;
    if (source_) source_->stop();
    if (audio_) audio_->stop();
    batch_->stop();
    // Records still lent out at this point come over when they are handed back.
    lastFramesWaiting_ = !window_.takeLiveRecords(received_);
    if (!lastFramesWaiting_) window_.showNewFrames();
    source_.reset();
    if (audio_) {
        audio_->disconnect(this);
        // Deleting from inside one of its own signals is not safe.
        audio_.release()->deleteLater();
    }
    showLevel(-1);
    // What the outputs were handed is written before the reception ends.
    pipeline_->drain();
    lastProblems_ = pipeline_->problems();
    lastRefused_ = pipeline_->refused();
    pipeline_.reset();
    if (archiving_) {
        archiving_->stop();
        archivingEnding_.push_back(std::move(archiving_));
    }
    receiving_.release();
    recording_.reset();
    showState();
    if (!recordingPath_.isEmpty()) {
        window_.setStatusText(
            QStringLiteral("%1 has been recorded").arg(QDir::toNativeSeparators(recordingPath_)));
    }
}

void ReceiveBinding::showArchiveReports() {
    const auto show = [this](LiveArchiving& archiving) {
        for (const std::string& text : archiving.takeReports()) {
            QString line = QString::fromStdString(text);
            window_.setStatusText(line.at(0).toUpper() + line.mid(1) + QLatin1Char('.'));
        }
    };
    if (archiving_) show(*archiving_);
    for (auto it = archivingEnding_.begin(); it != archivingEnding_.end();) {
        show(**it);
        if ((*it)->ended()) {
            (*it)->finish();  // the thread is done: returns at once
            it = archivingEnding_.erase(it);
        } else {
            ++it;
        }
    }
}

void ReceiveBinding::chooseRecordingFolder() {
    if (!prompts_.recordingFolder) return;
    const QString folder = prompts_.recordingFolder(recordingFolder());
    if (folder.isEmpty()) return;
    ReceptionSettings reception = ReceptionSettings::load(*settings_);
    reception.recordingFolder = folder;
    reception.save(*settings_);
}

void ReceiveBinding::editSubmission() {
    if (!prompts_.submission) return;
    const auto chosen = prompts_.submission(station());
    if (!chosen) return;
    SubmissionSettings{*chosen}.save(*settings_);
    station_ = SubmissionSettings::load(*settings_).station;
    // From the next frame on, for a reception that submits.
    if (pipeline_ && submitting_) pipeline_->setSubmission(station_, queue_->folder());
    if (station().ready()) uploader_->kick();
    showState();
}

}  // namespace tarvik
