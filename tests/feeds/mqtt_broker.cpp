/*
 * Runs a mosquitto broker for a test from a configuration written into a temporary folder, on a
 * loopback port picked at construction, and a libmosquitto subscriber that collects messages on
 * the library's own thread. The broker's constructors write the configuration; start() launches
 * the process and polls the port until it accepts a connection; stop() ends it. Because the
 * configuration turns persistence on inside that folder, a later start() keeps the sessions. The
 * subscriber's callbacks run on the loop thread and share subscribed_ and messages_ with the
 * test's thread under mutex_.
 */
#include "mqtt_broker.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "free_port.h"

namespace tarvik::testing {

// Falls back to /usr/sbin, which a user's PATH may lack.
QString mosquittoProgram() {
    QString found = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                               {QStringLiteral("/usr/sbin")});
    return found;
}

MqttBroker::MqttBroker(bool anonymous) : port_(freeLoopbackPort()) { writeConfig(anonymous, {}); }

MqttBroker::MqttBroker(const QString& user, const QString& password) : port_(freeLoopbackPort()) {
    const QString passwords = dir_.filePath(QStringLiteral("passwords"));
    // -c creates the password file and -b takes the password from the arguments instead of a
    // prompt.
    QProcess::execute(QStringLiteral("mosquitto_passwd"),
                      {QStringLiteral("-c"), QStringLiteral("-b"), passwords, user, password});
    // Started as root, the broker would read the file as a user of its own,
    // who cannot enter the temporary folder.
    writeConfig(false, QStringLiteral("password_file %1\nuser root\n").arg(passwords));
}

// arg(port_) fills %1 first; the two-argument arg() then fills the lowest remaining markers in
// order, %2 with the folder and %3 with the flag, wherever they stand in the text.
void MqttBroker::writeConfig(bool anonymous, const QString& extra) {
    QFile config(dir_.filePath(QStringLiteral("mosquitto.conf")));
    config.open(QIODevice::WriteOnly);
    // As the README advises: a subscriber's queue without a bound, so a burst
    // of a catch-up reaches it whole.
    config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous %3\npersistence true\n"
                                "max_queued_messages 0\n"
                                "persistence_location %2/\nlog_dest file %2/mosquitto.log\n")
                     .arg(port_)
                     .arg(dir_.path(), anonymous ? QStringLiteral("true") : QStringLiteral("false"))
                     .toUtf8() +
                 extra.toUtf8());
}

MqttBroker::~MqttBroker() { stop(); }

bool MqttBroker::start() {
    process_.start(mosquittoProgram(),
                   {QStringLiteral("-c"), dir_.filePath(QStringLiteral("mosquitto.conf"))});
    if (!process_.waitForStarted(30000)) return false;
    // The probe also returns true once the process has exited, which ends the wait early; the
    // state check after it turns that case into false.
    return QTest::qWaitFor(
               [&] {
                   QTcpSocket probe;
                   probe.connectToHost(QHostAddress::LocalHost, port_);
                   if (probe.waitForConnected(1000)) return true;
                   QTest::qWait(100);
                   return process_.state() != QProcess::Running;
               },
               60000) &&
           process_.state() == QProcess::Running;
}

void MqttBroker::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    // Terminates first so the broker can save its sessions, and kills it only if it has not exited
    // within 30 s.
    process_.terminate();
    if (!process_.waitForFinished(30000)) process_.kill();
    process_.waitForFinished(30000);
}

MqttSubscriber::MqttSubscriber(quint16 port, const std::string& topic, const char* id)
    : topic_(topic) {
    mosquitto_lib_init();
    // clean_session false with a fixed id: the broker keeps this client's subscription and queued
    // QoS 1 messages while it is disconnected.
    mosq_ = mosquitto_new(id, false, this);
    // Subscribing on every successful connect restores the subscription after each reconnect.
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
        if (rc == 0)
            mosquitto_subscribe(m, nullptr, static_cast<MqttSubscriber*>(self)->topic_.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
        auto* s = static_cast<MqttSubscriber*>(self);
        std::lock_guard lock(s->mutex_);
        s->subscribed_ = true;
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
        auto* s = static_cast<MqttSubscriber*>(self);
        std::lock_guard lock(s->mutex_);
        s->messages_.emplace_back(m->topic, std::string(static_cast<const char*>(m->payload),
                                                        static_cast<std::size_t>(m->payloadlen)));
    });
    // Retries after 1 s, then at most every 2 s, without exponential backoff.
    mosquitto_reconnect_delay_set(mosq_, 1, 2, false);
    mosquitto_loop_start(mosq_);
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
}

MqttSubscriber::~MqttSubscriber() {
    // Disconnecting first lets loop_stop(false) wait for the thread to end on its own; destroy
    // runs only after that, so no callback can still reach this object.
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
}

bool MqttSubscriber::subscribed() {
    std::lock_guard lock(mutex_);
    return subscribed_;
}

std::vector<std::pair<std::string, std::string>> MqttSubscriber::messages() {
    std::lock_guard lock(mutex_);
    return messages_;
}

}  // namespace tarvik::testing
