// Records as InfluxDB line protocol, one point per record: the measurement
// names the packet kind, the tag the station, one field per channel of the
// record's kind and one saying where the record came from, and the time in
// nanoseconds, which the record itself decides (see pointTime).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "channel_number_texts.h"
#include "record_orbit.h"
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

// Where the records come from, the "source" field (a field, not a tag: the
// same record from a live run and from its recording is one point).
enum class PointSource { File, Live, Archive };
std::string_view sourceName(PointSource source);

// A tag value or key as the line protocol takes it, UTF-8 kept as it is:
// ',', '=' and ' ' escaped; line ends (which no escape can carry) become
// blanks. Backslashes stay as they are ("back\slash" is stored so), but
// those that end the name become '_': the database has no form for them.
std::string escapeTag(std::string_view utf8);

// Seconds since 1970 of a record's timestamp text; nothing when it is not a
// time ("2017-03-04 10:15:00 UTC" is one, an empty text or a bare date is not).
std::optional<std::int64_t> recordSecond(std::string_view timestamp);

// The time of a record's point in nanoseconds: its reception second plus,
// below the second, a number from 0 to 999,999,999 taken from its frame bytes
// (FNV-1a of the bytes from position 18, trailing zeros left out as the store
// reads them back). The same record gives the same point whatever run, file or
// program sends it; two different records of one second are two points (they
// meet only by a one in a billion chance).
std::int64_t pointTime(std::int64_t second, std::span<const std::uint8_t> fromPosition18);

// Turns records into points. One encoder serves one station and source.
class LineProtocolEncoder {
  public:
    LineProtocolEncoder(std::string_view station, PointSource source);
    LineProtocolEncoder(LineProtocolEncoder&&) noexcept = default;
    LineProtocolEncoder& operator=(LineProtocolEncoder&&) noexcept = default;

    // With the records' orbits, each point also carries the fields lat, lon
    // (decimal degrees, as map panels read them), alt_km, azimuth, elevation,
    // range_km and sunlit (a boolean); a record without an orbit has none of
    // them. The orbits must outlive the encoder's use of them.
    void setOrbits(const RecordOrbits* orbits) { orbits_ = orbits; }

    // Appends the point of record n of the group, line end included. A record
    // without a time (or one outside the database's years 1677 to 2262) gives
    // nothing, is counted and false is returned. Values
    // that are not finite are left out (the line protocol has no form for them).
    bool appendPoint(std::string& out, const RecordStore& store, RecordGroup group, std::size_t n);

    // Every record of the store, in list order (beacon, MEM, ADCS), written to
    // `sink` in pieces of a few thousand points; `sink` returns false to stop.
    // Returns false when the sink stopped. The pieces are made on every core
    // at once (the store is only read meanwhile) and given to `sink` in order,
    // on the calling thread.
    bool appendStore(const RecordStore& store, const std::function<bool(std::string_view)>& sink);

    std::size_t untimed() const { return untimed_; }
    std::size_t points() const { return points_; }

  private:
    // The same station and source, counting from nothing with a table of its own.
    explicit LineProtocolEncoder(const LineProtocolEncoder& names);

    std::string tags_;    // ",station=…", or nothing without a station
    std::string source_;  // " source=\"…\"", the first field
    const RecordOrbits* orbits_ = nullptr;
    std::size_t untimed_ = 0;
    std::size_t points_ = 0;
    ChannelNumberTexts numbers_;
};

}  // namespace tarvik
