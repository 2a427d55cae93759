// Records as MQTT payloads made for dashboards: one JSON object per record
// with the record's own channels by name and their units, its reception time
// in ISO 8601, the station, the group and an id that is the same for the same
// frame received in the same second, in any run or program, so that a
// subscriber can drop the duplicates QoS 1 allows:
//   {"time":"2017-03-04T10:15:00Z","station":"GS1","group":"beacon",
//    "id":"5f0c2a9e11d04b7c","channels":{"beacon rate":30,…},"units":{"beacon rate":"sec",…}}
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "record_orbit.h"
#include "record_store.h"

namespace tarvik {

// A record's topic level and "group": "beacon", "mem", "adcs".
std::string_view groupLeaf(RecordGroup group);

// Channel c's name in payloads: its table name without the blanks around it,
// in UTF-8 ("batt A voltage"); unique within its group.
const std::string& payloadChannelName(int c);
// Its unit in UTF-8 ("mV", "µT"), empty when it has none.
const std::string& payloadChannelUnit(int c);
// Its topic level for per-channel topics: the database's field name
// ("batt_a_voltage", "minus_x_panel_temp"), so "+X" and "-X" stay apart.
const std::string& channelSlug(int c);

// "2017-03-04T10:15:00Z" for seconds since 1970.
std::string isoUtcTime(std::int64_t second);

// The first 16 hex digits of the SHA-256 of the frame's bytes from position
// 18 on (trailing zeros left out, as the store reads them back), followed by
// the reception second as 8 bytes, most significant first (nothing for a
// record without a time).
std::string recordId(std::span<const std::uint8_t> fromPosition18,
                     std::optional<std::int64_t> second);

// The payload of record n of the group; "time" is null for a record without
// a time. Values are the numbers the JSON Lines write ("NaN" and the
// infinities as texts); "units" holds the channels that have one. With an
// orbit, "orbit" follows as the JSON Lines write it ({"lat":…,"sunlit":true}).
std::string recordPayload(const RecordStore& store, RecordGroup group, std::size_t n,
                          std::string_view stationUtf8, const RecordOrbit* orbit = nullptr);

// {"bulletin":"…","time":"2017-03-04T10:15:00Z"}: a bulletin received live,
// its Latin-1 text in UTF-8, "time" null when the timestamp is not a time.
std::string bulletinPayload(std::string_view latin1Text, std::string_view timestamp);

// A UTF-8 text as a JSON string, quotes included; '"', '\' and the control
// characters escaped.
void appendJsonUtf8(std::string& out, std::string_view utf8);

}  // namespace tarvik
