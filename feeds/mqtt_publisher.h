// Records on an MQTT broker: each as its payload for dashboards (its own
// channels by name, ISO time, a stable id; see mqtt_payload.h), at QoS 1, to PREFIX/STATION/beacon, …/mem or …/adcs; bulletins to
// …/bulletin; the station's reception state retained on …/state, with a
// last will that says the station went offline. Every message goes through
// the on-disk spool first and leaves it when the broker acknowledged it: a
// broker that is away (reconnected after 1 s, 2 s, 4 s … up to 1 min) or a
// killed program loses nothing. The connection runs on a thread of its own;
// nothing here blocks the caller.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mqtt_spool.h"
#include "record_orbit.h"
#include "record_store.h"

namespace tarvik {

struct MqttSettings {
    std::string host;
    int port = 1883;
    bool tls = false;  // with the system's certificate authorities
    std::string user;
    std::string password;
    std::string prefix = "tarvik2";
    std::string station;  // UTF-8
    // Each channel's last value, retained, on PREFIX/STATION/GROUP/CHANNEL.
    bool channelTopics = false;
    // Home Assistant's discovery prefix ("homeassistant"): the beacon's
    // channels announced as sensors, retained, at each connection; empty: none.
    std::string discoveryPrefix;
};

// Retained Home Assistant sensor configurations of the beacon's channels:
// PREFIX/sensor/<unique id>/config with name, state topic, value template,
// unit, unique id and the station as the device.
std::vector<MqttMessage> discoveryMessages(const MqttSettings& settings);

// "mqtt://HOST[:PORT]" (port 1883) or "mqtts://HOST[:PORT]" (8883) into the
// host, port and TLS of `settings`; false for anything else.
bool parseMqttUrl(std::string_view url, MqttSettings& settings);

// Why a broker URL is not taken, or empty: a user or password in it
// ("mqtt://user:pw@host") would be shown with the address. The advice names
// the user option and the password file.
std::string mqttUrlCredentialsProblem(std::string_view url);

// PREFIX/STATION/leaf, the station in UTF-8 as given, with the characters a
// topic level cannot hold ('/', '+', '#') as '_'.
std::string mqttTopic(const MqttSettings& settings, std::string_view leaf);

class MqttPublisher {
  public:
    MqttPublisher(MqttSettings settings, MqttSpool& spool);
    // Says offline on the state topic when connected, and ends the connection.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Starts connecting (and publishing what the spool holds from earlier
    // runs); false with the reason when the library would not start.
    bool start(std::string* error = nullptr);

    // Into the spool, then to the broker. False (and the reason) when the spool could not take it.
    // `orbit`, when given, goes into the payload (see recordPayload).
    bool publishRecord(const RecordStore& store, RecordGroup group, std::size_t n,
                       std::string* error = nullptr, const RecordOrbit* orbit = nullptr);
    // A record's topic leaf ("beacon", "mem", "adcs") and payload, made where
    // the store is read; publishMessage may then run on another thread.
    std::pair<std::string_view, std::string> recordMessage(
        const RecordStore& store, RecordGroup group, std::size_t n,
        const RecordOrbit* orbit = nullptr) const;
    bool publishMessage(std::string_view leaf, std::string payload, std::string* error = nullptr);
    // A record's channel values for their own topics (nothing unless
    // channelTopics), made where the store is read.
    std::vector<MqttMessage> channelMessages(const RecordStore& store, RecordGroup group,
                                             std::size_t n) const;
    // Retained last values, straight to the broker (not spooled: a later
    // record's values replace them); while not connected the last of each
    // topic waits for the connection.
    void publishRetained(const std::vector<MqttMessage>& messages);
    bool publishBulletin(std::string_view text, std::string_view timestamp,
                         std::string* error = nullptr);
    // The retained state: {"state":"online","reception":"<text>"}, the text in UTF-8.
    void setReceptionState(std::string_view text);

    // Waits until every message of the spool was acknowledged, at most `most`.
    bool waitUntilSent(std::chrono::milliseconds most);
    // While connected, waits until fewer than `count` messages wait, at most
    // `most`: a catch-up goes at the broker's pace instead of overfilling the spool.
    bool waitUntilWaitingBelow(std::size_t count, std::chrono::milliseconds most);
    bool connected() const;
    // Messages spooled and not yet acknowledged.
    std::size_t waiting() const;
    // "connected", "connecting: <reason>", the reason the broker's own when it
    // refused ("Connection Refused: not authorised.").
    std::string stateText() const;
    // Called with stateText() when it changes, on the connection's thread and
    // with the publisher's lock held: it must only pass the text on. Set before start().
    void setStateListener(std::function<void(const std::string&)> listener);

  private:
    struct Connection;
    std::unique_ptr<Connection> c_;
};

}  // namespace tarvik
