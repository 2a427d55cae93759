/*
 * Finds passes above a minimum elevation for one station. It scans in fixed steps and uses
 * bisection (crossing) for rises and sets, golden-section search (highest) for maxima, and then
 * samples sunlight. Elevation shifts every sample so that zero is the minimum and keeps the text
 * of the first failed propagation. Any failure ends the search with no passes and that text as the
 * error.
 */
#include "pass_prediction.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "observation.h"

namespace tarvik::orbit {
namespace {

// Stopping width of both searches: one millisecond.
constexpr double kPrecisionSeconds = 1e-3;

// The elevation above the minimum at a time; the first failure is kept.
class Elevation {
  public:
    Elevation(const Sgp4& satellite, const Station& station, double minimumDeg)
        : satellite_(satellite), station_(station), minimum_(minimumDeg) {}

    // aboveMinimum > 0 means above the minimum. A failure returns false and keeps only the first
    // message.
    bool operator()(double t, double& aboveMinimum) {
        double el = 0;
        PropagationError error = PropagationError::None;
        if (!elevationAt(satellite_, station_, t, el, error)) {
            if (failure_.empty()) {
                std::ostringstream text;
                text << "the elements give no position " << std::fixed << std::setprecision(0)
                     << (t - satellite_.elements().epochUnixSeconds) / 60.0
                     << " minutes from their epoch: " << describe(error);
                failure_ = text.str();
            }
            return false;
        }
        aboveMinimum = el - minimum_;
        return true;
    }
    const std::string& failure() const { return failure_; }

  private:
    const Sgp4& satellite_;
    const Station& station_;
    double minimum_;
    std::string failure_;
};

// Where the elevation crosses the minimum between a time below it and a time above it.
bool crossing(Elevation& f, double below, double above, double& at) {
    while (std::fabs(above - below) > kPrecisionSeconds) {
        const double mid = 0.5 * (below + above);
        double v = 0;
        if (!f(mid, v)) return false;
        (v > 0 ? above : below) = mid;
    }
    at = 0.5 * (below + above);
    return true;
}

// The highest point in [a, b] of a single-peaked stretch (golden-section search).
bool highest(Elevation& f, double a, double b, double& at, double& value) {
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = 0, fd = 0;
    if (!f(c, fc) || !f(d, fd)) return false;
    while (b - a > kPrecisionSeconds) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            if (!f(c, fc)) return false;
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            if (!f(d, fd)) return false;
        }
    }
    at = 0.5 * (a + b);
    return f(at, value);
}

}  // namespace

const char* passSunlightName(PassSunlight sunlight) {
    switch (sunlight) {
        case PassSunlight::Yes:
            return "yes";
        case PassSunlight::No:
            return "no";
        case PassSunlight::Partly:
            return "partly";
    }
    // Reached only for values outside the three enumerators.
    return "no";
}

// Returns at most count passes that end after fromUnix and rise before the horizon. ok is false
// only after a propagation failure.
PassPredictionResult predictPasses(const Sgp4& satellite, const Station& station, double fromUnix,
                                   int count, const PassSearch& search) {
    PassPredictionResult result;
    Elevation f(satellite, station, search.minElevationDeg);
    // Samples close enough that no pass of a low orbit falls between two without
    // showing as a rise or a local maximum.
    const double step = satellite.deepSpace() ? 300.0 : 60.0;
    const double end = fromUnix + search.horizonDays * 86400.0;
    // Any propagation failure drops passes already found and reports the first failure text.
    auto failed = [&]() {
        result.error = f.failure();
        result.passes.clear();
        return result;
    };

    // Everything about a pass once its AOS and LOS are known.
    auto finish = [&](double aos, double los) {
        PredictedPass pass;
        pass.aos = aos;
        pass.los = los;
        double bestT = aos, best = -1e9;
        // At least 2 intervals. For a 600 s pass with a 60 s step: ceil(10) + 1 = 11 intervals, so
        // 12 samples.
        const int samples = std::max(2, static_cast<int>(std::ceil((los - aos) / step)) + 1);
        for (int i = 0; i <= samples; ++i) {
            const double t = aos + (los - aos) * i / samples;
            double v = 0;
            if (!f(t, v)) return false;
            if (v > best) best = v, bestT = t;
        }
        const double h = (los - aos) / samples;
        double value = 0;
        // Refines the maximum within one sample spacing of the best sample, clamped to the pass.
        if (!highest(f, std::max(aos, bestT - h), std::min(los, bestT + h), pass.maxTime, value))
            return false;
        // Adds the minimum back, since f gives elevation minus the minimum.
        pass.maxElevationDeg = value + search.minElevationDeg;
        const Observation atAos = observe(satellite, station, aos);
        const Observation atLos = observe(satellite, station, los);
        if (!atAos.ok() || !atLos.ok()) return false;
        pass.aosAzimuthDeg = atAos.look.azimuthDeg;
        pass.losAzimuthDeg = atLos.look.azimuthDeg;
        // Sunlight every 10 s and at both ends.
        const int lightSamples = std::clamp(static_cast<int>((los - aos) / 10.0), 1, 5000);
        int lit = 0;
        for (int i = 0; i <= lightSamples; ++i) {
            const Observation o = observe(satellite, station, aos + (los - aos) * i / lightSamples);
            if (!o.ok()) return false;
            if (o.light.sunlit) ++lit;
        }
        pass.sunlight = lit == 0                  ? PassSunlight::No
                        : lit == lightSamples + 1 ? PassSunlight::Yes
                                                  : PassSunlight::Partly;
        result.passes.push_back(pass);
        return true;
    };

    double t = fromUnix, v = 0;
    if (!f(t, v)) return failed();
    double aos = std::nan("");
    // Already above the minimum at the start: search back for the AOS.
    if (v > 0) {
        // A pass in progress: back to its AOS, at most a day.
        double tb = t, vb = v;
        // Steps back at most one day.
        while (vb > 0 && tb > fromUnix - 86400.0) {
            tb -= step;
            if (!f(tb, vb)) return failed();
        }
        // Still up a day earlier, so no rise is reported and the result has no passes.
        if (vb > 0) {
            result.ok = true;  // up all day: no rise or set to report
            return result;
        }
        // tb is below and tb + step is above.
        if (!crossing(f, tb, tb + step, aos)) return failed();
    }
    // Peak detection needs three samples, so nothing is tested until havePrev is set.
    double tPrev = t - step, vPrev = 0;
    bool havePrev = false;
    while (t < end && static_cast<int>(result.passes.size()) < count) {
        const double tn = t + step;
        double vn = 0;
        if (!f(tn, vn)) return failed();
        if (std::isnan(aos)) {
            // A rise between two samples.
            if (vn > 0 && v <= 0) {
                if (!crossing(f, t, tn, aos)) return failed();
            } else if (havePrev && v <= 0 && vn <= 0 && vPrev < v && vn <= v) {
                // A peak below the minimum at the samples may still cross it between them.
                double peakT = 0, peak = 0;
                // A local maximum at t that may still cross the minimum between samples; highest
                // searches tPrev..tn.
                if (!highest(f, tPrev, tn, peakT, peak)) return failed();
                if (peak > 0) {
                    double rise = 0, set = 0;
                    if (!crossing(f, tPrev, peakT, rise) || !crossing(f, tn, peakT, set))
                        return failed();
                    // Passes that set before fromUnix are not reported.
                    if (set > fromUnix && !finish(rise, set)) return failed();
                }
            }
        } else if (vn <= 0 && v > 0) {
            double los = 0;
            // tn is below and t is above, so the bracket runs backwards.
            if (!crossing(f, tn, t, los)) return failed();
            if (!finish(aos, los)) return failed();
            // The next pass must be found from a rise again.
            aos = std::nan("");
        }
        tPrev = t;
        vPrev = v;
        havePrev = true;
        t = tn;
        v = vn;
    }
    // Trims the list to count.
    if (static_cast<int>(result.passes.size()) > count) result.passes.resize(count);
    result.ok = true;
    return result;
}

}  // namespace tarvik::orbit
