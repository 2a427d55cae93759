// Group "dashboard" of the program's settings file: where records received
// live go for the dashboards (an InfluxDB server, an MQTT broker or both),
// off until switched on.
#pragma once

#include <QString>

class QSettings;

namespace tarvik {

struct DashboardFeedSettings {
    bool enabled = false;  // "enabled" true/false, anything else off
    QString url;           // "http://127.0.0.1:8086"
    QString database;      // 1.x; or organisation and bucket for 2.x
    QString organisation;
    QString bucket;
    QString station;    // the station tag
    QString tokenFile;  // empty: the environment's INFLUX_TOKEN, if any
    QString mqttUrl;    // "mqtt://HOST[:PORT]" or "mqtts://…"; empty: no MQTT
    QString mqttPrefix = QStringLiteral("tarvik2");
    QString mqttUser;
    QString mqttPasswordFile;  // empty: the environment's MQTT_PASSWORD, if any
    bool mqttChannelTopics = false;  // each channel's last value on a topic of its own
    bool mqttDiscovery = false;      // Home Assistant discovery of the beacon's channels

    static DashboardFeedSettings load(const QSettings& settings);
    void save(QSettings& settings) const;

    bool operator==(const DashboardFeedSettings&) const = default;
};

}  // namespace tarvik
