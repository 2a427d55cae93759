#include "live_command.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

#if !defined(_WIN32)
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "audio_reception.h"
#include "frame_archive.h"
#include "json_lines.h"
#include "kiss_source.h"
#include "live_archiving.h"
#include "mqtt_publisher.h"
#include "mqtt_spool.h"
#include "orbit_command.h"
#include "reception_pipeline.h"
#include "record_outputs.h"
#include "recording_file.h"
#include "sids_queue.h"
#include "sids_uploader.h"
#include "time_text.h"

namespace tarvik {
namespace {

constexpr const char* kProgram = "tarvik2-decode";

#if !defined(_WIN32)
int signalPipe[2] = {-1, -1};
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}
#endif

// Each record (and bulletin) as a JSON line as it comes, flushed per line.
RecordOutput standardOutput(std::ostream& out, const RecordOrbits* orbits) {
    RecordOutput output;
    output.name = "standard output";
    output.record = [&out, orbits](const RecordStore& store, RecordGroup group, std::size_t n,
                                   std::size_t position, std::string&) {
        writeRecordLine(out, store, group, n, position, orbits);
        out.flush();
        // Nobody reads any more (a reader such as "head" that has seen
        // enough): reception ends as on Ctrl+C, with exit status 1.
        if (!out) QCoreApplication::quit();
        return true;
    };
    output.bulletin = [&out](std::string_view text, std::string_view timestamp, std::string&) {
        writeBulletinLine(out, text, timestamp);
        out.flush();
        if (!out) QCoreApplication::quit();
        return true;
    };
    return output;
}

bool audioWanted(const LiveOptions& options) {
    return !options.audioDevice.empty() || options.audioUdpPort != 0 || !options.audioFile.empty();
}

AudioSettings audioSettings(const LiveOptions& options) {
    AudioSettings settings;
    if (!options.audioFile.empty()) {
        settings.kind = AudioSettings::Kind::File;
        settings.file = QString::fromLocal8Bit(options.audioFile.c_str());
        if (!options.startTime.empty())
            settings.startTime = utcSecondsOfDateTime(options.startTime);
    } else if (options.audioUdpPort != 0) {
        settings.kind = AudioSettings::Kind::Udp;
        settings.udpPort = static_cast<quint16>(options.audioUdpPort);
    } else {
        settings.device = QString::fromLocal8Bit(options.audioDevice.c_str());
    }
    settings.rate = options.audioRate;
    settings.modem = options.modem;
    settings.channel =
        channelOfName(QString::fromStdString(options.channel)).value_or(AudioChannel::Left);
    return settings;
}

}  // namespace

bool splitHostPort(const std::string& text, std::string& host, unsigned short& port) {
    if (text.empty()) return false;
    const auto colon = text.rfind(':');
    const bool bracketed = text.front() == '[';
    // A host alone: no colon, a bare IPv6 address (two colons or more), or
    // a bracketed one without a port.
    if (colon == std::string::npos || (!bracketed && text.find(':') != colon) ||
        (bracketed && text.back() == ']')) {
        host = bracketed ? text.substr(1, text.size() - 2) : text;
        port = kDefaultKissPort;
        return !host.empty() && (!bracketed || text.back() == ']');
    }
    if (colon == 0 || colon + 1 == text.size()) return false;
    host = text.substr(0, colon);
    if (bracketed) {
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    }
    const std::string digits = text.substr(colon + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5) return false;
    const unsigned long value = std::stoul(digits);
    if (value == 0 || value > 65535) return false;
    port = static_cast<unsigned short>(value);
    return true;
}

int runLive(const LiveOptions& options, std::ostream& out, std::ostream& err,
            LiveRecordOrbits* orbits) {
    KissSourceSettings settings;
    const bool audio = audioWanted(options);
    if (audio) {
        // The audio source, not a TNC.
    } else if (!options.tcp.empty()) {
        std::string host;
        unsigned short port = 0;
        if (!splitHostPort(options.tcp, host, port)) {
            err << kProgram << ": --kiss-tcp needs HOST or HOST:PORT, not " << options.tcp << '\n';
            return 2;  // the command line checked it before
        }
        settings.host = QString::fromStdString(host);
        settings.port = port;
    } else {
        settings.kind = KissSourceSettings::Kind::Serial;
        settings.device = QString::fromLocal8Bit(options.serial.c_str());
        settings.baud = options.baud;
    }

    std::unique_ptr<RecordingFile> recording;
    if (!options.recordPath.empty()) {
        std::string reason;
        recording = RecordingFile::create(options.recordPath, reason);
        if (!recording) {
            err << kProgram << ": " << options.recordPath << ": " << reason << '\n';
            return 1;
        }
    }

    RecordStore store;
    ReceptionPipeline pipeline(store);
    LiveStream& stream = pipeline.stream();
    if (recording) pipeline.setRecording(recording.get(), options.station);
    // A record printed is a frame queued: a run killed next loses nothing it showed.
    pipeline.setWritesBeforeRecords(true);
    // The orbit first: the outputs after it read each record's from its table.
    const RecordOrbits* const orbitTable = orbits ? &orbits->table() : nullptr;
    if (orbits) pipeline.addRecordOutput(orbits->output());
    pipeline.addRecordOutput(standardOutput(out, orbitTable));
    // What an output cannot keep is said at once, not only at the end.
    QObject::connect(&pipeline, &ReceptionPipeline::problemAppeared, [&err](const QString& text) {
        err << kProgram << ": " << text.toLocal8Bit().constData() << std::endl;
    });

    std::unique_ptr<SidsQueue> queue;
    std::unique_ptr<SidsUploader> uploader;
    if (options.submission.enabled) {
        const QString folder = options.queueFolder.empty()
                                   ? SidsQueue::defaultFolder()
                                   : QString::fromLocal8Bit(options.queueFolder.c_str());
        // The pipeline writes the queue on its output thread; this one sends from it.
        queue = std::make_unique<SidsQueue>(folder);
        uploader = std::make_unique<SidsUploader>(*queue);
        pipeline.setSubmission(options.submission, folder);
        QObject::connect(&pipeline, &ReceptionPipeline::queued, uploader.get(), &SidsUploader::kick);
        QObject::connect(uploader.get(), &SidsUploader::stateChanged, [&] {
            err << kProgram << ": " << uploader->stateText().toStdString() << std::endl;
        });
        QObject::connect(uploader.get(), &SidsUploader::frameRefused,
                         [&](const QString& text) { err << kProgram << ": " << text.toStdString() << std::endl; });
        uploader->kick();  // what an earlier run left in the queue
    }

    // The archive's reports come from its own thread; they are told from
    // this one, between the lines of the connection's state.
    QObject reportsHere;
    const auto tellReports = [&err](LiveArchiving& archiving) {
        for (const std::string& text : archiving.takeReports()) {
            err << kProgram << ": " << text << std::endl;
        }
    };
    std::unique_ptr<LiveArchiving> archiving;
    if (options.archive) {
        archiving = std::make_unique<LiveArchiving>(
            options.archivePath.empty() ? defaultArchivePath()
                                        : std::filesystem::path(options.archivePath),
            options.station, [&] {
                QMetaObject::invokeMethod(
                    &reportsHere, [&] { tellReports(*archiving); }, Qt::QueuedConnection);
            });
        pipeline.setArchiving(archiving.get());
    }

    std::unique_ptr<LiveInflux> influx;
    if (!options.feeds.influxUrl.empty()) {
        std::string error;
        influx = LiveInflux::start(options.feeds, options.station, err, error);
        if (!influx) {
            err << kProgram << ": " << error << '\n';
            return 1;
        }
        influx->setOrbits(orbitTable);
        pipeline.addRecordOutput(influx->output());
    }

    std::optional<LiveMqtt> mqtt;
    if (!options.feeds.mqttUrl.empty()) {
        std::string error;
        // The broker's answers are told as they come (a refusal at once), not at the end.
        mqtt = startMqtt(options.feeds, options.station, error, [&](const std::string& state) {
            QMetaObject::invokeMethod(
                &reportsHere, [&err, state] { err << kProgram << ": MQTT: " << state << std::endl; },
                Qt::QueuedConnection);
        });
        if (!mqtt) {
            err << kProgram << ": MQTT: " << error << '\n';
            return 1;
        }
        pipeline.addRecordOutput(mqttRecordOutput(pipeline, *mqtt->publisher, orbitTable));
    }

    int status = 0;
    const auto tellState = [&](const QString& text) {
        err << kProgram << ": " << text.toLocal8Bit().constData() << std::endl;
        if (mqtt) mqtt->publisher->setReceptionState(text.toUtf8().toStdString());
    };
    const auto recordingStopped = [&] {
        err << kProgram << ": " << options.recordPath
            << ": recording stopped after its last whole frame (" << recording->error() << ")"
            << std::endl;
        status = 1;
    };
    // A service log gets the changes of the connection, not every attempt of
    // a wait: a retry that fails as the one before adds no line.
    QString waitingFor;  // the reason of the wait last told, until connected again

    KissSource source(stream);
    AudioReception reception(stream);
    const AudioSettings audioSource = audioSettings(options);
    std::string sourceName = options.tcp.empty() ? options.serial : options.tcp;
    if (audio) {
        sourceName = audioSource.name().toLocal8Bit().toStdString();
        QObject::connect(&reception, &AudioReception::stateChanged, [&](const QString& text) {
            switch (reception.state()) {
                case AudioReception::State::Starting:
                    if (!waitingFor.isNull()) return;
                    break;
                case AudioReception::State::Waiting:
                    if (waitingFor == reception.reason()) return;
                    waitingFor = reception.reason();
                    break;
                default:
                    waitingFor = QString();
                    break;
            }
            tellState(text);
        });
        QObject::connect(&reception, &AudioReception::recordingFailed, recordingStopped);
        QObject::connect(&reception, &AudioReception::finished, [&] {
            if (reception.state() != AudioReception::State::Finished) status = 1;
            QCoreApplication::quit();
        });
        if (options.verbose) {
            pipeline.setFrameNote([&](std::string_view time) {
                err << kProgram << ": frame "
                    << (time.empty() ? std::string_view("without time") : time) << ": "
                    << levelText(reception.level()).toStdString() << std::endl;
            });
        }
    } else {
        QObject::connect(&source, &KissSource::stateChanged, [&](const QString& text) {
            switch (source.state()) {
                case KissSource::State::Connecting:
                    if (!waitingFor.isNull()) return;
                    break;
                case KissSource::State::Waiting:
                    if (waitingFor == source.reason()) return;
                    waitingFor = source.reason();
                    break;
                case KissSource::State::Connected:
                case KissSource::State::Stopped:
                    waitingFor = QString();
                    break;
            }
            tellState(text);
        });
        QObject::connect(&source, &KissSource::recordingFailed, recordingStopped);
    }

#if !defined(_WIN32)
    // SIGINT and SIGTERM end reception cleanly: the recording is complete.
    // So does a closed standard output (a reader such as "head" that has
    // seen enough): its failed write ends the run, not SIGPIPE.
    std::unique_ptr<QSocketNotifier> stopper;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        stopper = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(stopper.get(), &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
#endif

    bool started = true;
    if (audio) {
        started = reception.start(audioSource);
    } else {
        source.start(settings);
    }
    if (started) QCoreApplication::exec();
    source.stop();
    reception.stop();
    if (!started) status = 1;
#if !defined(_WIN32)
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGPIPE, oldPipe);
    stopper.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
#endif
    if (stream.dropped().any()) {
        err << kProgram << ": " << sourceName << ": " << droppedText(stream.dropped()) << std::endl;
    }
    if (archiving) {
        // What waits is added before the end; what could not be is told and
        // fails the run, as a recording that stopped early does.
        archiving->finish();
        tellReports(*archiving);
        if (archiving->counts().lost > 0) status = 1;
    }
    if (recording && !stream.recordingOk()) status = 1;
    // Whatever an output could not keep fails the run, said once more at its end.
    pipeline.drain();
    if (pipeline.refused() > 0) {
        for (const QString& line : pipeline.problems())
            err << kProgram << ": " << line.toLocal8Bit().constData() << std::endl;
        status = 1;
    }
    if (!out) status = 1;
    if (influx) status = std::max(status, influx->finish());
    if (mqtt) status = std::max(status, finishMqtt(*mqtt, err));
    return status;
}

}  // namespace tarvik
