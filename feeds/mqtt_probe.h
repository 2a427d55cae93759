// Connects to an MQTT broker as the feed would (host, port, TLS, user and
// password of MqttSettings) and disconnects again at once: whether the broker
// accepts the connection, or the broker's own reason when it refuses.
//
// probeMqttBroker blocks (the name lookup and the connection too): MqttProbe
// runs it on a thread of its own and answers on the caller's thread. The
// password goes to the broker alone: never into an answer.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>

#include "mqtt_publisher.h"

namespace tarvik {

struct MqttProbeAnswer {
    bool ok = false;
    // "broker accepted the connection", "the broker refused the connection:
    // not authorised", "connection refused", "no answer within 10 s" …
    std::string text;
};

// Blocks for at most about `most` once the connection is made; the making
// of it (the name lookup, the TCP connection) as long as the system lets it.
MqttProbeAnswer probeMqttBroker(const MqttSettings& settings, std::chrono::milliseconds most);

class MqttProbe : public QObject {
    Q_OBJECT
  public:
    explicit MqttProbe(QObject* parent = nullptr);
    // A connection still being made finishes on its thread; its answer is dropped.
    ~MqttProbe() override;

    // Starts a probe on a thread of its own; one still running is abandoned
    // without an answer. The answer comes at the latest after `timeout`.
    void start(const MqttSettings& settings, std::chrono::milliseconds timeout);

  signals:
    void answered(bool ok, const QString& text);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    QTimer* deadline_;
    unsigned run_ = 0;  // the probe whose answer is awaited
    std::chrono::milliseconds timeout_{0};
    void finish(unsigned run, bool ok, const QString& text);
};

}  // namespace tarvik
