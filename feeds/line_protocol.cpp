/*
 * Builds InfluxDB line-protocol text from stored records. Each line holds the measurement, the
 * optional station tag, the source field, one field per finite channel value, the orbit fields
 * when orbits are set, and a nanosecond time from pointTime. fieldKeys and fieldName give the
 * fixed "name=" prefixes, and appendPoint writes one record straight into a buffer sized
 * beforehand for the longest possible line. appendStore cuts the store into runs and formats them
 * with per-slot copies of the encoder. It hands each piece to the sink in run order, then adds the
 * copies' counts to this encoder's.
 */
#include "line_protocol.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "channel_catalogue.h"
#include "record_runs.h"
#include "json_lines.h"
#include "time_text.h"

namespace tarvik {
namespace {

// "name=" of every channel, made once: the names are fixed.
const std::array<std::string, kChannelCount>& fieldKeys() {
    // Built on the first call; the static's initialisation runs once even when several formatting
    // threads call at the same moment, so all slots share one table.
    static const std::array<std::string, kChannelCount> keys = [] {
        std::array<std::string, kChannelCount> k;
        for (int c = 0; c < kChannelCount; ++c) k[static_cast<std::size_t>(c)] = fieldName(c) + '=';
        return k;
    }();
    return keys;
}

// ",name=value" of an orbit field with a fixed number of decimals; nothing
// for a value the line protocol cannot carry or that no orbit gives.
char* writeOrbitField(char* p, std::string_view key, double v, int decimals) {
    // Written as a negated less-than so that NaN, whose comparisons are all false, is dropped
    // along with the infinities and any magnitude of 1e15 or more.
    if (!(std::fabs(v) < 1e15)) return p;
    std::memcpy(p, key.data(), key.size());
    // No bound is checked here: appendPoint reserves kJsonNumberRoom + 16 for each orbit field,
    // and every key passed in is shorter than 16 characters.
    return std::to_chars(p + key.size(), p + key.size() + kJsonNumberRoom, v,
                         std::chars_format::fixed, decimals)
        .ptr;
}

char* writeOrbitFields(char* p, const RecordOrbit& o) {
    p = writeOrbitField(p, ",lat=", o.latitudeDeg, 4);
    p = writeOrbitField(p, ",lon=", o.longitudeDeg, 4);
    p = writeOrbitField(p, ",alt_km=", o.altitudeKm, 3);
    p = writeOrbitField(p, ",azimuth=", o.azimuthDeg, 2);
    p = writeOrbitField(p, ",elevation=", o.elevationDeg, 2);
    p = writeOrbitField(p, ",range_km=", o.rangeKm, 3);
    // sunlit is a plain bool, so every point with an orbit carries it, even when all six numbers
    // were dropped.
    const std::string_view sunlit = o.sunlit ? ",sunlit=true" : ",sunlit=false";
    std::memcpy(p, sunlit.data(), sunlit.size());
    return p + sunlit.size();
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
    // Reached only for a value outside the three named groups; such a record lands in the beacon
    // measurement.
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
    // A run of separators only sets gap, which becomes a single '_' before the next word and never
    // at the start or end; "a-b" gives "a_b", while "a -b" gives "a_minus_b" because that '-'
    // follows a blank.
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
    // Reached only for a value outside the three named sources.
    return "file";
}

std::string escapeTag(std::string_view utf8) {
    // The reader takes a separator after a backslash as part of the text and
    // turns only "\,", "\=" and "\ " back: other backslashes stay as they are,
    // but none can end a value (it would hide the separator after it).
    std::size_t kept = utf8.size();
    while (kept > 0 && utf8[kept - 1] == '\\') --kept;
    // kept ends before any run of trailing backslashes; a value ending in two backslashes keeps
    // its earlier text and gets "__" in their place.
    std::string out;
    out.reserve(utf8.size() + 8);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char ch = utf8[i];
        if (ch == ',' || ch == '=' || ch == ' ') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (ch == '\n' || ch == '\r') {
            out += "\\ ";
        } else if (i >= kept) {
            out.push_back('_');
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::int64_t pointTime(std::int64_t second, std::span<const std::uint8_t> fromPosition18) {
    std::size_t size = fromPosition18.size();
    while (size > 0 && fromPosition18[size - 1] == 0) --size;
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= fromPosition18[i];
        hash *= 1099511628211ull;
    }
    // The remainder stays below one second, so the point never leaves its reception second. Within
    // appendPoint's second limits, second * 1e9 plus it fits in 64 bits at both ends; pointTime
    // itself checks no range.
    return second * 1000000000 + static_cast<std::int64_t>(hash % 1000000000);
}

std::optional<std::int64_t> recordSecond(std::string_view timestamp) {
    return utcSecondsOfReadersTime(timestamp);
}

// Only the names and orbits are taken; the counters and numbers_ start fresh, so each slot counts
// and caches on its own.
LineProtocolEncoder::LineProtocolEncoder(const LineProtocolEncoder& names)
    : tags_(names.tags_), source_(names.source_), orbits_(names.orbits_) {}

LineProtocolEncoder::LineProtocolEncoder(std::string_view station, PointSource source) {
    // A tag may not be empty: without a station name the points carry none.
    if (!station.empty()) {
        tags_ = ",station=";
        tags_ += escapeTag(station);
    }
    // The leading blank ends the measurement and tags, making source the first field; the channel
    // fields then follow it with commas.
    source_ = " source=\"";
    source_ += sourceName(source);
    source_ += '"';
}

bool LineProtocolEncoder::appendPoint(std::string& out, const RecordStore& store, RecordGroup group,
                                      std::size_t n) {
    const std::optional<std::int64_t> second = recordSecond(store.timestampAt(group, n));
    // The database's times are nanoseconds in 64 bits: seconds whose every
    // nanosecond it holds are 1677-09-21 00:12:44 to 2262-04-11 23:47:15 UTC.
    constexpr std::int64_t kFirstSecond = -9223372036;
    constexpr std::int64_t kLastSecond = 9223372035;
    if (!second || *second < kFirstSecond || *second > kLastSecond) {
        ++untimed_;
        return false;
    }
    const RecordStore::StoredFrame frame = store.storedFrameAt(group, n);
    const ChannelRange range = ChannelCatalogue::channelsOf(group);
    const auto& keys = fieldKeys();

    const std::string_view measurement = measurementName(group);
    const std::size_t start = out.size();
    const RecordOrbit* const orbit = orbits_ ? orbits_->at(group, n) : nullptr;
    // Room is an upper bound: the fixed parts plus 32 for the blank, a signed time (to_chars is
    // given 24) and the line end, plus a comma, key and the longest number text for each channel.
    std::size_t room = measurement.size() + tags_.size() + source_.size() + 32;
    if (orbit) room += 7 * (kJsonNumberRoom + 16);
    for (int c = range.first; c <= range.last; ++c) {
        room += keys[static_cast<std::size_t>(c)].size() + kJsonNumberRoom + 1;
    }
    // resize may move the storage, so begin and p are taken only after it, and out must not be
    // touched again until p has finished writing.
    out.resize(start + room);
    char* const begin = out.data() + start;
    char* p = begin;
    const auto put = [&p](std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    };
    put(measurement);
    put(tags_);
    put(source_);
    bool anyChannel = false;
    for (int c = range.first; c <= range.last; ++c) {
        // field marks the comma, so a value writeFinite refuses is rolled back together with its
        // key.
        char* const field = p;
        *p++ = ',';
        put(keys[static_cast<std::size_t>(c)]);
        if (char* const end = numbers_.writeFinite(p, c, frame)) {
            p = end;
            anyChannel = true;
        } else {
            p = field;  // not finite: the field is left out
        }
    }
    // Such a record is counted neither as untimed nor as a point; the part of the line already
    // written is cut away.
    if (!anyChannel) {  // a record without a value: nothing to write
        out.resize(start);
        return false;
    }
    if (orbit) p = writeOrbitFields(p, *orbit);
    *p++ = ' ';
    const std::int64_t ns = pointTime(*second, frame.fromPosition18);
    p = std::to_chars(p, p + 24, ns).ptr;
    *p++ = '\n';
    // Drops the unused room, leaving out ending in this line's '\n'.
    out.resize(static_cast<std::size_t>(p - out.data()));
    ++points_;
    return true;
}

bool LineProtocolEncoder::appendStore(const RecordStore& store,
                                      const std::function<bool(std::string_view)>& sink) {
    constexpr std::size_t kRunRecords = 2048;
    const std::vector<RecordRun> runs = recordRuns(store, kRunRecords);
    // Each slot has an encoder (and its table of number texts) of its own.
    struct Slot {
        std::string text;
        LineProtocolEncoder encoder;
    };
    std::vector<Slot> slots;
    slots.reserve(runSlots());
    // Each slot gets a copy made by the private constructor, so concurrent formatting never shares
    // counters or the number table.
    for (std::size_t i = 0; i < runSlots(); ++i) slots.push_back({{}, LineProtocolEncoder(*this)});
    // A single run (a small store) is formatted on this thread.
    const bool going = formatRunsInOrder(
        runs,
        [&](const RecordRun& run, std::size_t s) {
            Slot& slot = slots[s];
            // A slot is reused for later runs: its text is cleared each time, but its encoder's
            // counts keep adding up.
            slot.text.clear();
            for (std::size_t n = run.first; n <= run.last; ++n)
                slot.encoder.appendPoint(slot.text, store, run.group, n);
        },
        [&](std::size_t s) {
            const Slot& slot = slots[s];
            // A run that gave no point is skipped without calling the sink, and it does not stop
            // the output.
            return slot.text.empty() || sink(std::string_view(slot.text));
        },
        runs.size() > 1);
    // The slots' counts are added only after all formatting ends, and they add onto earlier totals
    // when appendStore is called again.
    for (const Slot& slot : slots) {
        untimed_ += slot.encoder.untimed_;
        points_ += slot.encoder.points_;
    }
    return going;
}

}  // namespace tarvik
