// The orbit in tarvik2-decode: the next passes over the station from an
// element set (--tle, --next-passes), and each record's place on the orbit
// and in the station's sky (--orbit).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "frames.h"
#include "passes.h"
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
// fills in the station and the catalogue number when all is well. `jsonRecords`:
// the records are written as JSON lines, the only output that carries the orbit;
// `passLines`: --passes, whose lines the element set completes.
std::string checkOrbitOptions(OrbitOptions& options, double latitude, double longitude,
                              bool stationGiven, long long norad, bool readsRecords,
                              bool jsonRecords, bool passLines = false);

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

// The record lines written to stream() reach `out` with an "orbit" object
// added: the point below the satellite, its height, its azimuth, elevation and
// range from the station, and sunlight, at the record's time. Other lines
// pass unchanged. Without open() everything passes unchanged.
class OrbitRecordLines {
  public:
    explicit OrbitRecordLines(std::ostream& out);
    ~OrbitRecordLines();
    OrbitRecordLines(const OrbitRecordLines&) = delete;
    OrbitRecordLines& operator=(const OrbitRecordLines&) = delete;

    // Reads the element set; false with the fault told on `err`.
    bool open(const OrbitOptions& options, std::ostream& err);
    std::ostream& stream();
    // Passes on what is left and tells on `err` how many records had no orbit and why.
    void finish(std::ostream& err);

  private:
    class Buffer;
    std::ostream& out_;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// The "orbit" object of one time, e.g. {"lat":49.1234,...,"sunlit":true};
// "null" when the elements give no position then (the reason in `why`).
std::string orbitObject(const orbit::Sgp4& satellite, const orbit::Station& station,
                        double unixSeconds, std::string& why);

}  // namespace tarvik
