// Records of any station, timestamp and channel values as the MQTT feed
// publishes them, read back by a JSON parser: the topic names the station as
// given (one level, its '/', '+' and '#' as '_'), each payload gives back the
// record's group, place, timestamp, hex dump and every value exactly, and a
// bulletin's payload its text and timestamp.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzed_records.h"
#include "json_lines.h"
#include "mqtt_publisher.h"

namespace {

// Just enough JSON for these payloads: objects, arrays, strings, numbers.
struct Json {
    enum class Kind { Number, Text, Array, Object } kind = Kind::Number;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;
};

class Parser {
  public:
    explicit Parser(std::string_view text) : t_(text) {}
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
        if (t_.front() == '"') {
            auto s = string();
            if (!s) return std::nullopt;
            v.kind = Json::Kind::Text;
            v.text = std::move(*s);
        } else if (take('[')) {
            v.kind = Json::Kind::Array;
            if (!take(']')) {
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
                    if (!member || !v.members.emplace(*key, std::move(*member)).second)
                        return std::nullopt;
                } while (take(','));
                if (!take('}')) return std::nullopt;
            }
        } else {
            // JSON's number grammar: no '+', no leading zeros, digits both sides of '.'.
            std::size_t end = 0;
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
            const auto [stop, ec] =
                std::from_chars(number.data(), number.data() + number.size(), v.number);
            if (ec != std::errc() || stop != number.data() + number.size()) return std::nullopt;
            t_.remove_prefix(end);
        }
        return v;
    }

    std::string_view t_;
};

const Json* member(const Json& object, const char* name, Json::Kind kind) {
    const auto it = object.members.find(name);
    return it == object.members.end() || it->second.kind != kind ? nullptr : &it->second;
}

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
    std::string level = in.station;
    for (char& c : level) {
        if (c == '/' || c == '+' || c == '#') c = '_';
    }
    if (level.empty()) level = "_";  // the station's own bytes (UTF-8) otherwise
    if (tarvik::mqttTopic(settings, "beacon") != "tarvik2/" + level + "/beacon") __builtin_trap();

    const std::string timestamp = tarvik::latin1ToUtf8(in.timestamp);
    static constexpr const char* kGroups[] = {"beacon", "mem", "adcs"};
    for (tarvik::RecordGroup group : tarvik::kAllGroups) {
        for (std::size_t n = 1; n <= in.store.count(group); ++n) {
            const std::size_t position = n % 2 ? 0 : n + 1000;
            const auto [leaf, payload] =
                tarvik::MqttPublisher::recordMessage(in.store, group, n, position);
            if (leaf != kGroups[static_cast<int>(group)]) __builtin_trap();
            const std::optional<Json> json = Parser(payload).document();
            if (!json || json->kind != Kind::Object || json->members.size() != 5) __builtin_trap();
            const Json* g = member(*json, "group", Kind::Text);
            const Json* p = member(*json, "position", Kind::Number);
            const Json* t = member(*json, "timestamp", Kind::Text);
            const Json* h = member(*json, "hex", Kind::Text);
            const Json* values = member(*json, "values", Kind::Array);
            if (!g || !p || !t || !h || !values) __builtin_trap();
            if (g->text != leaf || p->number != static_cast<double>(position == 0 ? n : position) ||
                t->text != timestamp || h->text != in.store.hexDumpAt(group, n)) {
                __builtin_trap();
            }
            tarvik::ChannelValues expected;
            in.store.valuesAt(group, n, expected);
            if (values->items.size() != expected.size()) __builtin_trap();
            for (std::size_t c = 0; c < expected.size(); ++c) {
                if (!sameJsonValue(values->items[c], expected[c])) __builtin_trap();
            }
        }
    }

    std::ostringstream bulletin;
    tarvik::writeBulletinLine(bulletin, in.station, in.timestamp);
    std::string line = bulletin.str();
    if (line.empty() || line.back() != '\n') __builtin_trap();
    line.pop_back();
    const std::optional<Json> json = Parser(line).document();
    if (!json || json->kind != Kind::Object || json->members.size() != 2) __builtin_trap();
    const Json* text = member(*json, "bulletin", Kind::Text);
    const Json* time = member(*json, "timestamp", Kind::Text);
    if (!text || !time || text->text != tarvik::latin1ToUtf8(in.station) ||
        time->text != timestamp) {
        __builtin_trap();
    }
    return 0;
}
