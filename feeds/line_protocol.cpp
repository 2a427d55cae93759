#include "line_protocol.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "channel_catalogue.h"
#include "json_lines.h"
#include "time_text.h"

namespace tarvik {
namespace {

// "name=" of every channel, made once: the names are fixed.
const std::array<std::string, kChannelCount>& fieldKeys() {
    static const std::array<std::string, kChannelCount> keys = [] {
        std::array<std::string, kChannelCount> k;
        for (int c = 0; c < kChannelCount; ++c) k[static_cast<std::size_t>(c)] = fieldName(c) + '=';
        return k;
    }();
    return keys;
}

void appendUtf8(std::string& out, unsigned char c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string_view measurementName(RecordGroup group) {
    switch (group) {
        case RecordGroup::Beacon:
            return "tarvik2_beacon";
        case RecordGroup::Mem:
            return "tarvik2_mem";
        case RecordGroup::Adcs:
            return "tarvik2_adcs";
    }
    return "tarvik2_beacon";
}

std::string fieldName(int c) {
    std::string_view name = ChannelCatalogue::channel(c).name;
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    std::string out;
    bool gap = false;  // a separator waits to be written before the next word
    const auto word = [&](std::string_view w) {
        if (gap && !out.empty()) out.push_back('_');
        gap = false;
        out += w;
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto ch = static_cast<unsigned char>(name[i]);
        const bool wordStart = i == 0 || name[i - 1] == ' ';
        if (std::isalnum(ch)) {
            const char lower = static_cast<char>(std::tolower(ch));
            word(std::string_view(&lower, 1));
        } else if (ch == '+') {
            gap = true;
            word("plus");
            gap = true;
        } else if (ch == '-' && wordStart) {
            gap = true;
            word("minus");
            gap = true;
        } else if (ch != '#') {
            gap = true;
        }
    }
    return out;
}

std::string_view sourceName(PointSource source) {
    switch (source) {
        case PointSource::File:
            return "file";
        case PointSource::Live:
            return "live";
        case PointSource::Archive:
            return "archive";
    }
    return "file";
}

std::string escapeTag(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() + 8);
    for (const char ch : latin1) {
        if (ch == ',' || ch == '=' || ch == ' ' || ch == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (ch == '\n' || ch == '\r') {
            out += "\\ ";
        } else {
            appendUtf8(out, static_cast<unsigned char>(ch));
        }
    }
    return out;
}

std::optional<std::int64_t> recordSecond(std::string_view timestamp) {
    return utcSecondsOfReadersTime(timestamp);
}

LineProtocolEncoder::LineProtocolEncoder(std::string_view station, PointSource source) {
    tags_ = ",source=";
    tags_ += sourceName(source);
    // A tag may not be empty: without a station name the points carry none.
    if (!station.empty()) {
        tags_ += ",station=";
        tags_ += escapeTag(station);
    }
}

bool LineProtocolEncoder::appendPoint(std::string& out, const RecordStore& store, RecordGroup group,
                                      std::size_t n) {
    const std::optional<std::int64_t> second = recordSecond(store.timestampAt(group, n));
    // The database's times are nanoseconds in 64 bits: 1677-09-21 00:12:44
    // to 2262-04-11 23:47:16 UTC, whole seconds.
    constexpr std::int64_t kLastSecond = 9223372036;
    if (!second || *second < -kLastSecond || *second > kLastSecond) {
        ++untimed_;
        return false;
    }
    const std::uint32_t order = taken_[static_cast<int>(group)][*second]++;
    const RecordStore::StoredFrame frame = store.storedFrameAt(group, n);
    const ChannelRange range = ChannelCatalogue::channelsOf(group);
    const auto& keys = fieldKeys();

    const std::string_view measurement = measurementName(group);
    const std::size_t start = out.size();
    std::size_t room = measurement.size() + tags_.size() + 32;
    for (int c = range.first; c <= range.last; ++c) {
        room += keys[static_cast<std::size_t>(c)].size() + kJsonNumberRoom + 1;
    }
    out.resize(start + room);
    char* const begin = out.data() + start;
    char* p = begin;
    const auto put = [&p](std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    };
    put(measurement);
    put(tags_);
    char separator = ' ';
    for (int c = range.first; c <= range.last; ++c) {
        char* const field = p;
        *p++ = separator;
        put(keys[static_cast<std::size_t>(c)]);
        if (char* const end = numbers_.writeFinite(p, c, frame)) {
            p = end;
            separator = ',';
        } else {
            p = field;  // not finite: the field is left out
        }
    }
    if (separator == ' ') {  // a point needs a field: nothing to write
        out.resize(start);
        return false;
    }
    *p++ = ' ';
    const std::int64_t ns = *second * 1000000000 + static_cast<std::int64_t>(order);
    p = std::to_chars(p, p + 24, ns).ptr;
    *p++ = '\n';
    out.resize(static_cast<std::size_t>(p - out.data()));
    ++points_;
    return true;
}

}  // namespace tarvik
