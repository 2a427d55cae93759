/*
 * Turns one stored record, or one bulletin, into a single JSON object and writes it as one line
 * ending in a newline, with keys kept in the order they are set. Text fields go through
 * latin1ToUtf8, and each record value goes through numberOrName.
 */
#include "json_lines.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "decode_command.h"

namespace tarvik {
namespace {

// Every group other than Beacon and Mem, Adcs included, falls through to the final return and is
// named "adcs".
const char* groupName(RecordGroup group) {
    switch (group) {
        case RecordGroup::Beacon:
            return "beacon";
        case RecordGroup::Mem:
            return "mem";
        case RecordGroup::Adcs:
            break;
    }
    return "adcs";
}

// JSON has no NaN or infinities, so these become strings. A whole value within 2^53 is written
// without a fraction (3.0 becomes 3). -0.0 stays a double so its sign survives.
nlohmann::ordered_json numberOrName(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    if (v == std::trunc(v) && std::fabs(v) <= kExactIntegers && !(v == 0 && std::signbit(v))) {
        return static_cast<std::int64_t>(v);
    }
    return v;
}

}  // namespace

void writeRecordLine(std::ostream& out, const RecordStore& store, RecordGroup group, std::size_t n) {
    const TelemetryRecord record = store.recordAt(group, n);
    nlohmann::ordered_json line;
    line["group"] = groupName(group);
    line["position"] = n;
    line["timestamp"] = latin1ToUtf8(record.timestamp);
    line["hex"] = record.hexDump;
    auto& values = line["values"] = nlohmann::ordered_json::array();
    for (double v : record.values) values.push_back(numberOrName(v));
    out << line.dump() << '\n';
}

void writeBulletinLine(std::ostream& out, std::string_view text, std::string_view timestamp) {
    nlohmann::ordered_json line;
    line["bulletin"] = latin1ToUtf8(std::string(text));
    line["timestamp"] = latin1ToUtf8(std::string(timestamp));
    out << line.dump() << '\n';
}

}  // namespace tarvik
