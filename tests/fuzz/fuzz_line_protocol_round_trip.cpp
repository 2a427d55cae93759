// Records of any station, timestamp and channel values as line protocol,
// read back by a parser of the protocol as the database reads it: one point
// per timed record with a finite value, its measurement, the station's name
// as given, each finite value exactly, no other field, and the point's time.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel_catalogue.h"
#include "fuzzed_records.h"
#include "line_protocol.h"

namespace {

struct Point {
    std::string measurement;
    std::map<std::string, std::string> tags;
    std::map<std::string, double> fields;
    std::map<std::string, std::string> texts;  // string fields
    std::int64_t time = 0;
};

// Up to an unescaped character of `stops`, unescaping "\x" for x in `escaped`
// (as the database reads: any other backslash is part of the text).
std::string token(std::string_view& text, std::string_view stops, std::string_view escaped) {
    std::string out;
    while (!text.empty() && stops.find(text.front()) == std::string_view::npos) {
        if (text.front() == '\\' && text.size() > 1 &&
            escaped.find(text[1]) != std::string_view::npos) {
            text.remove_prefix(1);
        }
        out.push_back(text.front());
        text.remove_prefix(1);
    }
    return out;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

std::optional<Point> parsePoint(std::string_view line) {
    Point p;
    p.measurement = token(line, ", ", ", ");
    while (take(line, ',')) {
        std::string key = token(line, "=", ",= ");
        if (!take(line, '=')) return std::nullopt;
        std::string value = token(line, ", ", ",= ");
        if (key.empty() || value.empty() || !p.tags.emplace(key, value).second) return std::nullopt;
    }
    if (!take(line, ' ')) return std::nullopt;
    do {
        std::string key = token(line, "=", ",= ");
        if (!take(line, '=')) return std::nullopt;
        if (take(line, '"')) {  // a string field: ours hold no quote or backslash
            const std::size_t close = line.find('"');
            if (close == std::string_view::npos) return std::nullopt;
            if (!p.texts.emplace(key, std::string(line.substr(0, close))).second) return std::nullopt;
            line.remove_prefix(close + 1);
            continue;
        }
        const std::size_t end = line.find_first_of(", ");
        const std::string_view number = line.substr(0, end);
        double value = 0;
        const auto [stop, ec] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec != std::errc() || stop != number.data() + number.size()) return std::nullopt;
        line.remove_prefix(number.size());
        if (!p.fields.emplace(key, value).second) return std::nullopt;
    } while (take(line, ','));
    if (!take(line, ' ')) return std::nullopt;
    const auto [stop, ec] = std::from_chars(line.data(), line.data() + line.size(), p.time);
    if (ec != std::errc() || stop != line.data() + line.size()) return std::nullopt;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvik::fuzzing::FuzzedRecords in;
    tarvik::fuzzing::fillRecords(data, size, in);
    std::string text;
    tarvik::LineProtocolEncoder encoder(in.station, tarvik::PointSource::Live);
    (void)encoder.appendStore(in.store, [&text](std::string_view piece) {
        text += piece;
        return true;
    });

    // The station as the database reads it back: line ends as blanks, and
    // backslashes that end it (which cannot be written) as '_'.
    std::string station = in.station;  // its own bytes (UTF-8)
    std::size_t kept = station.size();
    while (kept > 0 && station[kept - 1] == '\\') --kept;
    for (std::size_t i = 0; i < station.size(); ++i) {
        if (station[i] == '\n' || station[i] == '\r') {
            station[i] = ' ';
        } else if (i >= kept) {
            station[i] = '_';
        }
    }
    const std::optional<std::int64_t> second = tarvik::recordSecond(in.timestamp);
    const bool timed = second && *second >= -9223372036 && *second <= 9223372035;

    std::string_view rest = text;
    for (tarvik::RecordGroup group : tarvik::kAllGroups) {
        for (std::size_t n = 1; n <= in.store.count(group); ++n) {
            if (!timed) continue;
            std::map<std::string, double> fields;
            const tarvik::ChannelRange range = tarvik::ChannelCatalogue::channelsOf(group);
            for (int c = range.first; c <= range.last; ++c) {
                const double v = in.store.valueAt(group, n, c);
                if (std::isfinite(v)) fields.emplace(tarvik::fieldName(c), v);
            }
            if (fields.empty()) continue;
            const std::size_t end = rest.find('\n');
            if (end == std::string_view::npos) __builtin_trap();
            const std::optional<Point> p = parsePoint(rest.substr(0, end));
            rest.remove_prefix(end + 1);
            if (!p || p->measurement != tarvik::measurementName(group)) __builtin_trap();
            std::map<std::string, std::string> tags;
            if (!in.station.empty()) tags.emplace("station", station);
            const std::map<std::string, std::string> texts{{"source", "live"}};
            if (p->tags != tags || p->texts != texts || p->fields.size() != fields.size())
                __builtin_trap();
            for (const auto& [key, value] : fields) {
                const auto it = p->fields.find(key);
                if (it == p->fields.end() || !tarvik::fuzzing::sameValue(it->second, value))
                    __builtin_trap();
            }
            const std::int64_t time =
                tarvik::pointTime(*second, in.store.storedFrameAt(group, n).fromPosition18);
            if (p->time != time) __builtin_trap();
        }
    }
    if (!rest.empty()) __builtin_trap();
    return 0;
}
