// The orbit in tarvik2-decode: the next passes over the station from an
// element set (--tle, --next-passes), and each record's place on the orbit
// and in the station's sky (--orbit).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "frames.h"
#include "passes.h"
#include "reception_pipeline.h"
#include "record_orbit.h"
#include "record_store.h"
#include "sgp4.h"

namespace CLI {
class App;
}  // namespace CLI

namespace tarvik {

struct OrbitOptions {
    std::string tlePath;  // --tle FILE
    int nextPasses = 0;   // --next-passes N, 0: none
    double minElevationDeg = 0;
    bool recordOrbit = false;  // --orbit
    double altitudeM = 0;      // --altitude, the station's height above the ellipsoid
    // Filled from the station's and the satellite's own options.
    orbit::Station station;
    int norad = 0;
};

// Declares --tle, --next-passes, --min-elevation, --orbit and --altitude.
void addOrbitOptions(CLI::App& app, OrbitOptions& options);

// What is wrong with the orbit options together with the others, or empty;
// fills in the station and the catalogue number when all is well.
// `recordOutputs`: the records go out as JSON lines, CSV, line protocol or
// MQTT messages, the outputs that carry the orbit; `passLines`: --passes,
// whose lines the element set completes.
std::string checkOrbitOptions(OrbitOptions& options, double latitude, double longitude,
                              bool stationGiven, long long norad, bool readsRecords,
                              bool recordOutputs, bool passLines = false);

// The satellite of the options' element set; nothing, with the fault told on `err`.
std::optional<orbit::Sgp4> openSatellite(const OrbitOptions& options, std::ostream& err);

// Each record's orbit, worked out once for every output of the run (records
// of one timestamp share one propagation). Tells on `err` how many records
// have none and why, and an element set far from the records' times.
RecordOrbits recordOrbitsOf(const orbit::Sgp4& satellite, const orbit::Station& station,
                            const RecordStore& store, std::ostream& err);

// The orbit at one time; false (the reason in `why`) when the elements give no position then.
bool recordOrbitAt(const orbit::Sgp4& satellite, const orbit::Station& station, double unixSeconds,
                   RecordOrbit& result, std::string& why);

// Each received pass set against the overpass the elements predict: its
// highest elevation and its azimuths at AOS and LOS, and how many records were
// received while the satellite was below the station's horizon (a wrong
// element set or a wrong clock).
class PassOrbits {
  public:
    // Reads the element set; false with the fault told on `err`.
    bool open(const OrbitOptions& options, std::ostream& err);
    // ,"orbit":{"aos":…,"los":…,"max_time":…,"max_elevation":…,"aos_azimuth":…,
    // "los_azimuth":…,"below_horizon":N} for pass `pass` (0-based); the overpass
    // fields are null when none overlaps the pass.
    std::string fields(const RecordStore& store, const PassIndex& passes, std::size_t pass) const;

  private:
    std::optional<orbit::Sgp4> satellite_;
    orbit::Station station_;
};

// One JSON line per pass from `since` (now when not given). Returns the exit status.
int runNextPasses(const OrbitOptions& options, std::optional<std::int64_t> since, std::ostream& out,
                  std::ostream& err);

// Live reception: each record's orbit as it arrives, worked out by an output
// placed before the others, which read it from table() (one propagation per
// record, whatever number of outputs).
class LiveRecordOrbits {
  public:
    LiveRecordOrbits(orbit::Sgp4 satellite, orbit::Station station)
        : satellite_(std::move(satellite)), station_(station) {}
    RecordOutput output();
    const RecordOrbits& table() const { return table_; }
    // Tells on `err` how many records had no orbit and why.
    void finish(std::ostream& err) const;

  private:
    orbit::Sgp4 satellite_;
    orbit::Station station_;
    RecordOrbits table_;
    std::size_t untimed_ = 0;
    std::size_t withoutOrbit_ = 0;
    double farthestDays_ = 0;
    std::string why_;
};

// The "orbit" object of one time, e.g. {"lat":49.1234,...,"sunlit":true};
// "null" when the elements give no position then (the reason in `why`).
std::string orbitObject(const orbit::Sgp4& satellite, const orbit::Station& station,
                        double unixSeconds, std::string& why);

}  // namespace tarvik
