/*
 * Loads one element set from a TLE file and uses it in three ways. It writes the coming passes
 * over the station as JSON lines. It adds an overpass object to each pass of received records. It
 * gives each record the satellite's position and how the station saw it. Record orbits are made
 * either for a whole RecordStore, in runs spread over slots, or one record at a time as a live
 * output. Both ways count the records left without an orbit in OrbitGaps and report them once at
 * the end. checkOrbitOptions has to succeed first, because it fills in the station and the
 * catalogue number that the rest reads.
 */
#include "orbit_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "decode_options.h"
#include "json_lines.h"
#include "observation.h"
#include "pass_prediction.h"
#include "record_runs.h"
#include "time_text.h"
#include "tle.h"

namespace tarvik {
namespace {

// to_chars writes no terminator, so the text ends at end.ptr. In fixed format with one decimal,
// 123.456 becomes "123.5".
void appendFixed(std::string& out, double value, int decimals) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, end.ptr);
}

// "2026-12-14T10:15:03Z" of a time rounded to the second.
std::string isoTime(double unixSeconds) {
    // The time is rounded to the nearest second. The first 19 characters are "YYYY-MM-DD
    // hh:mm:ss", and index 10 is the space between the date and the time.
    std::string text = utcTimestampText(static_cast<std::int64_t>(std::llround(unixSeconds)));
    text.resize(19);  // drop " UTC"
    text[10] = 'T';
    return text + 'Z';
}

// "aos":…,"los":…,"max_time":…,"max_elevation":…,"aos_azimuth":…,"los_azimuth":…
// of an overpass, as the pass lines of both commands write it.
void appendOverpass(std::string& out, const orbit::PredictedPass& pass) {
    // Writes only the fields, with no braces, so each caller can open the object and add its own
    // fields around them.
    out += "\"aos\":\"" + isoTime(pass.aos) + "\",\"los\":\"" + isoTime(pass.los) +
           "\",\"max_time\":\"" + isoTime(pass.maxTime) + "\",\"max_elevation\":";
    appendFixed(out, pass.maxElevationDeg, 1);
    out += ",\"aos_azimuth\":";
    appendFixed(out, pass.aosAzimuthDeg, 1);
    out += ",\"los_azimuth\":";
    appendFixed(out, pass.losAzimuthDeg, 1);
}

// The element set the options name, or null with the fault told.
std::optional<orbit::Elements> loadElements(const OrbitOptions& options, std::ostream& err) {
    // A file that cannot be read is reported with its own error. A null from selectEntry is
    // reported with the catalogue number that was asked for.
    const orbit::TleFileResult file = orbit::readTleFile(options.tlePath);
    if (!file.ok) {
        err << kDecodeProgram << ": " << file.error << '\n';
        return std::nullopt;
    }
    const orbit::Elements* entry = orbit::selectEntry(file.entries, options.norad);
    if (entry == nullptr) {
        err << kDecodeProgram << ": " << options.tlePath << ": no element set of catalogue number "
            << options.norad << '\n';
        return std::nullopt;
    }
    return *entry;
}

// Element sets age: past two weeks a prediction may be minutes off.
constexpr double kStaleDays = 14.0;

// days is a distance from the epoch in either direction. Exactly 14 days prints nothing; 14.6 days
// prints as 15.
void warnIfStale(double days, std::ostream& err) {
    if (days <= kStaleDays) return;
    err << kDecodeProgram << ": the element set's epoch lies " << std::llround(days)
        << " days from the times asked for: positions and passes may be far off\n";
}

}  // namespace

void addOrbitOptions(CLI::App& app, OrbitOptions& options) {
    // CLI11 takes an empty string from the check as acceptance and any other string as the message
    // shown.
    app.add_option("--tle", options.tlePath,
                   "Read the satellite's orbital elements from FILE (two-line element sets, "
                   "with or without name lines): the set of --norad, else the first")
        ->type_name("FILE")
        ->check([](const std::string& value) {
            return value.empty() ? std::string("FILE must not be empty") : std::string();
        });
    // The option is kept in next so that --min-elevation can require it through needs.
    auto* next = app.add_option("--next-passes", options.nextPasses,
                                "Write the next N passes over the station (--latitude, "
                                "--longitude, --altitude) as JSON lines, from now or --since")
                     ->type_name("N")
                     ->check(CLI::Range(1, 1000));
    app.add_option("--min-elevation", options.minElevationDeg,
                   "With --next-passes: the elevation that starts and ends a pass (default 0)")
        ->type_name("DEG")
        ->check(CLI::Range(-5.0, 89.0))
        ->needs(next);
    app.add_flag("--orbit", options.recordOrbit,
                 "Add to each record where the satellite was (latitude, longitude, height) and "
                 "how the station saw it (azimuth, elevation, range, sunlit), from --tle: an "
                 "\"orbit\" object in JSON lines and MQTT payloads, columns after the channels "
                 "in --csv, fields lat, lon, alt_km, azimuth, elevation, range_km and sunlit in "
                 "line protocol (--influx-out, --influx)");
    app.add_option("--altitude", options.altitudeM,
                   "The station's height above the WGS-84 ellipsoid in metres (default 0)")
        ->type_name("M")
        ->check(CLI::Range(-500.0, 9000.0));
}

// Returns an empty string when the options fit together, or else the first message whose check
// fails. Nothing is needed when there are no --next-passes, no --orbit, and no pass lines with a
// TLE; in that case a lone --tle is the only error. name blames, in order, --next-passes, then
// --orbit, then --passes with --tle. station and norad are set only when every check passes, and
// norad is narrowed to int.
std::string checkOrbitOptions(OrbitOptions& options, double latitude, double longitude,
                              bool stationGiven, long long norad, bool readsRecords,
                              bool recordOutputs, bool passLines) {
    const bool wanted = options.nextPasses > 0 || options.recordOrbit;
    if (!wanted && !(passLines && !options.tlePath.empty())) {
        if (!options.tlePath.empty()) return "--tle needs --next-passes, --orbit or --passes";
        return {};
    }
    const char* name = options.nextPasses > 0 ? "--next-passes" : options.recordOrbit ? "--orbit" : "--passes with --tle";
    if (options.tlePath.empty()) return std::string(name) + " needs --tle FILE";
    if (!stationGiven) return std::string(name) + " needs the station's --latitude and --longitude";
    if (options.nextPasses > 0 && options.recordOrbit)
        return "--next-passes writes passes, not records: leave out --orbit";
    if (options.nextPasses > 0 && readsRecords)
        return "--next-passes reads no captures, archive or live source";
    if (options.recordOrbit && passLines)
        return "--orbit adds to the records, not to --passes (--passes with --tle gives each "
               "pass its overpass)";
    if (options.recordOrbit && !recordOutputs)
        return "--orbit adds to the records: add --json, --csv, --influx-out, --influx or --mqtt "
               "(TLM carries no orbit)";
    options.station = {latitude, longitude, options.altitudeM};
    options.norad = static_cast<int>(norad);
    return {};
}

// Returns false after loadElements has reported the fault. Until this succeeds, satellite_ stays
// empty and fields returns nothing.
bool PassOrbits::open(const OrbitOptions& options, std::ostream& err) {
    const auto elements = loadElements(options, err);
    if (!elements) return false;
    satellite_.emplace(*elements);
    station_ = options.station;
    return true;
}

// Returns text that begins with a comma, to be appended inside the pass's own JSON object. It is
// empty when no satellite is open or p is not a pass index.
std::string PassOrbits::fields(const RecordStore& store, const PassIndex& passes,
                               std::size_t p) const {
    if (!satellite_ || p >= passes.passes().size()) return {};
    const Pass& pass = passes.passes()[p];
    // Records received while the satellite was below the horizon.
    std::size_t below = 0;
    for (RecordGroup group : kAllGroups) {
        const auto g = static_cast<std::size_t>(group);
        if (pass.frames[g] == 0) continue;
        // Positions between the first and last record of a group may belong to other passes, so
        // passOf filters them out. A record counts as below the horizon only if its time parses,
        // propagation succeeds and the elevation is negative.
        for (std::size_t n = pass.firstPosition[g]; n <= pass.lastPosition[g]; ++n) {
            if (passes.passOf(group, n) != static_cast<int>(p)) continue;
            const auto time = utcSecondsOfReadersTime(store.timestampAt(group, n));
            double elevation = 0;
            orbit::PropagationError error = orbit::PropagationError::None;
            if (time && orbit::elevationAt(*satellite_, station_, static_cast<double>(*time),
                                           elevation, error) &&
                elevation < 0) {
                ++below;
            }
        }
    }
    // The overpass under way a minute before the first record, or the next
    // one; it belongs to the pass only when it began before the last record.
    constexpr double kLead = 60;
    // Only one pass is searched for, starting kLead seconds early. Example: records from 1000 to
    // 1500 give a search from 940. A predicted AOS of 1550 is taken, since it is not past 1560,
    // but an AOS of 1600 writes nulls.
    const orbit::PassPredictionResult found = orbit::predictPasses(
        *satellite_, station_, static_cast<double>(pass.start) - kLead, 1);
    std::string out = ",\"orbit\":{";
    if (!found.passes.empty() && found.passes.front().aos <= static_cast<double>(pass.end) + kLead) {
        appendOverpass(out, found.passes.front());
    } else {
        out += "\"aos\":null,\"los\":null,\"max_time\":null,\"max_elevation\":null,"
               "\"aos_azimuth\":null,\"los_azimuth\":null";
    }
    // below_horizon is written in both cases, so it never depends on whether an overpass was
    // found.
    out += ",\"below_horizon\":" + std::to_string(below) + '}';
    return out;
}

// Writes up to options.nextPasses lines, starting at since or at the current time with fractions
// of a second. The staleness warning measures only from that start time.
int runNextPasses(const OrbitOptions& options, std::optional<std::int64_t> since, std::ostream& out,
                  std::ostream& err) {
    const auto elements = loadElements(options, err);
    if (!elements) return 1;
    const double from =
        since ? static_cast<double>(*since)
              : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
    orbit::PassSearch search;
    search.minElevationDeg = options.minElevationDeg;
    const orbit::Sgp4 satellite(*elements);
    warnIfStale(std::fabs(from - elements->epochUnixSeconds) / 86400.0, err);
    const orbit::PassPredictionResult result =
        orbit::predictPasses(satellite, options.station, from, options.nextPasses, search);
    // Passes found before a failure are still written, and then the error returns 1.
    for (const orbit::PredictedPass& pass : result.passes) {
        std::string line = "{";
        appendOverpass(line, pass);
        line += ",\"sunlit\":\"";
        line += orbit::passSunlightName(pass.sunlight);
        line += "\"}\n";
        out << line;
    }
    if (!result.ok) {
        err << kDecodeProgram << ": " << options.tlePath << ": " << result.error << '\n';
        return 1;
    }
    // Finding fewer passes than asked for is only reported: for example, 3 of 10 within the search
    // horizon still returns 0.
    if (static_cast<int>(result.passes.size()) < options.nextPasses) {
        err << kDecodeProgram << ": " << result.passes.size() << " of " << options.nextPasses
            << " passes within " << search.horizonDays << " days\n";
    }
    return 0;
}

// On failure, why gets the described error and result is left unchanged. On success, result is
// filled with latitude, longitude and height in km, then azimuth, elevation, range in km and
// sunlit, in that order.
bool recordOrbitAt(const orbit::Sgp4& satellite, const orbit::Station& station, double unixSeconds,
                   RecordOrbit& result, std::string& why) {
    const orbit::Observation o = orbit::observe(satellite, station, unixSeconds);
    if (!o.ok()) {
        why = orbit::describe(o.error);
        return false;
    }
    result = {o.place.latitudeDeg, o.place.longitudeDeg, o.place.altitudeKm, o.look.azimuthDeg,
              o.look.elevationDeg, o.look.rangeKm,       o.light.sunlit};
    return true;
}

// On failure a null orbit is appended and why says the reason, so the caller always gets an
// object's text.
std::string orbitObject(const orbit::Sgp4& satellite, const orbit::Station& station,
                        double unixSeconds, std::string& why) {
    RecordOrbit place;
    const bool found = recordOrbitAt(satellite, station, unixSeconds, place, why);
    std::string text;
    appendOrbitObject(text, found ? &place : nullptr);
    return text;
}

// The fault has already been reported when this returns nothing, so the caller only needs to stop.
std::optional<orbit::Sgp4> openSatellite(const OrbitOptions& options, std::ostream& err) {
    const auto elements = loadElements(options, err);
    if (!elements) return std::nullopt;
    return orbit::Sgp4(*elements);
}

namespace {

// What a run's records lacked, told once at the end.
struct OrbitGaps {
    // A record whose timestamp does not parse.
    std::size_t untimed = 0;
    // A record with a time for which propagation gave no position.
    std::size_t withoutOrbit = 0;
    double farthestDays = 0;  // the record farthest from the elements' epoch
    // Only the first reason met is kept. Later failures add to the counts only.
    std::string why;

    // Prints nothing when both counts are zero and no record lies more than 14 days from the
    // epoch.
    void tell(std::ostream& err) const {
        warnIfStale(farthestDays, err);
        if (untimed > 0)
            err << kDecodeProgram << ": " << untimed << " records without a time have no orbit\n";
        if (withoutOrbit > 0) {
            err << kDecodeProgram << ": " << withoutOrbit
                << " records have no orbit: the elements give no position (" << why << ")\n";
        }
    }
};

}  // namespace

RecordOrbits recordOrbitsOf(const orbit::Sgp4& satellite, const orbit::Station& station,
                            const RecordStore& store, std::ostream& err) {
    RecordOrbits orbits;
    // Every group is sized to its full record count before any run starts, so the runs only write
    // into slots that already exist.
    for (RecordGroup group : kAllGroups) orbits.resize(group, store.count(group));
    const double epoch = satellite.elements().epochUnixSeconds;
    // Runs of records side by side on every core, each into its own part of
    // the table (sized beforehand, so nothing moves), its gaps counted apart.
    constexpr std::size_t kRunRecords = 4096;
    // Runs hold up to kRunRecords records each. Each worker slot has its own OrbitGaps, so no
    // counter is shared between runs that work at the same time.
    const std::vector<RecordRun> runs = recordRuns(store, kRunRecords);
    std::vector<OrbitGaps> runGaps(runSlots());
    OrbitGaps gaps;
    formatRunsInOrder(
        runs,
        [&](const RecordRun& run, std::size_t slot) {
            OrbitGaps& counted = runGaps[slot];
            // Counts start again from zero for each run given to the slot, and they reach gaps
            // only through the merging callback.
            counted = {};
            // Records of one second share their timestamp's text, and so its orbit.
            const std::string* lastStamp = nullptr;
            std::optional<std::int64_t> time;
            std::optional<RecordOrbit> found;
            for (std::size_t n = run.first; n <= run.last; ++n) {
                const std::string& stamp = store.timestampAt(run.group, n);
                // Compares the addresses of the strings, not their text. Three records that point
                // to one stamp make a single propagation, while equal text stored separately is
                // worked out again. Resetting found keeps a failed time from taking the previous
                // second's orbit.
                if (&stamp != lastStamp) {
                    lastStamp = &stamp;
                    time = utcSecondsOfReadersTime(stamp);
                    found.reset();
                    if (time) {
                        counted.farthestDays =
                            std::max(counted.farthestDays,
                                     std::fabs(static_cast<double>(*time) - epoch) / 86400.0);
                        RecordOrbit place;
                        std::string why;
                        if (recordOrbitAt(satellite, station, static_cast<double>(*time), place,
                                          why))
                            found = place;
                        else if (counted.why.empty())
                            counted.why = why;
                    }
                }
                // Each record lands in exactly one case: untimed, without an orbit, or given its
                // orbit in the table.
                if (!time)
                    ++counted.untimed;
                else if (!found)
                    ++counted.withoutOrbit;
                else
                    orbits.set(run.group, n, *found);
            }
        },
        [&](std::size_t slot) {
            const OrbitGaps& counted = runGaps[slot];
            gaps.untimed += counted.untimed;
            gaps.withoutOrbit += counted.withoutOrbit;
            gaps.farthestDays = std::max(gaps.farthestDays, counted.farthestDays);
            // The reason kept is the first non-empty one in the order the slots are merged.
            if (gaps.why.empty()) gaps.why = counted.why;
            return true;
        },
        runs.size() > 1);
    gaps.tell(err);
    return orbits;
}

// Works out each record as it arrives and stores the result, even when it is empty, so the outputs
// that read the table afterwards find an entry for every record. The live command adds this output
// before the others for that reason. Returning true means the record is always kept.
RecordOutput LiveRecordOrbits::output() {
    RecordOutput output;
    output.name = "orbit";
    output.record = [this](const RecordStore& store, RecordGroup group, std::size_t n, std::size_t,
                           std::string&) {
        std::optional<RecordOrbit> found;
        if (const auto t = utcSecondsOfReadersTime(store.timestampAt(group, n))) {
            farthestDays_ = std::max(
                farthestDays_,
                std::fabs(static_cast<double>(*t) - satellite_.elements().epochUnixSeconds) /
                    86400.0);
            RecordOrbit place;
            std::string why;
            if (recordOrbitAt(satellite_, station_, static_cast<double>(*t), place, why)) {
                found = place;
            } else {
                ++withoutOrbit_;
                if (why_.empty()) why_ = why;
            }
        } else {
            ++untimed_;
        }
        table_.set(group, n, found);
        return true;
    };
    return output;
}

void LiveRecordOrbits::finish(std::ostream& err) const {
    // Reports the running totals once, in the same form as a batch run.
    OrbitGaps{untimed_, withoutOrbit_, farthestDays_, why_}.tell(err);
}

}  // namespace tarvik
