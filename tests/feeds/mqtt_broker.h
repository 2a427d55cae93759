// Debian's mosquitto broker, started for a test on a loopback port with its
// sessions kept in a temporary folder, and a subscriber that keeps a session
// at the broker, so that it misses nothing published while it reconnects.
#pragma once

#include <mosquitto.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::testing {

// Where mosquitto is installed, or empty.
QString mosquittoProgram();

class MqttBroker {
  public:
    // `anonymous` false: a broker that knows no user, and so refuses everyone.
    explicit MqttBroker(bool anonymous = true);
    // A broker that takes `user` with `password` alone.
    MqttBroker(const QString& user, const QString& password);
    ~MqttBroker();
    // Starts it (again, on the same port and sessions) and waits until it answers.
    bool start();
    void stop();
    quint16 port() const { return port_; }

  private:
    void writeConfig(bool anonymous, const QString& extra);

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_;
};

class MqttSubscriber {
  public:
    MqttSubscriber(quint16 port, const std::string& topic, const char* id);
    ~MqttSubscriber();
    bool subscribed();
    // (topic, payload) of every message received, in order.
    std::vector<std::pair<std::string, std::string>> messages();

  private:
    std::string topic_;
    mosquitto* mosq_;
    std::mutex mutex_;
    bool subscribed_ = false;
    std::vector<std::pair<std::string, std::string>> messages_;
};

}  // namespace tarvik::testing
