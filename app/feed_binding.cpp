/*
 * FeedBinding owns a point queue and its sender for the whole session, plus an InfluxFeed, an MQTT
 * publisher and its spool that applySettings tears down and rebuilds whenever the settings change.
 * The reception reaches them only through the two hooks handed to ReceiveBinding: each record goes
 * to whichever of feed_ and mqtt_ exists at that moment, and a state hook gives the text shown
 * beside the menus. A one-second timer moves gathered records into the on-disk queue, kicks the
 * sender and notices changes in the broker's connection. The destructor queues what is left,
 * drains the reception's outputs and removes the hooks, so the pipeline stops calling into the
 * binding.
 */
#include "feed_binding.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>

#include "influx_feed.h"
#include "influx_sender.h"
#include "main_window.h"
#include "mqtt_publisher.h"
#include "mqtt_spool.h"
#include "point_queue.h"
#include "receive_binding.h"
#include "record_outputs.h"

namespace tarvik {

FeedBinding::FeedBinding(MainWindow& window, ReceiveBinding& receive,
                         std::unique_ptr<QSettings> settings, DashboardFeedPrompt prompt,
                         const QString& queueFolder, const QString& spoolFolder)
    : QObject(&window),
      window_(window),
      receive_(&receive),
      settings_(std::move(settings)),
      prompt_(std::move(prompt)),
      queue_(std::make_unique<PointQueue>(queueFolder)),
      sender_(std::make_unique<InfluxSender>(*queue_)),
      spoolFolder_(spoolFolder) {
    // The command is added only when a menu named "receiveMenu" exists. Without that menu,
    // editSettings is still there but nothing in the window calls it.
    if (QMenu* menu = window.menuBar()->findChild<QMenu*>(QStringLiteral("receiveMenu"))) {
        QAction* action = menu->addAction(QStringLiteral("Dashboard &feed\u2026"));
        action->setObjectName(QStringLiteral("dashboardFeedAction"));
        connect(action, &QAction::triggered, this, &FeedBinding::editSettings);
    }
    connect(sender_.get(), &InfluxSender::stateChanged, &receive, &ReceiveBinding::showState);
    const auto tell = [this](const QString& text) {
        // Upper-cases the first letter and adds a full stop, so the sender's "points refused" is
        // shown as "Points refused.".
        window_.setStatusText(text.at(0).toUpper() + text.mid(1) + QLatin1Char('.'));
    };
    connect(sender_.get(), &InfluxSender::pointsRefused, this, tell);
    connect(sender_.get(), &InfluxSender::pointsHeldBack, this, tell);
    // Records are gathered as they come and go to disk about once a second.
    flush_ = new QTimer(this);
    // In milliseconds. Records that arrive between two ticks wait in feed_ until flush moves them
    // to the queue.
    flush_->setInterval(1000);
    connect(flush_, &QTimer::timeout, this, &FeedBinding::flush);
    // The first hook builds the outputs for a pipeline, and the second returns the state and count
    // texts, or an empty pair.
    receive.setFeedHooks(
        [this](ReceptionPipeline& pipeline) {
            // Looked up at each record: the feed's settings may change during a reception.
            std::vector<RecordOutput> outputs;
            RecordOutput influx;
            influx.name = "InfluxDB point queue";
            influx.record = [this](const RecordStore& store, RecordGroup group, std::size_t n,
                                   std::size_t, std::string&) {
                if (feed_) feed_->addRecord(store, group, n);
                // The output always reports success, so a record that arrives while the feed is
                // off is dropped silently rather than failing the reception.
                return true;
            };
            outputs.push_back(std::move(influx));
            RecordOutput mqtt;
            mqtt.name = "MQTT spool";
            mqtt.record = [this, &pipeline](const RecordStore& store, RecordGroup group,
                                            std::size_t n, std::size_t, std::string&) {
                // The pipeline is captured by reference, so this output must not be used after the
                // pipeline that built it is gone.
                if (mqtt_) publishRecordThrough(pipeline, *mqtt_, store, group, n);
                return true;
            };
            mqtt.bulletin = [this, &pipeline](std::string_view text, std::string_view timestamp,
                                              std::string&) {
                if (mqtt_) publishBulletinThrough(pipeline, *mqtt_, text, timestamp);
                return true;
            };
            outputs.push_back(std::move(mqtt));
            return outputs;
        },
        [this] {
            // Every change of the reception passes here: the broker keeps the latest.
            if (mqtt_ && receive_ && receive_->receptionStateText() != publishedState_) {
                // Publishing happens only on a change. startMqtt clears publishedState_, so a
                // freshly started publisher gets the current state at the next pass.
                publishedState_ = receive_->receptionStateText();
                mqtt_->setReceptionState(publishedState_.toStdString());
            }
            const QString text = stateText();
            // While off and idle, the empty pair means nothing is shown.
            if (text.isEmpty()) return std::pair<QString, QString>();
            // The second text counts points sent this session, for example "dashboard 120 sent".
            return std::pair{text, QStringLiteral("dashboard %1 sent").arg(sender_->sentPoints())};
        });
    // The stored settings take effect at once: a feed left on in an earlier run starts without the
    // dialog.
    current_ = DashboardFeedSettings::load(*settings_);
    applySettings();
}

FeedBinding::~FeedBinding() {
    // The window's widgets may be gone by now: what was gathered reaches the
    // queue for the next run, and nothing is shown.
    sender_->disconnect();
    QString ignored;
    // The error is discarded because there is no window left to report it in.
    queueGathered(&ignored);
    // receive_ is a QPointer, so it is null when the ReceiveBinding was destroyed first.
    if (receive_) {
        // Nothing is shown any more: the widgets may be gone.
        receive_->drainOutputs(false);
        // Empty hooks stop the pipeline from reaching feed_ and mqtt_ through this object.
        receive_->setFeedHooks({}, {});
    }
}

bool FeedBinding::queueGathered(QString* error) {
    // Returns true with nothing to do when there is no feed or nothing pending; otherwise returns
    // the feed's own flush result.
    return !feed_ || !feed_->hasPending() || feed_->flush(error);
}

bool FeedBinding::startMqtt() {
    MqttSettings mqtt;
    if (!parseMqttUrl(current_.mqttUrl.toStdString(), mqtt)) {
        problem_ =
            QStringLiteral("the MQTT broker must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
        return false;
    }
    if (current_.mqttPrefix.contains(QLatin1Char('+')) ||
        current_.mqttPrefix.contains(QLatin1Char('#'))) {
        problem_ = QStringLiteral("the topic prefix cannot hold '+' or '#'");
        return false;
    }
    mqtt.prefix =
        current_.mqttPrefix.isEmpty() ? std::string("tarvik2") : current_.mqttPrefix.toStdString();
    mqtt.station = current_.station.toUtf8().toStdString();
    mqtt.user = current_.mqttUser.toStdString();
    mqtt.channelTopics = current_.mqttChannelTopics;
    if (current_.mqttDiscovery) mqtt.discoveryPrefix = "homeassistant";
    QByteArray password;
    if (!readFeedSecret(current_.mqttPasswordFile, "password file", "MQTT_PASSWORD", password,
                        problem_))
        return false;
    mqtt.password = password.toStdString();
    // The spool is made before the publisher, which is given a reference to it.
    spool_ = std::make_unique<MqttSpool>(spoolFolder_.isEmpty()
                                             ? MqttSpool::defaultFolder()
                                             : std::filesystem::path(spoolFolder_.toStdString()));
    mqtt_ = std::make_unique<MqttPublisher>(mqtt, *spool_);
    std::string error;
    if (!mqtt_->start(&error)) {
        problem_ = QStringLiteral("MQTT: %1").arg(QString::fromStdString(error));
        // Only the publisher is dropped on a failed start; the spool stays until the next
        // applySettings resets it.
        mqtt_.reset();
        return false;
    }
    publishedState_.clear();
    return true;
}

void FeedBinding::applySettings() {
    // Teardown order matters. Pending records reach the queue first, and the output thread is
    // drained before the publisher goes. The publisher is reset before the spool it refers to.
    flush();
    feed_.reset();
    // The reception's output thread may still put messages through this publisher.
    if (receive_) receive_->drainOutputs();
    mqtt_.reset();
    spool_.reset();
    flush_->stop();
    problem_.clear();
    if (!current_.enabled) {
        if (receive_) receive_->showState();
        return;
    }
    const QString url =
        influxWriteUrl({current_.url, current_.database, current_.organisation, current_.bucket});
    QByteArray token;
    // Unreadable: problem_ says why, and nothing starts.
    if (!readFeedSecret(current_.tokenFile, "token file", "INFLUX_TOKEN", token, problem_))
        token.clear();
    // Influx is the target when a URL is given, or when neither address is given. With both empty,
    // url is empty and the problem below asks for one; an MQTT address alone gives an MQTT-only
    // feed.
    const bool toInflux = !current_.url.isEmpty() || current_.mqttUrl.isEmpty();
    if (const QString why = influxUrlPasswordProblem(current_.url); !why.isEmpty()) problem_ = why;
    if (const std::string why = mqttUrlCredentialsProblem(current_.mqttUrl.toStdString());
        !why.empty())
        problem_ = QString::fromStdString(why);
    if (problem_.isEmpty() && toInflux && url.isEmpty())
        problem_ = QStringLiteral("set an http:// URL and a database or bucket, or an MQTT broker");
    // A failed startMqtt sets problem_, which also keeps the Influx side below from starting.
    if (problem_.isEmpty() && !current_.mqttUrl.isEmpty() && startMqtt()) flush_->start();
    if (problem_.isEmpty() && toInflux) {
        sender_->setToken(token);
        feed_ = std::make_unique<InfluxFeed>(
            *queue_, url, current_.station.toUtf8().toStdString(), PointSource::Live);
        flush_->start();
        sender_->kick();  // what an earlier run left
    }
    if (receive_) receive_->showState();
}

void FeedBinding::flush() {
    // The broker's connection changes on a thread of its own: looked at with each flush.
    if (mqtt_) {
        const QString state = stateText();
        // The reception is asked to redraw only when the text has changed since the last tick.
        if (state != shownMqttState_) {
            shownMqttState_ = state;
            if (receive_) receive_->showState();
        }
    }
    if (!feed_) return;
    // untimed() only grows during a feed's life, so the message appears again only when more
    // records have been left out.
    if (feed_->untimed() > untimedShown_) {
        untimedShown_ = feed_->untimed();
        window_.setStatusText(QStringLiteral("Dashboard feed: %1 records without a time left out.")
                                  .arg(untimedShown_));
    }
    if (!feed_->hasPending()) return;
    QString error;
    // On failure the sender is not kicked; the status line names the queue folder and the reason.
    if (!queueGathered(&error)) {
        window_.setStatusText(
            QStringLiteral("Dashboard feed: the queue %1 cannot take records (%2).")
                .arg(QDir::toNativeSeparators(queue_->folder()), error));
        return;
    }
    sender_->kick();
}

void FeedBinding::editSettings() {
    if (!prompt_) return;
    const auto chosen = prompt_(current_);
    // A cancelled prompt leaves the settings and the running feed untouched.
    if (!chosen) return;
    // Settings whose address holds a password are applied but never saved. The checks in
    // applySettings then set problem_, so the state line explains why nothing runs.
    if (!influxUrlPasswordProblem(chosen->url).isEmpty() ||
        !mqttUrlCredentialsProblem(chosen->mqttUrl.toStdString()).empty()) {
        // A password is never stored: the settings hold for this session, and say why they fail.
        current_ = *chosen;
        applySettings();
        return;
    }
    chosen->save(*settings_);
    // Reloaded after saving, so current_ holds exactly what the store gives back.
    current_ = DashboardFeedSettings::load(*settings_);
    applySettings();
}

QString FeedBinding::stateText() const {
    // A problem replaces every other part of the text.
    if (!problem_.isEmpty()) return QStringLiteral("dashboard: ") + problem_;
    QStringList parts;
    // The sender's part stays after the feed is switched off once any point has been sent, for
    // example "dashboard: <sender state>; MQTT <broker state>, 3 waiting".
    if (feed_ || sender_->sentPoints() > 0) parts << sender_->stateText();
    if (mqtt_) {
        parts << QStringLiteral("MQTT %1, %2 waiting")
                     .arg(QString::fromStdString(mqtt_->stateText()))
                     .arg(mqtt_->waiting());
    }
    if (parts.isEmpty()) return {};
    return QStringLiteral("dashboard: ") + parts.join(QStringLiteral("; "));
}

}  // namespace tarvik
