/*
 * Turns each record and bulletin a reception hands on into a job on the pipeline's output thread
 * that publishes it through the MQTT publisher. mqttRecordOutput wraps the two publish functions
 * in a RecordOutput whose callbacks answer true at once, because the publishing happens later. A
 * failure comes back through the pipeline as the job's returned text, counted under the "MQTT
 * spool" output. Messages are built on the calling thread and captured by value, while the
 * publisher is captured by reference and must outlive the queued jobs.
 */
#include "record_outputs.h"

#include "mqtt_publisher.h"

namespace tarvik {
namespace {
// Records and bulletins share this one output name, so the pipeline files failures of both under
// the same entry.
constexpr const char* kSpool = "MQTT spool";
}  // namespace

void publishRecordThrough(ReceptionPipeline& pipeline, MqttPublisher& publisher,
                          const RecordStore& store, RecordGroup group, std::size_t n,
                          const RecordOrbit* orbit) {
    // The message is built now, on the receiving thread, while entry n is still in the store; the
    // owner may take records out after they were handed on, so the job must not read the store
    // later.
    auto message = publisher.recordMessage(store, group, n, orbit);
    pipeline.write(kSpool, "records",
                   [&publisher, leaf = message.first, payload = std::move(message.second),
                    values = publisher.channelMessages(store, group, n)]() mutable -> std::string {
                       std::string error;
                       // Only the record message decides the answer: the retained channel values
                       // follow it, and are not tried when it failed.
                       if (publisher.publishMessage(leaf, std::move(payload), &error)) {
                           publisher.publishRetained(values);
                           return {};
                       }
                       // An empty text reads as written to the pipeline, so a failure without a
                       // reason still gets a non-empty one.
                       return error.empty() ? std::string("unknown error") : error;
                   });
}

void publishBulletinThrough(ReceptionPipeline& pipeline, MqttPublisher& publisher,
                            std::string_view text, std::string_view timestamp) {
    // The views point into the caller's data; they are copied into strings so the job still has
    // them when it runs later on the output thread.
    pipeline.write(kSpool, "bulletins",
                   [&publisher, text = std::string(text),
                    timestamp = std::string(timestamp)]() -> std::string {
                       std::string error;
                       if (publisher.publishBulletin(text, timestamp, &error)) return {};
                       return error.empty() ? std::string("unknown error") : error;
                   });
}

RecordOutput mqttRecordOutput(ReceptionPipeline& pipeline, MqttPublisher& publisher,
                              const RecordOrbits* orbits) {
    RecordOutput output;
    output.name = kSpool;
    // The position and error arguments are unused: the record is only queued here, and whether it
    // reached the spool is reported later by the job's answer. With orbits, which an earlier
    // output filled, at(group, n) supplies this record's orbit.
    output.record = [&pipeline, &publisher, orbits](const RecordStore& store, RecordGroup group,
                                                    std::size_t n, std::size_t, std::string&) {
        publishRecordThrough(pipeline, publisher, store, group, n,
                             orbits ? orbits->at(group, n) : nullptr);
        return true;
    };
    output.bulletin = [&pipeline, &publisher](std::string_view text, std::string_view timestamp,
                                              std::string&) {
        publishBulletinThrough(pipeline, publisher, text, timestamp);
        return true;
    };
    return output;
}

}  // namespace tarvik
