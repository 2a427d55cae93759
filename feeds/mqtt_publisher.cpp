/*
 * Sends records, bulletins, retained channel values and a retained station state to an MQTT broker
 * through the mosquitto library, with every record or bulletin written to the MqttSpool before it
 * is handed to the library. Callers' publish calls go into Connection::publish, which adds to the
 * spool and, when connected, publishes at once. The library's own thread runs onConnect,
 * onDisconnect and onPublish, and onPublish acknowledges spool entries by message id. Every field
 * of Connection that both sides touch is guarded by its mutex, and a helper thread ends spool
 * batches that no new message ends. start() must come before any publishing; setStateListener
 * comes before start().
 */
#include "mqtt_publisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>

#include "channel_catalogue.h"
#include "json_lines.h"
#include "mqtt_payload.h"

namespace tarvik {
namespace {

// At QoS 1 the publish callback comes once the broker has acknowledged the message, which is the
// point at which onPublish lets the spool forget it.
constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 30;

// The library's global setup, once for the program; never undone, so that
// publishers may come and go.
void initLibrary() {
    // A function-local static is set up once, even if several threads call this at the same time;
    // the result is ignored.
    static const int done = mosquitto_lib_init();
    (void)done;
}

// Builds the state payload, for example ("online", "") gives {"state":"online"} and ("online",
// "AOS") gives {"state":"online","reception":"AOS"}.
std::string stateJson(std::string_view state, std::string_view reception) {
    std::string json = "{\"state\":";
    appendJsonUtf8(json, state);
    if (!reception.empty()) {
        json += ",\"reception\":";
        appendJsonUtf8(json, reception);
    }
    json += '}';
    return json;
}

}  // namespace

bool parseMqttUrl(std::string_view url, MqttSettings& settings) {
    bool tls = false;
    if (url.rfind("mqtt://", 0) == 0) {
        url.remove_prefix(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        url.remove_prefix(8);
        tls = true;
    } else {
        return false;
    }
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    int port = tls ? 8883 : 1883;
    std::string_view host = url;
    const std::size_t colon = url.rfind(':');
    const bool bracketed = !url.empty() && url.front() == '[';
    // Without brackets a port is read only when there is a single ':'. With brackets the ':' must
    // directly follow ']', so the colons inside "[::1]" are never taken for a port.
    if (colon != std::string_view::npos &&
        (bracketed ? url[colon - 1] == ']' : url.find(':') == colon)) {
        const std::string_view digits = url.substr(colon + 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // An empty port ("host:"), trailing non-digits, 0 or more than 65535 all make the whole
        // URL invalid rather than falling back to the default port.
        if (ec != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535)
            return false;
        host = url.substr(0, colon);
    }
    if (bracketed) {
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
        // Only a bracketed text containing a ':' is accepted, so "[host]" is refused.
        if (host.find(':') == std::string_view::npos) return false;  // not an IPv6 address
    }
    if (host.empty() || host.find_first_of("/[]") != std::string_view::npos) return false;
    settings.host = std::string(host);
    settings.port = port;
    settings.tls = tls;
    return true;
}

// Only the authority part (before the first '/' after the scheme) is checked, so an '@' in a path
// does not count. A URL without "://" is checked from its start.
std::string mqttUrlCredentialsProblem(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    const std::string_view authority = url.substr(0, url.find('/'));
    if (authority.find('@') == std::string_view::npos) return {};
    return "the MQTT broker's URL must not hold a user or password (it would be shown): give the "
           "user on its own and the password in the password file or $MQTT_PASSWORD";
}

namespace {

// A station as part of an id: lower case, other than letters and digits '_'.
std::string idPart(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Each byte at or above 0x80 becomes its own '_', so a two-byte UTF-8 letter gives "__".
        // For example "Tartu-1" becomes "tartu_1".
        out.push_back(std::isalnum(c) && c < 0x80 ? static_cast<char>(std::tolower(c)) : '_');
    }
    return out;
}

}  // namespace

// One config message for each beacon channel, from range.first to range.last inclusive. All of
// them share the same device object, built once before the loop.
std::vector<MqttMessage> discoveryMessages(const MqttSettings& settings) {
    std::vector<MqttMessage> messages;
    if (settings.discoveryPrefix.empty()) return messages;
    const std::string station = idPart(settings.station);
    std::string device = ",\"device\":{\"identifiers\":[\"tarvik2_" + station + "\"],\"name\":";
    appendJsonUtf8(device, "TARVIK-2 " + settings.station);
    device += ",\"model\":\"TARVIK-2 telemetry\"}";
    const ChannelRange range = ChannelCatalogue::channelsOf(RecordGroup::Beacon);
    for (int c = range.first; c <= range.last; ++c) {
        const std::string unique = "tarvik2_" + station + "_" + channelSlug(c);
        std::string config = "{\"name\":";
        appendJsonUtf8(config, payloadChannelName(c));
        config += ",\"state_topic\":";
        appendJsonUtf8(config, mqttTopic(settings, "beacon"));
        config += ",\"value_template\":";
        // Home Assistant reads the channel out of the beacon topic's JSON by the same name the
        // payload uses.
        appendJsonUtf8(config, "{{ value_json.channels['" + payloadChannelName(c) + "'] }}");
        if (!payloadChannelUnit(c).empty()) {
            config += ",\"unit_of_measurement\":";
            appendJsonUtf8(config, payloadChannelUnit(c));
        }
        // Appended without JSON escaping: the station part holds only ASCII letters, digits and
        // '_'.
        config += ",\"unique_id\":\"" + unique + "\"";
        config += device;
        config += '}';
        messages.push_back({settings.discoveryPrefix + "/sensor/" + unique + "/config", std::move(config)});
    }
    return messages;
}

// Example: prefix "tarvik2", station "a/b#", leaf "beacon" gives "tarvik2/a_b_/beacon". An empty
// station becomes "_" so that the topic never has an empty level.
std::string mqttTopic(const MqttSettings& settings, std::string_view leaf) {
    std::string station = settings.station;
    // A topic level cannot hold these.
    std::replace_if(
        station.begin(), station.end(), [](char c) { return c == '/' || c == '+' || c == '#'; },
        '_');
    if (station.empty()) station = "_";
    return settings.prefix + '/' + station + '/' + std::string(leaf);
}

struct MqttPublisher::Connection {
    MqttSettings settings;
    MqttSpool& spool;
    mosquitto* mosq = nullptr;
    bool started = false;

    mutable std::mutex mutex;
    std::condition_variable change;
    bool connected = false;
    std::string reason = "not yet connected";
    std::string refusal;  // the broker's own reason for the last refused connection
    std::function<void(const std::string&)> onState;
    std::string reception;
    // A message id maps back to its spool place only while that message is in flight. handedOver
    // keeps onConnect, which lists every waiting message again, from publishing a message twice.
    std::unordered_map<int, MqttMessageRef> inFlight;  // message id -> place in the spool
    std::set<MqttMessageRef> handedOver;               // messages the library holds

    // Ends the spool's batches that are due while no message comes to end them.
    std::thread batchEnder;
    std::condition_variable stop;
    bool stopping = false;

    Connection(MqttSettings s, MqttSpool& sp) : settings(std::move(s)), spool(sp) {}

    // With the mutex held. A message the library holds already is left to it:
    // it sends it again itself after a reconnect.
    void handOver(const MqttMessageRef& ref, const MqttMessage& message) {
        // While disconnected the message only sits in the spool; onConnect hands it over with the
        // rest of the waiting messages.
        if (!connected || handedOver.count(ref) != 0) return;
        int mid = 0;
        const int rc = mosquitto_publish(mosq, &mid, message.topic.c_str(),
                                         static_cast<int>(message.payload.size()),
                                         message.payload.data(), kQos, false);
        if (rc != MOSQ_ERR_SUCCESS) return;  // waits in the spool for the next connection
        inFlight[mid] = ref;
        handedOver.insert(ref);
    }

    // With the mutex held: a change of the connection's state to whoever listens.
    std::string told;
    void tellState() {
        const std::string text = connected ? "connected" : "connecting: " + reason;
        // Repeated changes that give the same text, for example two disconnects with the same
        // reason, reach the listener once.
        if (text == told) return;
        told = text;
        if (onState) onState(text);
    }

    // With the mutex held: retained, beside the spool.
    std::set<int> direct;  // their message ids until acknowledged
    // Last values that came while not connected, by topic: sent at the connection.
    std::map<std::string, std::string> pendingValues;
    void publishDirect(const MqttMessage& m) {
        int mid = 0;
        // Retained publish; its id is kept in `direct` so that waitUntilSent also waits for these
        // to be acknowledged.
        if (mosquitto_publish(mosq, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()),
                              m.payload.data(), kQos, true) == MOSQ_ERR_SUCCESS)
            direct.insert(mid);
    }

    void publishState(std::string_view state) {
        const std::string json = stateJson(state, reception);
        // No message id is asked for, so the state is not tracked and waitUntilSent does not wait
        // for it.
        mosquitto_publish(mosq, nullptr, mqttTopic(settings, "state").c_str(),
                          static_cast<int>(json.size()), json.data(), kQos, true);
    }

    static void onConnect(mosquitto*, void* self, int rc) {
        auto* c = static_cast<Connection*>(self);
        std::lock_guard lock(c->mutex);
        c->connected = rc == 0;
        // The refusal is kept until a successful connection, so the disconnect that follows a
        // refusal reports the broker's reason instead of its own.
        c->refusal = rc == 0 ? std::string() : mosquitto_connack_string(rc);
        c->reason = c->refusal;
        c->tellState();
        if (rc != 0) return;
        // The order at connection: state, discovery configs, retained values that waited, then
        // spooled messages, including any taken over from ended programs before the spool is
        // listed.
        c->publishState("online");
        for (const MqttMessage& m : discoveryMessages(c->settings)) c->publishDirect(m);
        for (const auto& [topic, payload] : c->pendingValues) c->publishDirect({topic, payload});
        c->pendingValues.clear();
        c->spool.takeInLeftovers();  // of programs that ended meanwhile
        for (const MqttSpooledMessage& m : c->spool.waitingMessages()) c->handOver(m.ref, m.message);
        c->change.notify_all();
    }
    static void onDisconnect(mosquitto*, void* self, int rc) {
        auto* c = static_cast<Connection*>(self);
        std::lock_guard lock(c->mutex);
        c->connected = false;
        c->direct.clear();  // retained values: the next record's replace them
        // The disconnection that follows a refusal says less than the broker did.
        c->reason = !c->refusal.empty() ? c->refusal
                    : rc == 0           ? "disconnected"
                                        : mosquitto_strerror(rc);
        c->tellState();
        c->change.notify_all();
    }
    static void onPublish(mosquitto*, void* self, int mid) {
        auto* c = static_cast<Connection*>(self);
        std::lock_guard lock(c->mutex);
        const auto found = c->inFlight.find(mid);
        if (found == c->inFlight.end()) {  // the state, or a retained value
            if (c->direct.erase(mid) != 0) c->change.notify_all();
            return;
        }
        // Acknowledged in the spool first, then forgotten here, so the same id cannot acknowledge
        // twice.
        c->spool.acknowledge(found->second);
        c->handedOver.erase(found->second);
        c->inFlight.erase(found);
        c->change.notify_all();
    }

    bool publish(std::string_view leaf, std::string payload, std::string* error) {
        const MqttMessage message{mqttTopic(settings, leaf), std::move(payload)};
        // Written to the spool before the library sees it: if the spool fails nothing is
        // published, and a message that is sent but not yet acknowledged survives a killed
        // program.
        const std::optional<MqttMessageRef> ref = spool.add(message, error);
        if (!ref) return false;
        std::lock_guard lock(mutex);
        handOver(*ref, message);
        return true;
    }

    void endBatches() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            // Wakes at least every kBatchAge, or early on stop or spuriously. That is harmless,
            // because endBatch(false) ends only a batch that is full or old enough.
            stop.wait_for(lock, MqttSpool::kBatchAge);
            // The spool call runs without the publisher's mutex, so the connection's callbacks are
            // not held up while a batch is synced and renamed.
            lock.unlock();
            spool.endBatch(false);
            lock.lock();
        }
    }
};

MqttPublisher::MqttPublisher(MqttSettings settings, MqttSpool& spool)
    : c_(std::make_unique<Connection>(std::move(settings), spool)) {}

MqttPublisher::~MqttPublisher() {
    // The batch ender is stopped first, while the spool is still being kept up by this publisher.
    if (c_->batchEnder.joinable()) {
        {
            std::lock_guard lock(c_->mutex);
            c_->stopping = true;
        }
        c_->stop.notify_all();
        c_->batchEnder.join();
    }
    // Null when start() was never called or the client could not be made; then there is nothing to
    // end.
    if (!c_->mosq) return;
    if (c_->started) {
        {
            std::lock_guard lock(c_->mutex);
            if (c_->connected) {
                // With the reception cleared, the offline payload is {"state":"offline"}, the same
                // as the will.
                c_->reception.clear();
                c_->publishState("offline");
            }
        }
        // A clean end: the broker keeps the offline state, not the will.
        mosquitto_disconnect(c_->mosq);
        // Not forced: this waits for the connection's thread to finish the disconnection it was
        // just asked for.
        mosquitto_loop_stop(c_->mosq, false);
    }
    mosquitto_destroy(c_->mosq);
}

bool MqttPublisher::start(std::string* error) {
    initLibrary();
    const auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    // The Connection is the user data, so it arrives as `self` in every callback.
    c_->mosq = mosquitto_new(nullptr, true, c_.get());
    if (!c_->mosq) return fail("cannot create an MQTT client");
    mosquitto_connect_callback_set(c_->mosq, &Connection::onConnect);
    mosquitto_disconnect_callback_set(c_->mosq, &Connection::onDisconnect);
    mosquitto_publish_callback_set(c_->mosq, &Connection::onPublish);
    // The will is set before connecting, retained on the state topic; the broker publishes it if
    // the connection ends without a clean disconnect.
    const std::string will = stateJson("offline", {});
    int rc = mosquitto_will_set(c_->mosq, mqttTopic(c_->settings, "state").c_str(),
                                static_cast<int>(will.size()), will.data(), kQos, true);
    if (rc != MOSQ_ERR_SUCCESS) return fail(mosquitto_strerror(rc));
    if (!c_->settings.user.empty()) {
        rc = mosquitto_username_pw_set(
            c_->mosq, c_->settings.user.c_str(),
            c_->settings.password.empty() ? nullptr : c_->settings.password.c_str());
        if (rc != MOSQ_ERR_SUCCESS) return fail(mosquitto_strerror(rc));
    }
    if (c_->settings.tls) {
        mosquitto_int_option(c_->mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        rc = mosquitto_tls_set(c_->mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return fail(std::string("TLS: ") + mosquitto_strerror(rc));
    }
    // Exponential back-off between reconnects: 1 s, 2 s, 4 s and so on, capped at 60 s.
    mosquitto_reconnect_delay_set(c_->mosq, 1, 60, true);
    rc = mosquitto_loop_start(c_->mosq);
    if (rc != MOSQ_ERR_SUCCESS) return fail(mosquitto_strerror(rc));
    c_->started = true;
    c_->batchEnder = std::thread([c = c_.get()] { c->endBatches(); });
    // A broker that is not there yet is retried by the connection's thread.
    rc = mosquitto_connect_async(c_->mosq, c_->settings.host.c_str(), c_->settings.port,
                                 kKeepAliveSeconds);
    // A failed first attempt still returns true: its reason is what stateText reports until the
    // state changes.
    if (rc != MOSQ_ERR_SUCCESS) {
        std::lock_guard lock(c_->mutex);
        c_->reason =
            rc == MOSQ_ERR_ERRNO ? "cannot reach " + c_->settings.host : mosquitto_strerror(rc);
    }
    return true;
}

std::pair<std::string_view, std::string> MqttPublisher::recordMessage(
    const RecordStore& store, RecordGroup group, std::size_t n, const RecordOrbit* orbit) const {
    return {groupLeaf(group), recordPayload(store, group, n, c_->settings.station, orbit)};
}

std::vector<MqttMessage> MqttPublisher::channelMessages(const RecordStore& store, RecordGroup group,
                                                        std::size_t n) const {
    std::vector<MqttMessage> messages;
    if (!c_->settings.channelTopics) return messages;
    ChannelValues values;
    store.valuesAt(group, n, values);
    const ChannelRange range = ChannelCatalogue::channelsOf(group);
    const std::string base = mqttTopic(c_->settings, groupLeaf(group)) + '/';
    // One message per channel of the group, whose payload is the bare JSON number, on BASE/<slug>.
    for (int c = range.first; c <= range.last; ++c) {
        std::string value;
        appendJsonNumber(value, values[static_cast<std::size_t>(c)]);
        messages.push_back({base + channelSlug(c), std::move(value)});
    }
    return messages;
}

void MqttPublisher::publishRetained(const std::vector<MqttMessage>& messages) {
    std::lock_guard lock(c_->mutex);
    for (const MqttMessage& m : messages) {
        if (c_->connected)
            c_->publishDirect(m);
        else
            c_->pendingValues[m.topic] = m.payload;
    }
}

bool MqttPublisher::publishMessage(std::string_view leaf, std::string payload, std::string* error) {
    return c_->publish(leaf, std::move(payload), error);
}

bool MqttPublisher::publishRecord(const RecordStore& store, RecordGroup group, std::size_t n,
                                  std::string* error, const RecordOrbit* orbit) {
    auto [leaf, payload] = recordMessage(store, group, n, orbit);
    if (!c_->publish(leaf, std::move(payload), error)) return false;
    publishRetained(channelMessages(store, group, n));
    return true;
}

bool MqttPublisher::publishBulletin(std::string_view text, std::string_view timestamp,
                                    std::string* error) {
    return c_->publish("bulletin", bulletinPayload(text, timestamp), error);
}

void MqttPublisher::setReceptionState(std::string_view text) {
    std::lock_guard lock(c_->mutex);
    c_->reception = std::string(text);
    if (c_->connected) c_->publishState("online");
}

bool MqttPublisher::waitUntilSent(std::chrono::milliseconds most) {
    std::unique_lock lock(c_->mutex);
    const bool sent =
        c_->change.wait_for(lock, most, [&] { return c_->spool.waitingCount() == 0 && c_->direct.empty() &&
                                               c_->pendingValues.empty();
                                    });
    lock.unlock();
    // Runs even after a timeout: a batch with every message acknowledged is removed, and otherwise
    // it is synced and kept as a closed batch.
    c_->spool.endBatch(true);  // its file goes, all of it acknowledged
    return sent;
}

bool MqttPublisher::waitUntilWaitingBelow(std::size_t count, std::chrono::milliseconds most) {
    std::unique_lock lock(c_->mutex);
    // Returns at once when not connected, so a caller throttling a catch-up is not held for `most`
    // while no acknowledgements can come.
    return c_->change.wait_for(
        lock, most, [&] { return !c_->connected || c_->spool.waitingCount() < count; });
}

bool MqttPublisher::connected() const {
    std::lock_guard lock(c_->mutex);
    return c_->connected;
}

// Needs only the spool's own lock, not the publisher's.
std::size_t MqttPublisher::waiting() const { return c_->spool.waitingCount(); }

void MqttPublisher::setStateListener(std::function<void(const std::string&)> listener) {
    std::lock_guard lock(c_->mutex);
    c_->onState = std::move(listener);
}

std::string MqttPublisher::stateText() const {
    std::lock_guard lock(c_->mutex);
    // Builds the same text tellState passes to the listener.
    return c_->connected ? "connected" : "connecting: " + c_->reason;
}

}  // namespace tarvik
