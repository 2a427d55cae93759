// The records as JSON Lines, written without building a JSON tree: runs of
// records are formatted straight into large text blocks, side by side on the
// processor's cores, and the blocks are handed to the stream in order.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "record_orbit.h"
#include "record_store.h"

namespace tarvik {

// A number as JSON: whole numbers up to 2^53 as integers ("30"), others as the
// shortest text that reads back as the same double, in the customary form
// (decimal from 1e-4 up to 1e15, else "1.5e+20"); -0 as "-0.0". JSON has no
// NaN or infinity: they are written as the texts "NaN", "Infinity", "-Infinity".
void appendJsonNumber(std::string& out, double v);
// The same number written at p, which has room for kJsonNumberRoom characters;
// returns the end of what was written.
inline constexpr std::size_t kJsonNumberRoom = 32;
char* writeJsonNumber(char* p, double v);

// A Latin-1 text as a JSON string, quotes included: every byte becomes its
// UTF-8 character; '"', '\' and the control characters below 0x20 are escaped
// (\b \f \n \r \t, the others as \u00xx).
void appendJsonText(std::string& out, std::string_view latin1);

// The "orbit" object of a record, as every JSON output writes it:
// {"lat":49.1234,"lon":-12.3456,"alt_km":512.345,"azimuth":123.45,
// "elevation":12.34,"range_km":1234.567,"sunlit":true}, or null without one.
void appendOrbitObject(std::string& out, const RecordOrbit* orbit);
// The same written at p, which has room for kOrbitObjectRoom characters.
inline constexpr std::size_t kOrbitObjectRoom = 7 * (kJsonNumberRoom + 16) + 96;
char* writeOrbitObject(char* p, const RecordOrbit* orbit);

// Every record of the store, one line each: the beacon list, then MEM, then
// ADCS; the last line holds the bulletins. With `orbits`, each record line
// ends in ,"orbit":{…} (null for a record without one).
void writeJsonLines(const RecordStore& store, std::ostream& out,
                    const RecordOrbits* orbits = nullptr);

// One record as its line, for records received live. `position` is the
// record's place in the whole reception (0: n, its place in the store). With
// `orbits`, the line ends in ,"orbit":{…} as writeJsonLines writes it.
void writeRecordLine(std::ostream& out, const RecordStore& store, RecordGroup group, std::size_t n,
                     std::size_t position = 0, const RecordOrbits* orbits = nullptr);
// {"bulletin":"…","timestamp":"…"}: one bulletin received live.
void writeBulletinLine(std::ostream& out, std::string_view text, std::string_view timestamp);

}  // namespace tarvik
