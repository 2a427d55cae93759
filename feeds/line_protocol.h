// Records as InfluxDB line protocol, one point per record: the measurement
// names the packet kind, the tags the station and where the record came from,
// one field per channel of the record's kind, and the time in nanoseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "channel_number_texts.h"
#include "record_store.h"

namespace tarvik {

// "tarvik2_beacon", "tarvik2_mem", "tarvik2_adcs".
std::string_view measurementName(RecordGroup group);

// The field name of channel c: its table name in lower case, trimmed, '+' and
// a '-' that begins a word spelt "plus_" and "minus_", '#' dropped, every other
// run of characters but letters and digits one '_' ("batt A voltage" ->
// "batt_a_voltage", "-X panel temp" -> "minus_x_panel_temp",
// "Quarternion #1" -> "quarternion_1", "Magfield X" -> "magfield_x").
std::string fieldName(int c);

// Where the records come from, the "source" tag.
enum class PointSource { File, Live, Archive };
std::string_view sourceName(PointSource source);

// A tag value or key as the line protocol takes it: ',', '=', ' ' and '\'
// escaped; line ends (which no escape can carry) become blanks. Latin-1 bytes
// become UTF-8.
std::string escapeTag(std::string_view latin1);

// Seconds since 1970 of a record's timestamp text; nothing when it is not a
// time ("2017-03-04 10:15:00 UTC" is one, an empty text or a bare date is not).
std::optional<std::int64_t> recordSecond(std::string_view timestamp);

// Turns records into points. The time of a point is its record's second plus,
// in nanoseconds, the number of earlier records of the same kind in the same
// second (0, 1, 2 …): the records of one second do not replace one another,
// and the same records encoded again give the same points. One encoder serves
// one station and source; records are taken in their store's order.
class LineProtocolEncoder {
  public:
    LineProtocolEncoder(std::string_view station, PointSource source);

    // Appends the point of record n of the group, line end included. A record
    // without a time (or one outside the database's years 1677 to 2262) gives
    // nothing, is counted and false is returned. Values
    // that are not finite are left out (the line protocol has no form for them).
    bool appendPoint(std::string& out, const RecordStore& store, RecordGroup group, std::size_t n);

    // Every record of the store, in list order (beacon, MEM, ADCS), written to
    // `sink` in pieces of about a megabyte; `sink` returns false to stop.
    // Returns false when the sink stopped.
    template <typename Sink>
    bool appendStore(const RecordStore& store, Sink&& sink);

    std::size_t untimed() const { return untimed_; }
    std::size_t points() const { return points_; }

  private:
    std::string tags_;  // ",source=…,station=…" (keys sorted, as the database keeps them)
    std::unordered_map<std::int64_t, std::uint32_t> taken_[3];  // records per second, per kind
    std::size_t untimed_ = 0;
    std::size_t points_ = 0;
    ChannelNumberTexts numbers_;
};

template <typename Sink>
bool LineProtocolEncoder::appendStore(const RecordStore& store, Sink&& sink) {
    constexpr std::size_t kPiece = 1 << 20;
    std::string text;
    text.reserve(kPiece + 8192);
    for (RecordGroup group : kAllGroups) {
        const std::size_t count = store.count(group);
        for (std::size_t n = 1; n <= count; ++n) {
            appendPoint(text, store, group, n);
            if (text.size() >= kPiece) {
                if (!sink(std::string_view(text))) return false;
                text.clear();
            }
        }
    }
    return text.empty() || sink(std::string_view(text));
}

}  // namespace tarvik
