// Records of any station, timestamp and channel values as the MQTT feed
// publishes them, read back by a JSON parser: the topic names the station as
// given (one level, its '/', '+' and '#' as '_'), each payload gives back the
// record's group, station, ISO time (or null), id, every value of its own
// channels by name exactly and their units, and a bulletin's payload its text
// and time.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzed_records.h"
#include "channel_catalogue.h"
#include "mqtt_payload.h"
#include "mqtt_publisher.h"
#include "time_text.h"

namespace {

// Just enough JSON for these payloads: objects, arrays, strings, numbers.
struct Json {
    // The kind says which of the fields below holds the value. Members of an object are keyed by
    // name and kept unique.
    enum class Kind { Null, Number, Text, Array, Object } kind = Kind::Number;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;
};

// A recursive-descent reader that consumes t_ as it goes. It skips no whitespace, so a blank
// anywhere outside a string makes the payload fail to parse.
class Parser {
  public:
    explicit Parser(std::string_view text) : t_(text) {}
    // Bytes left after the value also reject the document, e.g. a second object or a trailing
    // newline.
    std::optional<Json> document() {
        std::optional<Json> v = value();
        if (!t_.empty()) return std::nullopt;
        return v;
    }

  private:
    bool take(char c) {
        if (t_.empty() || t_.front() != c) return false;
        t_.remove_prefix(1);
        return true;
    }
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Returns the raw bytes between the quotes with escapes resolved. A raw control byte below
    // 0x20 is rejected, as JSON requires it to be escaped.
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (!t_.empty() && t_.front() != '"') {
            const char c = t_.front();
            t_.remove_prefix(1);
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (t_.empty()) return std::nullopt;
            const char e = t_.front();
            t_.remove_prefix(1);
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(e);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    if (t_.size() < 4) return std::nullopt;
                    int code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = hex(t_[static_cast<std::size_t>(i)]);
                        if (h < 0) return std::nullopt;
                        code = code * 16 + h;
                    }
                    t_.remove_prefix(4);
                    // Codes from 0x800 upward, including surrogate halves, are refused rather than
                    // encoded in three bytes.
                    if (code >= 0x800) return std::nullopt;  // never needed for Latin-1
                    if (code < 0x80) {
                        out.push_back(static_cast<char>(code));
                    } else {
                        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
                        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                    }
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        if (!take('"')) return std::nullopt;
        return out;
    }
    std::optional<Json> value() {
        Json v;
        if (t_.empty()) return std::nullopt;
        if (t_.starts_with("null")) {
            t_.remove_prefix(4);
            v.kind = Json::Kind::Null;
        } else if (t_.front() == '"') {
            auto s = string();
            if (!s) return std::nullopt;
            v.kind = Json::Kind::Text;
            v.text = std::move(*s);
        } else if (take('[')) {
            v.kind = Json::Kind::Array;
            if (!take(']')) {
                // Each item must be followed by ',' or ']', so a trailing comma fails when value()
                // meets ']'.
                do {
                    auto item = value();
                    if (!item) return std::nullopt;
                    v.items.push_back(std::move(*item));
                } while (take(','));
                if (!take(']')) return std::nullopt;
            }
        } else if (take('{')) {
            v.kind = Json::Kind::Object;
            if (!take('}')) {
                do {
                    auto key = string();
                    if (!key || !take(':')) return std::nullopt;
                    auto member = value();
                    // A repeated key fails through emplace, so a payload cannot pass by naming a
                    // member twice.
                    if (!member || !v.members.emplace(*key, std::move(*member)).second)
                        return std::nullopt;
                } while (take(','));
                if (!take('}')) return std::nullopt;
            }
        } else {
            // JSON's number grammar: no '+', no leading zeros, digits both sides of '.'.
            std::size_t end = 0;
            // Characters that could belong to a number are gathered first and then checked against
            // the grammar. "01", "+1", ".5", "1." and "1.e5" are all rejected, while "-0.5"
            // passes.
            while (end < t_.size() &&
                   std::string_view("+-0123456789.eE").find(t_[end]) != std::string_view::npos)
                ++end;
            const std::string_view number = t_.substr(0, end);
            const std::string_view digits = number.substr(number.starts_with('-') ? 1 : 0);
            if (digits.empty() || digits.front() < '0' || digits.front() > '9' ||
                (digits.size() > 1 && digits[0] == '0' && digits[1] >= '0' && digits[1] <= '9') ||
                number.find(".e") != std::string_view::npos ||
                number.find(".E") != std::string_view::npos || number.ends_with('.')) {
                return std::nullopt;
            }
            // from_chars must use up the whole run; "1-2" stops after the 1 and is rejected.
            const auto [stop, ec] =
                std::from_chars(number.data(), number.data() + number.size(), v.number);
            if (ec != std::errc() || stop != number.data() + number.size()) return std::nullopt;
            t_.remove_prefix(end);
        }
        return v;
    }

    std::string_view t_;
};

// Gives null both when the name is missing and when its kind differs, so callers test one pointer.
const Json* member(const Json& object, const char* name, Json::Kind kind) {
    const auto it = object.members.find(name);
    return it == object.members.end() || it->second.kind != kind ? nullptr : &it->second;
}

// Non-finite values must arrive as the strings "NaN", "Infinity" or "-Infinity". Finite values
// must arrive as numbers that sameValue accepts.
bool sameJsonValue(const Json& item, double value) {
    if (item.kind == Json::Kind::Text) {
        if (std::isnan(value)) return item.text == "NaN";
        if (std::isinf(value)) return item.text == (value > 0 ? "Infinity" : "-Infinity");
        return false;
    }
    return item.kind == Json::Kind::Number && std::isfinite(value) &&
           tarvik::fuzzing::sameValue(item.number, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Kind = Json::Kind;
    tarvik::fuzzing::FuzzedRecords in;
    tarvik::fuzzing::fillRecords(data, size, in);

    tarvik::MqttSettings settings;
    settings.station = in.station;
    // The expected topic level maps each '/', '+' and '#' to '_', so "a/b#" becomes "a_b_".
    std::string level = in.station;
    for (char& c : level) {
        if (c == '/' || c == '+' || c == '#') c = '_';
    }
    if (level.empty()) level = "_";  // the station's own bytes (UTF-8) otherwise
    if (tarvik::mqttTopic(settings, "beacon") != "tarvik2/" + level + "/beacon") __builtin_trap();

    // Without a readable time, every payload's time must be JSON null instead of ISO text.
    const std::optional<std::int64_t> second = tarvik::utcSecondsOfReadersTime(in.timestamp);
    const auto sameTime = [&](const Json& time) {
        return second ? time.kind == Kind::Text && time.text == tarvik::isoUtcTime(*second)
                      : time.kind == Kind::Null;
    };
    // This table is indexed by the group's integer value, so its order must match the enum:
    // beacon, mem, adcs.
    static constexpr const char* kGroups[] = {"beacon", "mem", "adcs"};
    for (tarvik::RecordGroup group : tarvik::kAllGroups) {
        const tarvik::ChannelRange range = tarvik::ChannelCatalogue::channelsOf(group);
        for (std::size_t n = 1; n <= in.store.count(group); ++n) {
            const std::string payload = tarvik::recordPayload(in.store, group, n, in.station);
            const std::optional<Json> json = Parser(payload).document();
            // There must be exactly six members: time, station, group, id, channels and units.
            if (!json || json->kind != Kind::Object || json->members.size() != 6) __builtin_trap();
            const auto time = json->members.find("time");
            const Json* s = member(*json, "station", Kind::Text);
            const Json* g = member(*json, "group", Kind::Text);
            const Json* id = member(*json, "id", Kind::Text);
            const Json* channels = member(*json, "channels", Kind::Object);
            const Json* units = member(*json, "units", Kind::Object);
            // Time is looked up without a kind because it may be either text or null; sameTime
            // decides which one is expected.
            if (time == json->members.end() || !s || !g || !id || !channels || !units)
                __builtin_trap();
            // The id must equal recordId for the frame's position and the time, and it must be 16
            // lowercase hex characters.
            if (!sameTime(time->second) || s->text != in.station ||
                g->text != kGroups[static_cast<int>(group)] ||
                id->text != tarvik::recordId(in.store.storedFrameAt(group, n).fromPosition18,
                                             second) ||
                id->text.size() != 16 ||
                id->text.find_first_not_of("0123456789abcdef") != std::string::npos) {
                __builtin_trap();
            }
            tarvik::ChannelValues expected;
            in.store.valuesAt(group, n, expected);
            // There must be one entry per channel of the group; a range from 3 to 7 needs five.
            if (channels->members.size() != static_cast<std::size_t>(range.last - range.first + 1))
                __builtin_trap();
            // Only channels with a non-empty unit are counted, and units must list exactly those
            // and nothing else.
            std::size_t withUnits = 0;
            for (int c = range.first; c <= range.last; ++c) {
                const auto value = channels->members.find(tarvik::payloadChannelName(c));
                if (value == channels->members.end() ||
                    !sameJsonValue(value->second, expected[static_cast<std::size_t>(c)]))
                    __builtin_trap();
                const std::string& unit = tarvik::payloadChannelUnit(c);
                if (unit.empty()) continue;
                ++withUnits;
                const Json* u = member(*units, tarvik::payloadChannelName(c).c_str(), Kind::Text);
                if (!u || u->text != unit) __builtin_trap();
            }
            if (units->members.size() != withUnits) __builtin_trap();
        }
    }

    // The station serves as the bulletin text. Here it is expected after a Latin-1 to UTF-8
    // conversion, unlike the raw station member in record payloads.
    const std::string line = tarvik::bulletinPayload(in.station, in.timestamp);
    const std::optional<Json> json = Parser(line).document();
    // A bulletin payload has exactly two members, bulletin and time.
    if (!json || json->kind != Kind::Object || json->members.size() != 2) __builtin_trap();
    const Json* text = member(*json, "bulletin", Kind::Text);
    const auto time = json->members.find("time");
    if (!text || time == json->members.end() || text->text != tarvik::latin1ToUtf8(in.station) ||
        !sameTime(time->second)) {
        __builtin_trap();
    }
    return 0;
}
