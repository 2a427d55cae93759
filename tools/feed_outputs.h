// What tarvik2-decode sends to dashboards: the records as line protocol for
// InfluxDB, written to a file or sent through the point queue.
#pragma once

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "line_protocol.h"
#include "reception_pipeline.h"
#include "record_store.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tarvik {

struct FeedOptions {
    std::string influxOut;  // --influx-out FILE, empty: none
    std::string influxUrl;  // --influx URL, empty: nothing sent
    std::string influxDb;
    std::string influxOrg;
    std::string influxBucket;
    std::string influxTokenFile;
    std::string queueFolder;  // empty: the user's point queue
    // --feed-timeout: the wait at the end of a run on files (or of a queue
    // sent alone) ends this long after the last point or message delivered.
    double timeoutSeconds = 60;
    bool influxQueued = false;  // --influx-queued: send the point queue, read nothing
    bool mqttQueued = false;    // --mqtt-queued: publish the spool, read nothing
    std::string mqttUrl;  // --mqtt mqtt://HOST[:PORT] or mqtts://…, empty: nothing published
    std::string mqttPrefix = "tarvik2";
    std::string mqttUser;
    std::string mqttPasswordFile;
    bool mqttChannelTopics = false;  // --mqtt-channel-topics
    std::string mqttDiscovery;       // --mqtt-discovery [PREFIX], empty: none
    std::string spoolFolder;  // empty: the user's MQTT spool
};

// The environment variable a token is taken from when no file names one.
inline constexpr const char* kInfluxTokenVariable = "INFLUX_TOKEN";
// The same for the broker's password.
inline constexpr const char* kMqttPasswordVariable = "MQTT_PASSWORD";

// Declares the options above; returns the --influx-out option for the checks of
// outputs. `queued` gets --influx-queued and --mqtt-queued, to be kept apart from inputs.
CLI::Option* addFeedOptions(CLI::App& app, FeedOptions& options,
                            std::vector<CLI::Option*>* queued = nullptr);
// What is wrong with the options together, or empty.
std::string feedUsageError(const FeedOptions& options);

// The token from --influx-token-file or the environment; nothing with the
// reason in `error` when the file cannot be read. Never written anywhere.
std::optional<QByteArray> influxToken(const FeedOptions& options, std::string& error);

// Writes every record of the store as line protocol to `path` (through a
// temporary file that replaces it when whole); records without a time are
// told on `err`. Returns an empty text, or why the file could not be written.
// With `orbits`, the points carry each record's orbit.
std::string writeInfluxFile(const std::string& path, const RecordStore& store,
                            std::string_view station, PointSource source, std::ostream& err,
                            const RecordOrbits* orbits = nullptr);

// Queues every record of the store for the database and sends the queue,
// waiting up to the options' timeout. Returns the exit status: 1 when points
// were left in the queue or refused.
int sendToInflux(const FeedOptions& options, const RecordStore& store, std::string_view station,
                 PointSource source, std::ostream& err, const RecordOrbits* orbits = nullptr);

// --influx-queued and --mqtt-queued: sends what the point queue and the MQTT
// spool hold (left by earlier runs or the window) and nothing else, until it
// is delivered or the wait ends. Returns the exit status: 1 when some is left.
int sendFeedQueues(const FeedOptions& options, std::string_view station, std::ostream& err);

class MqttPublisher;
class MqttSpool;

// Publishes every record and bulletin of the store on the broker and waits
// until the broker took them, up to the options' timeout. Returns the exit
// status: 1 when messages were left in the spool. With `orbits`, each record's
// payload carries its orbit.
int publishToMqtt(const FeedOptions& options, const RecordStore& store, std::string_view station,
                  std::ostream& err, const RecordOrbits* orbits = nullptr);

// The live publisher of the options, connecting; nothing (and the reason)
// when the password cannot be read or the client not started.
struct LiveMqtt {
    std::unique_ptr<MqttSpool> spool;
    std::unique_ptr<MqttPublisher> publisher;
    LiveMqtt();
    ~LiveMqtt();
    LiveMqtt(LiveMqtt&&) noexcept;
    LiveMqtt& operator=(LiveMqtt&&) noexcept;
};
// `onState`, when given, hears the changes of the connection (see
// MqttPublisher::setStateListener).
std::optional<LiveMqtt> startMqtt(const FeedOptions& options, std::string_view station,
                                  std::string& error,
                                  std::function<void(const std::string&)> onState = {});
// Waits a few seconds for what is left, then says what stays in the spool. Returns the exit status.
int finishMqtt(LiveMqtt& mqtt, std::ostream& err);

// Records received live on their way to the database: gathered, queued
// about once a second, sent in the background.
class LiveInflux {
  public:
    // Nothing (and the reason in `error`) when the token cannot be read.
    static std::unique_ptr<LiveInflux> start(const FeedOptions& options, std::string_view station,
                                             std::ostream& err, std::string& error);
    ~LiveInflux();
    void recordAdded(const RecordStore& store, RecordGroup group, std::size_t n);
    // Points carry the records' orbits from here on (see LineProtocolEncoder::setOrbits).
    void setOrbits(const RecordOrbits* orbits);
    // The same as an output of a reception.
    RecordOutput output();
    // Queues what was gathered; sends for up to a few seconds more. Returns
    // the exit status as sendToInflux does.
    int finish();

  private:
    struct Parts;
    explicit LiveInflux(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace tarvik
