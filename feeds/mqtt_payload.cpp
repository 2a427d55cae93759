/*
 * Turns stored records and live bulletins into the JSON payloads sent over MQTT. A table built
 * once holds each channel's trimmed UTF-8 name, unit, field-name slug and quoted-name key, and
 * each group's finished "units" object. recordPayload joins these with the record's time, station,
 * group, id, values and orbit. recordId hashes the same trimmed frame bytes that pointTime uses,
 * together with the reception second, so repeated sends of one record share an id.
 */
#include "mqtt_payload.h"

#include <QCryptographicHash>
#include <array>
#include <cstdio>
#include <ctime>

#include "channel_catalogue.h"
#include "json_lines.h"
#include "latin1_text.h"
#include "line_protocol.h"
#include "time_text.h"

namespace tarvik {
namespace {

struct ChannelNames {
    std::array<std::string, kChannelCount> name;
    std::array<std::string, kChannelCount> unit;
    std::array<std::string, kChannelCount> slug;
    // The payload's fixed text before each value: ,"name": (the first without the comma).
    std::array<std::string, kChannelCount> key;
    // "units":{…} of each group, the same on every record.
    std::array<std::string, 3> units;
};

const ChannelNames& names() {
    // Built on the first call of any accessor, once even with concurrent callers; every later call
    // returns the same table.
    static const ChannelNames table = [] {
        ChannelNames t;
        for (int c = 0; c < kChannelCount; ++c) {
            const ChannelSpec& row = ChannelCatalogue::channel(c);
            std::string_view name = row.name;
            while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
            while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
            const auto i = static_cast<std::size_t>(c);
            // Names and units are Latin-1 in the catalogue; converting them here keeps payload
            // keys and units in UTF-8.
            t.name[i] = latin1ToUtf8(name);
            t.unit[i] = latin1ToUtf8(row.unit);
            t.slug[i] = fieldName(c);
            appendJsonUtf8(t.key[i], t.name[i]);
            // The key holds only the quoted name and its colon; recordPayload and the units loop
            // put the commas in between.
            t.key[i] += ':';
        }
        for (RecordGroup group : kAllGroups) {
            // The array is indexed by the group's enum value, one slot for each of the three
            // groups.
            std::string& units = t.units[static_cast<std::size_t>(group)];
            units = ",\"units\":{";
            const ChannelRange range = ChannelCatalogue::channelsOf(group);
            bool first = true;
            for (int c = range.first; c <= range.last; ++c) {
                const auto i = static_cast<std::size_t>(c);
                // Channels without a unit are left out, so a group with none at all gets
                // ",\"units\":{}".
                if (t.unit[i].empty()) continue;
                if (!first) units += ',';
                first = false;
                units += t.key[i];
                appendJsonUtf8(units, t.unit[i]);
            }
            units += '}';
        }
        return t;
    }();
    return table;
}

}  // namespace

std::string_view groupLeaf(RecordGroup group) {
    switch (group) {
        case RecordGroup::Beacon:
            return "beacon";
        case RecordGroup::Mem:
            return "mem";
        case RecordGroup::Adcs:
            return "adcs";
    }
    // Reached only for a value outside the three named groups.
    return "beacon";
}

const std::string& payloadChannelName(int c) { return names().name[static_cast<std::size_t>(c)]; }
const std::string& payloadChannelUnit(int c) { return names().unit[static_cast<std::size_t>(c)]; }
const std::string& channelSlug(int c) { return names().slug[static_cast<std::size_t>(c)]; }

void appendJsonUtf8(std::string& out, std::string_view utf8) {
    out.push_back('"');
    for (const char ch : utf8) {
        if (ch == '"' || ch == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out.push_back(kHex[(ch >> 4) & 0xF]);
            out.push_back(kHex[ch & 0xF]);
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
}

std::string isoUtcTime(std::int64_t second) {
    const auto t = static_cast<std::time_t>(second);
    std::tm utc{};
    // A second that gmtime_r cannot convert gives an empty text, which appendTime then writes as
    // "".
    if (!gmtime_r(&t, &utc)) return {};
    char text[40];
    // The year is printed as a long long, so years past 9999 still appear in full.
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                  static_cast<long long>(utc.tm_year) + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string recordId(std::span<const std::uint8_t> fromPosition18,
                     std::optional<std::int64_t> second) {
    // Trailing zeros are trimmed exactly as pointTime trims them, so a padded and an unpadded read
    // of one frame share an id.
    std::size_t size = fromPosition18.size();
    while (size > 0 && fromPosition18[size - 1] == 0) --size;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(fromPosition18.data(), static_cast<qsizetype>(size)));
    if (second) {
        std::array<char, 8> bytes{};
        // A negative second goes in as its two's-complement bits.
        auto s = static_cast<std::uint64_t>(*second);
        for (int i = 7; i >= 0; --i) {
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(s & 0xFF);
            s >>= 8;
        }
        hash.addData(QByteArrayView(bytes.data(), 8));
    }
    // The 16 hex digits are the digest's first 8 bytes.
    return hash.result().toHex().left(16).toStdString();
}

namespace {
void appendTime(std::string& out, std::optional<std::int64_t> second) {
    if (!second) {
        out += "null";
        return;
    }
    out += '"';
    out += isoUtcTime(*second);
    out += '"';
}
}  // namespace

std::string bulletinPayload(std::string_view latin1Text, std::string_view timestamp) {
    std::string out = "{\"bulletin\":";
    appendJsonText(out, latin1Text);
    out += ",\"time\":";
    appendTime(out, utcSecondsOfReadersTime(timestamp));
    out += '}';
    return out;
}

std::string recordPayload(const RecordStore& store, RecordGroup group, std::size_t n,
                          std::string_view stationUtf8, const RecordOrbit* orbit) {
    const ChannelNames& t = names();
    const std::optional<std::int64_t> second = utcSecondsOfReadersTime(store.timestampAt(group, n));
    std::string out;
    out.reserve(1024);
    out += "{\"time\":";
    appendTime(out, second);
    out += ",\"station\":";
    appendJsonUtf8(out, stationUtf8);
    out += ",\"group\":\"";
    out += groupLeaf(group);
    out += "\",\"id\":\"";
    out += recordId(store.storedFrameAt(group, n).fromPosition18, second);
    out += "\",\"channels\":{";
    ChannelValues values;
    store.valuesAt(group, n, values);
    const ChannelRange range = ChannelCatalogue::channelsOf(group);
    // Every channel of the group is written, including those whose value is not finite;
    // appendJsonNumber decides their form.
    for (int c = range.first; c <= range.last; ++c) {
        if (c > range.first) out += ',';
        out += t.key[static_cast<std::size_t>(c)];
        appendJsonNumber(out, values[static_cast<std::size_t>(c)]);
    }
    out += '}';
    // The units text begins with its own comma and directly follows the closing brace of
    // "channels".
    out += t.units[static_cast<std::size_t>(group)];
    if (orbit) {
        out += ",\"orbit\":";
        appendOrbitObject(out, orbit);
    }
    out += '}';
    return out;
}

}  // namespace tarvik
