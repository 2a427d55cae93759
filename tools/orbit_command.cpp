#include "orbit_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "decode_options.h"
#include "observation.h"
#include "pass_prediction.h"
#include "time_text.h"
#include "tle.h"

namespace tarvik {
namespace {

void appendFixed(std::string& out, double value, int decimals) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, end.ptr);
}

// "2026-12-14T10:15:03Z" of a time rounded to the second.
std::string isoTime(double unixSeconds) {
    std::string text = utcTimestampText(static_cast<std::int64_t>(std::llround(unixSeconds)));
    text.resize(19);  // drop " UTC"
    text[10] = 'T';
    return text + 'Z';
}

// "aos":…,"los":…,"max_time":…,"max_elevation":…,"aos_azimuth":…,"los_azimuth":…
// of an overpass, as the pass lines of both commands write it.
void appendOverpass(std::string& out, const orbit::PredictedPass& pass) {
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

void warnIfStale(double days, std::ostream& err) {
    if (days <= kStaleDays) return;
    err << kDecodeProgram << ": the element set's epoch lies " << std::llround(days)
        << " days from the times asked for: positions and passes may be far off\n";
}

}  // namespace

void addOrbitOptions(CLI::App& app, OrbitOptions& options) {
    app.add_option("--tle", options.tlePath,
                   "Read the satellite's orbital elements from FILE (two-line element sets, "
                   "with or without name lines): the set of --norad, else the first")
        ->type_name("FILE")
        ->check([](const std::string& value) {
            return value.empty() ? std::string("FILE must not be empty") : std::string();
        });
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
                 "Add to each JSON record where the satellite was (\"orbit\": latitude, "
                 "longitude, height) and how the station saw it (azimuth, elevation, range, "
                 "sunlit), from --tle");
    app.add_option("--altitude", options.altitudeM,
                   "The station's height above the WGS-84 ellipsoid in metres (default 0)")
        ->type_name("M")
        ->check(CLI::Range(-500.0, 9000.0));
}

std::string checkOrbitOptions(OrbitOptions& options, double latitude, double longitude,
                              bool stationGiven, long long norad, bool readsRecords,
                              bool jsonRecords, bool passLines) {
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
    if (options.recordOrbit && !jsonRecords)
        return "--orbit adds to the JSON records: add --json (--passes, CSV, TLM and line "
               "protocol carry no orbit)";
    options.station = {latitude, longitude, options.altitudeM};
    options.norad = static_cast<int>(norad);
    return {};
}

bool PassOrbits::open(const OrbitOptions& options, std::ostream& err) {
    const auto elements = loadElements(options, err);
    if (!elements) return false;
    satellite_.emplace(*elements);
    station_ = options.station;
    return true;
}

std::string PassOrbits::fields(const RecordStore& store, const PassIndex& passes,
                               std::size_t p) const {
    if (!satellite_ || p >= passes.passes().size()) return {};
    const Pass& pass = passes.passes()[p];
    // Records received while the satellite was below the horizon.
    std::size_t below = 0;
    for (RecordGroup group : kAllGroups) {
        const auto g = static_cast<std::size_t>(group);
        if (pass.frames[g] == 0) continue;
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
    const orbit::PassPredictionResult found = orbit::predictPasses(
        *satellite_, station_, static_cast<double>(pass.start) - kLead, 1);
    std::string out = ",\"orbit\":{";
    if (!found.passes.empty() && found.passes.front().aos <= static_cast<double>(pass.end) + kLead) {
        appendOverpass(out, found.passes.front());
    } else {
        out += "\"aos\":null,\"los\":null,\"max_time\":null,\"max_elevation\":null,"
               "\"aos_azimuth\":null,\"los_azimuth\":null";
    }
    out += ",\"below_horizon\":" + std::to_string(below) + '}';
    return out;
}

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
    if (static_cast<int>(result.passes.size()) < options.nextPasses) {
        err << kDecodeProgram << ": " << result.passes.size() << " of " << options.nextPasses
            << " passes within " << search.horizonDays << " days\n";
    }
    return 0;
}

std::string orbitObject(const orbit::Sgp4& satellite, const orbit::Station& station,
                        double unixSeconds, std::string& why) {
    const orbit::Observation o = orbit::observe(satellite, station, unixSeconds);
    if (!o.ok()) {
        why = orbit::describe(o.error);
        return "null";
    }
    std::string text = "{\"lat\":";
    appendFixed(text, o.place.latitudeDeg, 4);
    text += ",\"lon\":";
    appendFixed(text, o.place.longitudeDeg, 4);
    text += ",\"alt_km\":";
    appendFixed(text, o.place.altitudeKm, 3);
    text += ",\"azimuth\":";
    appendFixed(text, o.look.azimuthDeg, 2);
    text += ",\"elevation\":";
    appendFixed(text, o.look.elevationDeg, 2);
    text += ",\"range_km\":";
    appendFixed(text, o.look.rangeKm, 3);
    text += ",\"sunlit\":";
    text += o.light.sunlit ? "true" : "false";
    text += '}';
    return text;
}

// Collects whole lines and hands each on, a record line with its orbit added.
class OrbitRecordLines::Buffer : public std::streambuf {
  public:
    Buffer(std::ostream& out, orbit::Sgp4 satellite, orbit::Station station)
        : out_(out), satellite_(std::move(satellite)), station_(station) {}

    void passOnRest() {
        if (!line_.empty()) out_ << line_;
        line_.clear();
    }
    std::size_t withoutOrbit() const { return withoutOrbit_; }
    std::size_t untimed() const { return untimed_; }
    double farthestDays() const { return farthestDays_; }
    const std::string& why() const { return why_; }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            const char* start = s + done;
            const auto* newline = static_cast<const char*>(
                std::memchr(start, '\n', static_cast<std::size_t>(n - done)));
            if (newline == nullptr) {
                line_.append(start, static_cast<std::size_t>(n - done));
                return n;
            }
            line_.append(start, static_cast<std::size_t>(newline - start + 1));
            done += newline - start + 1;
            passOnLine();
            if (!out_) return done;
        }
        return n;
    }
    int sync() override { return out_.flush() ? 0 : -1; }

  private:
    void passOnLine() {
        static constexpr std::string_view kRecord = "{\"group\":\"";
        static constexpr std::string_view kTimestamp = ",\"timestamp\":\"";
        const std::size_t close = line_.size() >= 2 ? line_.size() - 2 : 0;
        const std::size_t at = line_.find(kTimestamp);
        if (line_.compare(0, kRecord.size(), kRecord) != 0 || line_[close] != '}' ||
            at == std::string::npos) {
            out_ << line_;
            line_.clear();
            return;
        }
        const std::size_t from = at + kTimestamp.size();
        const std::string_view stamp(line_.data() + from, line_.find('"', from) - from);
        std::string object = "null";
        if (const auto t = utcSecondsOfReadersTime(stamp)) {
            farthestDays_ = std::max(
                farthestDays_,
                std::fabs(static_cast<double>(*t) - satellite_.elements().epochUnixSeconds) /
                    86400.0);
            std::string why;
            object = orbitObject(satellite_, station_, static_cast<double>(*t), why);
            if (!why.empty()) {
                ++withoutOrbit_;
                if (why_.empty()) why_ = why;
            }
        } else {
            ++untimed_;
        }
        line_.insert(close, ",\"orbit\":" + object);
        out_ << line_;
        line_.clear();
    }

    std::ostream& out_;
    orbit::Sgp4 satellite_;
    orbit::Station station_;
    std::string line_;
    std::size_t withoutOrbit_ = 0;
    std::size_t untimed_ = 0;
    double farthestDays_ = 0;  // the record farthest from the elements' epoch
    std::string why_;
};

OrbitRecordLines::OrbitRecordLines(std::ostream& out) : out_(out) {}

OrbitRecordLines::~OrbitRecordLines() {
    if (buffer_) buffer_->passOnRest();
}

bool OrbitRecordLines::open(const OrbitOptions& options, std::ostream& err) {
    const auto elements = loadElements(options, err);
    if (!elements) return false;
    buffer_ = std::make_unique<Buffer>(out_, orbit::Sgp4(*elements), options.station);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    return true;
}

std::ostream& OrbitRecordLines::stream() { return stream_ ? *stream_ : out_; }

void OrbitRecordLines::finish(std::ostream& err) {
    if (!buffer_) return;
    buffer_->passOnRest();
    warnIfStale(buffer_->farthestDays(), err);
    if (buffer_->untimed() > 0)
        err << kDecodeProgram << ": " << buffer_->untimed()
            << " records without a time have no orbit\n";
    if (buffer_->withoutOrbit() > 0) {
        err << kDecodeProgram << ": " << buffer_->withoutOrbit()
            << " records have no orbit: the elements give no position (" << buffer_->why() << ")\n";
    }
}

}  // namespace tarvik
