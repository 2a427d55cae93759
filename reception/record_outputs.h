// The dashboard feeds as outputs of a reception: what each record and
// bulletin becomes for them.
#pragma once

#include "reception_pipeline.h"
#include "record_orbit.h"

namespace tarvik {

class MqttPublisher;

// Each record and bulletin published on the broker. The message is made on the receiving thread and
// put into the spool (an fsync and a rename) on the pipeline's output thread; the publisher must
// outlive the pipeline's writes (drain() first). With `orbits` (filled by an output before this
// one), each payload carries its record's orbit.
RecordOutput mqttRecordOutput(ReceptionPipeline& pipeline, MqttPublisher& publisher,
                              const RecordOrbits* orbits = nullptr);
// The same for one record or bulletin, for an output that looks up its publisher as it goes.
void publishRecordThrough(ReceptionPipeline& pipeline, MqttPublisher& publisher,
                          const RecordStore& store, RecordGroup group, std::size_t n,
                          const RecordOrbit* orbit = nullptr);
void publishBulletinThrough(ReceptionPipeline& pipeline, MqttPublisher& publisher,
                            std::string_view text, std::string_view timestamp);

}  // namespace tarvik
