// The Receive menu's "From audio…": reception through the soundmodem, and
// the level meter beside the state.
#include <QDir>
#include <QProgressBar>

#include "audio_source_settings.h"
#include "level_meter.h"
#include "main_window.h"
#include "program_settings.h"
#include "receive_binding.h"
#include "recording_file.h"

namespace tarvik {

void ReceiveBinding::listenToAudio() {
    if (receiving() || !prompts_.audioSource) return;
    const ReceptionSettings last = ReceptionSettings::load(*settings_);
    const auto chosen = prompts_.audioSource(lastAudio_, last.station.value_or(station().callsign));
    if (!chosen) return;
    listenTo(chosen->first, chosen->second);
}

void ReceiveBinding::listenTo(const AudioSettings& source, const QString& stationName) {
    if (!window_.mayRun(RecordGate::Command::StartReception)) return;
    lastAudio_ = source;
    AudioSourceSettings{source}.save(*settings_);
    ReceptionSettings reception = ReceptionSettings::load(*settings_);
    reception.station = stationName;
    reception.save(*settings_);

    // A recording's frames are not submitted by themselves, as a file's are not.
    beginReception(stationName, source.kind != AudioSettings::Kind::File);
    audio_ = std::make_unique<AudioReception>(pipeline_->stream());
    connect(audio_.get(), &AudioReception::stateChanged, this, [this](const QString& text) {
        showState();
        if (audio_ && audio_->state() != lastAudioState_) {
            lastAudioState_ = audio_->state();
            window_.setStatusText(text + QStringLiteral("; ") + recordingText());
        }
    });
    connect(audio_.get(), &AudioReception::countdownTicked, this, &ReceiveBinding::showState);
    connect(audio_.get(), &AudioReception::received, this, &ReceiveBinding::framesArrived);
    connect(audio_.get(), &AudioReception::levelChanged, this, &ReceiveBinding::showLevel);
    connect(audio_.get(), &AudioReception::recordingFailed, this, [this] {
        recordingError_ = QStringLiteral("recording failed: %1 (%2)")
                              .arg(QDir::toNativeSeparators(recordingPath_),
                                   QString::fromLocal8Bit(recording_->error().c_str()));
        window_.setStatusText(recordingError_);
        showState();
    });
    connect(audio_.get(), &AudioReception::finished, this, [this] {
        // A recording read to its end (or that could not be read) ends the reception.
        // "pass.wav read to its end": a file's name keeps its case.
        const bool read = audio_->state() == AudioReception::State::Finished;
        const QString text = audio_->stateText();
        disconnectSource();
        window_.setStatusText((read ? text : text.at(0).toUpper() + text.mid(1)) +
                              QLatin1Char('.'));
    });
    lastAudioState_ = AudioReception::State::Stopped;
    showLevel(-1);
    if (!audio_->start(source)) {
        // Nothing runs: what stopped it stays in the status line.
        const QString text = audio_->stateText();
        disconnectSource();
        window_.setStatusText(text.at(0).toUpper() + text.mid(1) + QLatin1Char('.'));
    }
}

void ReceiveBinding::showLevel(int level) {
    meter_->setVisible(audio_ != nullptr);
    showLevelOn(*meter_, level);
}

}  // namespace tarvik
