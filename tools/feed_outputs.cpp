/*
 * Turns the feed options into outputs: an InfluxDB line-protocol file, points queued on disk and
 * sent to an InfluxDB server, and records published on an MQTT broker through a spool.
 * addFeedOptions registers the options and feedUsageError checks how they go together; the rest
 * expects options that passed that check. For a run on files, an InfluxFeed puts a RecordStore's
 * points into a PointQueue and sendQueued drains it with an InfluxSender inside a Qt event loop,
 * while MQTT records are spooled and finishMqtt waits for the broker. LiveInflux keeps queue,
 * feed, sender and a one-second flush timer together so live records reach disk and the sender as
 * they come. Each wait ends after a spell without progress rather than at a fixed deadline, and
 * exit statuses of 0 or 1 are combined with std::max so any failure wins.
 */
#include "feed_outputs.h"

#include <fcntl.h>

#include <CLI/CLI.hpp>
#include <QEventLoop>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QTimer>

#include "export_file.h"
#include "influx_feed.h"
#include "influx_sender.h"
#include "mqtt_publisher.h"
#include "mqtt_spool.h"
#include "point_queue.h"
#include "queue_sending.h"

namespace tarvik {
namespace {

// Prefix of every message this code writes to the error stream.
constexpr const char* kProgram = "tarvik2-decode";

InfluxTarget targetOf(const FeedOptions& options) {
    return {QString::fromStdString(options.influxUrl), QString::fromStdString(options.influxDb),
            QString::fromStdString(options.influxOrg),
            QString::fromStdString(options.influxBucket)};
}

// An empty folder option falls back to the queue's default folder; a given one is decoded with the
// local 8-bit encoding, as file names are.
QString queueFolderOf(const FeedOptions& options) {
    return options.queueFolder.empty() ? PointQueue::defaultFolder()
                                       : QString::fromLocal8Bit(options.queueFolder.c_str());
}

// Sends until the queue is empty, or until `idleSeconds` passed without a
// batch taken or set aside (a long queue is sent whole while the database
// keeps taking it); says how it went.
int sendQueued(InfluxSender& sender, PointQueue& queue, double idleSeconds, std::ostream& err) {
    tellWaitsForAnotherSender(sender, "InfluxDB", err);
    // A change of the sending state is told, not every attempt that fails alike.
    QString told;
    // The loop ends on `drained` or when the single-shot idle timer fires; the timer is restarted
    // only on progress, so idleSeconds bounds the time without progress, not the whole run. With
    // 60 the interval is 60000 ms; with 0 it is 0 ms and the timer fires as soon as the loop runs,
    // leaving the queue for the next run.
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(static_cast<int>(idleSeconds * 1000));
    QObject::connect(&idle, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Points already sent or refused; only a change of this sum counts as progress.
    qint64 done = 0;
    // Example: with done at 500, a state change reporting 500 sent and 20 refused sets done to 520
    // and restarts the idle timer. An error text is then written only when it differs from the
    // last one written and the sender is not waiting for another sender.
    QObject::connect(&sender, &InfluxSender::stateChanged, [&] {
        if (sender.sentPoints() + sender.refusedPoints() != done) {
            done = sender.sentPoints() + sender.refusedPoints();
            idle.start();
        }
        const QString state = sender.lastError();
        if (state.isEmpty() || state == told || sender.waitsForAnotherSender()) return;
        told = state;
        err << kProgram << ": InfluxDB: " << sender.stateText().toStdString() << '\n';
    });
    const auto tell = [&](const QString& text) {
        err << kProgram << ": " << text.toStdString() << '\n';
    };
    QObject::connect(&sender, &InfluxSender::pointsRefused, tell);
    QObject::connect(&sender, &InfluxSender::pointsHeldBack, tell);
    // A drained queue ends the loop at once instead of waiting out the idle time.
    QObject::connect(&sender, &InfluxSender::drained, &loop, &QEventLoop::quit);
    idle.start();
    sender.kick();
    // The kick comes first; if nothing is queued after it, there is nothing to wait for and the
    // loop is never entered.
    if (sender.queued() > 0) loop.exec();
    const qsizetype left = sender.queued();
    err << kProgram << ": InfluxDB: sent " << sender.sentPoints() << " points";
    if (sender.refusedPoints() > 0) {
        err << ", " << sender.refusedPoints() << " refused by the database (moved to "
            << QFile::encodeName(queue.rejectedFolder()).toStdString() << ")";
    }
    if (left > 0) err << ", " << left << " batches left in the queue for the next run";
    err << '\n';
    // Refused points are moved aside, yet they still make the status 1, as do batches left in the
    // queue.
    return left == 0 && sender.refusedPoints() == 0 ? 0 : 1;
}

}  // namespace

// Returns the --influx-out option so the caller can set it against its other outputs. The queued
// flags are returned through `queued` only when that pointer is given.
CLI::Option* addFeedOptions(CLI::App& app, FeedOptions& options,
                            std::vector<CLI::Option*>* queued) {
    // Under the CLI11 convention a check returning an empty string accepts the value; any other
    // string is the error shown.
    const auto notEmpty = [](const std::string& value) {
        return value.empty() ? std::string("the value must not be empty") : std::string();
    };
    auto* out =
        app.add_option("--influx-out", options.influxOut,
                       "Write the records as InfluxDB line protocol, one point each (tagged with "
                       "--station)")
            ->type_name("FILE")
            ->check(notEmpty);
    auto* url =
        app.add_option(
               "--influx", options.influxUrl,
               "Send the records to this InfluxDB server (http://HOST:8086) through the "
               "point queue; with --influx-db (1.x) or --influx-org and --influx-bucket (2.x)")
            ->type_name("URL")
            ->check(notEmpty);
    auto* db = app.add_option("--influx-db", options.influxDb, "InfluxDB 1.x database")
                   ->type_name("NAME")
                   ->needs(url);
    auto* org = app.add_option("--influx-org", options.influxOrg, "InfluxDB 2.x organisation")
                    ->type_name("NAME")
                    ->needs(url);
    auto* bucket = app.add_option("--influx-bucket", options.influxBucket, "InfluxDB 2.x bucket")
                       ->type_name("NAME")
                       ->needs(url);
    // The 1.x database cannot be named together with the 2.x organisation or bucket.
    db->excludes(org);
    db->excludes(bucket);
    app.add_option("--influx-token-file", options.influxTokenFile,
                   std::string("File holding the InfluxDB token (else the environment's ") +
                       kInfluxTokenVariable + "); a token is never taken from the command line")
        ->type_name("FILE")
        ->check(notEmpty);
    auto* influxQueued = app.add_flag(
        "--influx-queued", options.influxQueued,
        "Send the points waiting in the InfluxDB point queue (left by earlier runs or the "
        "window) to the addresses they were queued for, and read no file");
    auto* mqtt = app.add_option("--mqtt", options.mqttUrl,
                                "Publish every record and bulletin on this MQTT broker at QoS 1 "
                                "(mqtt://HOST[:PORT], mqtts://HOST[:PORT] with TLS)")
                     ->type_name("URL")
                     ->check(notEmpty);
    app.add_option("--mqtt-prefix", options.mqttPrefix,
                   "First level of the topics (default tarvik2)")
        ->type_name("PREFIX")
        ->check(notEmpty)
        ->needs(mqtt);
    app.add_option("--mqtt-user", options.mqttUser, "User name at the broker")
        ->type_name("NAME")
        ->needs(mqtt);
    app.add_option("--mqtt-password-file", options.mqttPasswordFile,
                   std::string("File holding the broker's password (else the environment's ") +
                       kMqttPasswordVariable + ")")
        ->type_name("FILE")
        ->check(notEmpty)
        ->needs(mqtt);
    auto* mqttQueued =
        app.add_flag("--mqtt-queued", options.mqttQueued,
                     "Publish the messages waiting in the MQTT spool (left by earlier runs or the "
                     "window) on the --mqtt broker, and read no file")
            ->needs(mqtt);
    app.add_option("--feed-timeout", options.timeoutSeconds,
                   "At the end of a run on files, or with --influx-queued or --mqtt-queued: "
                   "seconds to wait for the database or broker after the last points or "
                   "messages it took (default 60; 0: leave what waits for the next run)")
        ->type_name("S")
        ->check(CLI::NonNegativeNumber);
    // Order is InfluxDB first, then MQTT.
    if (queued) *queued = {influxQueued, mqttQueued};
    app.add_flag("--mqtt-channel-topics", options.mqttChannelTopics,
                 "Also publish each channel's last value, retained, on "
                 "PREFIX/STATION/GROUP/CHANNEL (batt_a_voltage)")
        ->needs(mqtt);
    app.add_option("--mqtt-discovery", options.mqttDiscovery,
                   "Announce the beacon's channels to Home Assistant: retained configurations "
                   "under PREFIX/sensor/… (default homeassistant)")
        ->type_name("PREFIX")
        ->expected(0, 1)
        ->default_str("homeassistant")
        ->needs(mqtt);
    return out;
}

// Returns an empty string when the feed options fit together, else one usage line. The credential
// checks come first so that no later message echoes a URL holding a password.
std::string feedUsageError(const FeedOptions& options) {
    // A password on the command line is refused before anything shows the URL.
    if (const std::string why = mqttUrlCredentialsProblem(options.mqttUrl); !why.empty())
        return "--mqtt: " + why + " (--mqtt-user, --mqtt-password-file)";
    if (const QString why = influxUrlPasswordProblem(QString::fromStdString(options.influxUrl));
        !why.isEmpty())
        return "--influx: " + why.toStdString() + " (--influx-token-file)";
    MqttSettings mqtt;
    if (!options.mqttUrl.empty() && !parseMqttUrl(options.mqttUrl, mqtt))
        return "--mqtt needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not " + options.mqttUrl;
    // MQTT does not allow the wildcards '+' and '#' in a topic that is published to, and the
    // prefix is the first level of every topic.
    if (options.mqttPrefix.find_first_of("+#") != std::string::npos)
        return "--mqtt-prefix cannot hold '+' or '#'";
    if (!options.influxTokenFile.empty() && options.influxUrl.empty() && !options.influxQueued)
        return "--influx-token-file needs --influx or --influx-queued";
    // The checks below concern --influx only; --influx-queued alone passes here.
    if (options.influxUrl.empty()) return {};
    if (options.influxDb.empty() && options.influxBucket.empty())
        return "--influx needs --influx-db NAME (InfluxDB 1.x) or --influx-org and --influx-bucket "
               "(2.x)";
    if (!options.influxBucket.empty() && options.influxOrg.empty())
        return "--influx-bucket needs --influx-org";
    if (influxWriteUrl(targetOf(options)).isEmpty())
        return "--influx needs an http:// or https:// URL, not " + options.influxUrl;
    return {};
}

// Returns nullopt, with `error` filled, only when the token file cannot be opened. Without a file
// the token comes from the environment, and an unset variable yields an empty token rather than a
// failure.
std::optional<QByteArray> influxToken(const FeedOptions& options, std::string& error) {
    if (options.influxTokenFile.empty()) return qgetenv(kInfluxTokenVariable).trimmed();
    QFile file(QString::fromLocal8Bit(options.influxTokenFile.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        error = options.influxTokenFile + ": " + file.errorString().toStdString();
        return std::nullopt;
    }
    // Trimmed so that a trailing newline in the file is not sent as part of the token.
    return file.readAll().trimmed();
}

// Returns an empty string on success, else the reason. A non-empty reason from the writer makes
// saveFileSafely fail, and untimed records are reported but do not count as a failure.
std::string writeInfluxFile(const std::string& path, const RecordStore& store,
                            std::string_view station, PointSource source, std::ostream& err,
                            const RecordOrbits* orbits) {
    LineProtocolEncoder encoder(station, source);
    encoder.setOrbits(orbits);
    const QString failure = saveFileSafely(std::filesystem::path(path), [&](QIODevice& file) {
        QString reason;
        // The disk is set writing as the points come, so that the sync before
        // the file takes its name finds little left to write.
        auto* const device = qobject_cast<QFileDevice*>(&file);
        // 16 << 20 bytes is 16 MiB.
        constexpr qint64 kWriteBackBytes = 16 << 20;
        qint64 written = 0;
        qint64 writtenBack = 0;
        // The callback returns false on the first short write, which stops the encoder; `reason`
        // then carries the file's error.
        encoder.appendStore(store, [&](std::string_view piece) {
            const auto size = static_cast<qint64>(piece.size());
            if (file.write(piece.data(), size) != size) {
                reason = file.errorString();
                return false;
            }
            written += size;
            // Qt's buffer is flushed to the descriptor before the kernel is asked to start writing
            // that range without waiting for it. Example: at 20 MiB written and nothing written
            // back, bytes 0 to 20 MiB are started and writtenBack becomes 20 MiB, so the next
            // range starts at 36 MiB. If flush fails, writtenBack stays put and the next piece
            // tries again.
            if (device && written - writtenBack >= kWriteBackBytes && device->flush()) {
                ::sync_file_range(device->handle(), writtenBack, written - writtenBack,
                                  SYNC_FILE_RANGE_WRITE);
                writtenBack = written;
            }
            return true;
        });
        return reason;
    });
    if (!failure.isEmpty()) return failure.toLocal8Bit().toStdString();
    if (encoder.untimed() > 0) {
        err << kProgram << ": " << path << ": " << encoder.untimed()
            << " records without a time left out\n";
    }
    return {};
}

int sendToInflux(const FeedOptions& options, const RecordStore& store, std::string_view station,
                 PointSource source, std::ostream& err, const RecordOrbits* orbits) {
    std::string error;
    // The token is read before anything is queued, so an unreadable token file leaves the queue
    // untouched.
    const std::optional<QByteArray> token = influxToken(options, error);
    if (!token) {
        err << kProgram << ": " << error << '\n';
        return 1;
    }
    PointQueue queue(queueFolderOf(options));
    InfluxFeed feed(queue, influxWriteUrl(targetOf(options)), station, source);
    feed.setOrbits(orbits);
    QString queueError;
    int status = 0;
    // A queueing failure sets the status but does not stop the run: what did reach the queue is
    // still sent.
    if (!feed.addStore(store, &queueError)) {
        err << kProgram << ": " << QFile::encodeName(queue.folder()).toStdString() << ": "
            << queueError.toStdString() << '\n';
        status = 1;
    }
    if (feed.untimed() > 0)
        err << kProgram << ": InfluxDB: " << feed.untimed() << " records without a time left out\n";
    InfluxSender sender(queue);
    sender.setToken(*token);
    return std::max(status, sendQueued(sender, queue, options.timeoutSeconds, err));
}

LiveMqtt::LiveMqtt() = default;
// The publisher is built on a reference to the spool, so it is destroyed explicitly before the
// spool, whatever order the members are declared in.
LiveMqtt::~LiveMqtt() { publisher.reset(); }
LiveMqtt::LiveMqtt(LiveMqtt&&) noexcept = default;
LiveMqtt& LiveMqtt::operator=(LiveMqtt&&) noexcept = default;

// Returns nullopt with `error` set when the password file cannot be opened or the publisher does
// not start. It relies on the options having passed feedUsageError, since the URL is parsed
// without checking the result.
std::optional<LiveMqtt> startMqtt(const FeedOptions& options, std::string_view station,
                                  std::string& error,
                                  std::function<void(const std::string&)> onState) {
    MqttSettings settings;
    parseMqttUrl(options.mqttUrl, settings);  // checked with the command line
    settings.prefix = options.mqttPrefix;
    settings.station = std::string(station);
    settings.channelTopics = options.mqttChannelTopics;
    settings.discoveryPrefix = options.mqttDiscovery;
    settings.user = options.mqttUser;
    if (!options.mqttPasswordFile.empty()) {
        QFile file(QString::fromLocal8Bit(options.mqttPasswordFile.c_str()));
        if (!file.open(QIODevice::ReadOnly)) {
            error = options.mqttPasswordFile + ": " + file.errorString().toStdString();
            return std::nullopt;
        }
        settings.password = file.readAll().trimmed().toStdString();
    } else {
        // An unset variable gives an empty password.
        settings.password = qgetenv(kMqttPasswordVariable).trimmed().toStdString();
    }
    LiveMqtt mqtt;
    mqtt.spool = std::make_unique<MqttSpool>(options.spoolFolder.empty()
                                                 ? MqttSpool::defaultFolder()
                                                 : std::filesystem::path(options.spoolFolder));
    mqtt.publisher = std::make_unique<MqttPublisher>(settings, *mqtt.spool);
    if (onState) mqtt.publisher->setStateListener(std::move(onState));
    if (!mqtt.publisher->start(&error)) return std::nullopt;
    return mqtt;
}

// Waits in steps of at most one second, and each drop in the waiting count resets the idle clock.
// Example with 60 seconds: if the count falls from 300 to 250 during a step, another full 60
// seconds are allowed. With 0 the loop ends at once.
int finishMqtt(LiveMqtt& mqtt, std::ostream& err, double seconds) {
    // The wait ends `seconds` after the broker last took a message: a long
    // spool is published whole while the broker keeps taking it.
    const auto idle = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    std::size_t waiting = mqtt.publisher->waiting();
    auto lastProgress = std::chrono::steady_clock::now();
    bool sent = false;
    while (true) {
        const auto left = idle - (std::chrono::steady_clock::now() - lastProgress);
        if (left <= std::chrono::milliseconds::zero()) break;
        const auto step = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                                   std::chrono::milliseconds(1000));
        if (mqtt.publisher->waitUntilSent(step)) {
            sent = true;
            break;
        }
        if (const std::size_t now = mqtt.publisher->waiting(); now < waiting) {
            waiting = now;
            lastProgress = std::chrono::steady_clock::now();
        }
    }
    // One last check with no wait, so that a zero timeout or an ended wait still notices a spool
    // that has just emptied.
    if (!sent) sent = mqtt.publisher->waitUntilSent(std::chrono::milliseconds::zero());
    int status = 0;
    if (!sent) {
        err << kProgram << ": MQTT: " << mqtt.publisher->stateText() << "; "
            << mqtt.publisher->waiting() << " messages left in the spool for the next run\n";
        status = 1;
    }
    // A full spool drops its oldest messages, and this makes the status 1 even when everything
    // left was sent.
    if (mqtt.spool->dropped() > 0) {
        err << kProgram << ": MQTT: the spool was full, " << mqtt.spool->dropped()
            << " oldest messages dropped\n";
        status = 1;
    }
    return status;
}

// Five seconds is the default wait for callers that name none.
int finishMqtt(LiveMqtt& mqtt, std::ostream& err) { return finishMqtt(mqtt, err, 5); }

int publishToMqtt(const FeedOptions& options, const RecordStore& store, std::string_view station,
                  std::ostream& err, const RecordOrbits* orbits) {
    std::string error;
    std::optional<LiveMqtt> mqtt = startMqtt(options, station, error);
    if (!mqtt) {
        err << kProgram << ": MQTT: " << error << '\n';
        return 1;
    }
    // While the broker takes them, records are spooled at its pace: a large
    // file does not fill the spool until the oldest give way.
    constexpr std::size_t kAhead = 20000;
    const auto most = std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000));
    for (RecordGroup group : kAllGroups) {
        // Record numbers within a group run from 1 to count inclusive.
        for (std::size_t n = 1; n <= store.count(group); ++n) {
            if (mqtt->publisher->waiting() >= kAhead)
                mqtt->publisher->waitUntilWaitingBelow(kAhead / 2, most);
            if (!mqtt->publisher->publishRecord(store, group, n, &error,
                                                orbits ? orbits->at(group, n) : nullptr)) {
                err << kProgram << ": MQTT: " << mqtt->spool->folder().string() << ": " << error
                    << '\n';
                return 1;
            }
        }
    }
    // The bulletins of files carry no time of their own.
    const std::string& bulletins = store.bulletins();
    // Bulletins are split on CRLF. Example: "A\r\nB" publishes "A" (end 1, next start 3) and then
    // "B" (end 5, start 7 ends the loop). A trailing CRLF leaves no empty last piece, because
    // start then equals the size.
    for (std::size_t start = 0; start < bulletins.size();) {
        std::size_t end = bulletins.find("\r\n", start);
        if (end == std::string::npos) end = bulletins.size();
        mqtt->publisher->publishBulletin(std::string_view(bulletins).substr(start, end - start), {},
                                         &error);
        start = end + 2;
    }
    return finishMqtt(*mqtt, err, options.timeoutSeconds);
}

// InfluxDB goes first, then MQTT. A token or start failure returns 1 at once, so the other queue
// is not sent in that run.
int sendFeedQueues(const FeedOptions& options, std::string_view station, std::ostream& err) {
    int status = 0;
    if (options.influxQueued) {
        std::string error;
        const std::optional<QByteArray> token = influxToken(options, error);
        if (!token) {
            err << kProgram << ": " << error << '\n';
            return 1;
        }
        PointQueue queue(queueFolderOf(options));
        InfluxSender sender(queue);
        sender.setToken(*token);
        status = std::max(status, sendQueued(sender, queue, options.timeoutSeconds, err));
    }
    if (options.mqttQueued) {
        // Started, the publisher sends what the spool holds.
        std::string error;
        std::optional<LiveMqtt> mqtt = startMqtt(options, station, error);
        if (!mqtt) {
            err << kProgram << ": MQTT: " << error << '\n';
            return 1;
        }
        status = std::max(status, finishMqtt(*mqtt, err, options.timeoutSeconds));
    }
    return status;
}

// Members are initialised in declaration order; the feed and the sender take the queue, so `queue`
// must stay declared first.
struct LiveInflux::Parts {
    Parts(const FeedOptions& options, std::string_view station, std::ostream& e)
        : queue(queueFolderOf(options)),
          feed(queue, influxWriteUrl(targetOf(options)), station, PointSource::Live),
          sender(queue),
          err(e) {}
    PointQueue queue;
    InfluxFeed feed;
    InfluxSender sender;
    QTimer flush;
    std::ostream& err;
    QString lastState;
};

// Returns nullptr with `error` set only when the token cannot be read. Parts live on the heap, so
// the pointer the lambdas capture stays valid when they are moved into the LiveInflux.
std::unique_ptr<LiveInflux> LiveInflux::start(const FeedOptions& options, std::string_view station,
                                              std::ostream& err, std::string& error) {
    const std::optional<QByteArray> token = influxToken(options, error);
    if (!token) return nullptr;
    auto parts = std::make_unique<Parts>(options, station, err);
    Parts* p = parts.get();
    p->sender.setToken(*token);
    // Gathered records go to disk about once a second, and so to the sender.
    p->flush.setInterval(1000);
    // Each second, gathered points are flushed to the queue folder and the sender is kicked; a
    // flush failure is reported but the kick still happens. std::endl flushes the stream so a
    // service log shows each line at once.
    QObject::connect(&p->flush, &QTimer::timeout, [p] {
        if (!p->feed.hasPending()) return;
        QString failure;
        if (!p->feed.flush(&failure)) {
            p->err << kProgram << ": " << QFile::encodeName(p->queue.folder()).toStdString() << ": "
                   << failure.toStdString() << std::endl;
        }
        p->sender.kick();
    });
    // A service log gets changes of the sending state, not every batch.
    QObject::connect(&p->sender, &InfluxSender::stateChanged, [p] {
        const QString state = p->sender.lastError();
        if (state == p->lastState) return;
        p->lastState = state;
        p->err << kProgram << ": InfluxDB: " << p->sender.stateText().toStdString() << std::endl;
    });
    const auto tell = [p](const QString& text) {
        p->err << kProgram << ": " << text.toStdString() << std::endl;
    };
    QObject::connect(&p->sender, &InfluxSender::pointsRefused, tell);
    QObject::connect(&p->sender, &InfluxSender::pointsHeldBack, tell);
    p->flush.start();
    // Kicking at start sends batches that earlier runs left in the queue.
    p->sender.kick();  // what an earlier run left
    return std::unique_ptr<LiveInflux>(new LiveInflux(std::move(parts)));
}

LiveInflux::LiveInflux(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
LiveInflux::~LiveInflux() = default;

// Only gathers the record in the feed; the flush timer writes it to disk.
void LiveInflux::recordAdded(const RecordStore& store, RecordGroup group, std::size_t n) {
    parts_->feed.addRecord(store, group, n);
}

void LiveInflux::setOrbits(const RecordOrbits* orbits) { parts_->feed.setOrbits(orbits); }

// The record callback always returns true, since queueing errors surface at flush time. It
// captures `this`, so the output must not outlive this LiveInflux.
RecordOutput LiveInflux::output() {
    RecordOutput output;
    output.name = "InfluxDB point queue";
    output.record = [this](const RecordStore& store, RecordGroup group, std::size_t n,
                           std::size_t, std::string&) {
        recordAdded(store, group, n);
        return true;
    };
    return output;
}

int LiveInflux::finish() {
    // Stopped first because sendQueued below runs an event loop, in which this timer would
    // otherwise still fire.
    parts_->flush.stop();
    QString error;
    int status = 0;
    if (!parts_->feed.flush(&error)) {
        parts_->err << kProgram << ": " << QFile::encodeName(parts_->queue.folder()).toStdString()
                    << ": " << error.toStdString() << '\n';
        status = 1;
    }
    if (parts_->feed.untimed() > 0)
        parts_->err << kProgram << ": InfluxDB: " << parts_->feed.untimed()
                    << " records without a time left out\n";
    // What waits stays in the queue for the next run; a short wait sends the last of it.
    constexpr double kLastSeconds = 5;
    // Drops the live handlers from the sender so that sendQueued's own connections are the only
    // ones reporting, and no message is written twice.
    parts_->sender.disconnect();
    return std::max(status, sendQueued(parts_->sender, parts_->queue, kLastSeconds, parts_->err));
}

}  // namespace tarvik
