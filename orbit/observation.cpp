/*
 * Propagates a satellite to a Unix time and passes its TEME state through frames.h for one
 * station. Both functions return early on a propagation failure.
 */
#include "observation.h"

namespace tarvik::orbit {

Observation observe(const Sgp4& satellite, const Station& station, double unixSeconds) {
    Observation out;
    const Propagation p = satellite.at(unixSeconds);
    out.error = p.error;
    // On failure, only error is set; the other fields keep their defaults.
    if (!p.ok()) return out;
    out.teme = p.state;
    // The same Julian day serves the earth rotation and the sun's position.
    const double jd = julianDayOfUnix(unixSeconds);
    const EarthFixed fixed = temeToEarthFixed(p.state.position, p.state.velocity, jd);
    out.place = toGeodetic(fixed.position);
    out.look = lookAngles(station, fixed);
    out.light = illumination(p.state.position, sunPosition(jd));
    return out;
}

// On failure, this returns false with error set and leaves elevationDeg unchanged.
bool elevationAt(const Sgp4& satellite, const Station& station, double unixSeconds,
                 double& elevationDeg, PropagationError& error) {
    const Propagation p = satellite.at(unixSeconds);
    error = p.error;
    if (!p.ok()) return false;
    const EarthFixed fixed =
        temeToEarthFixed(p.state.position, p.state.velocity, julianDayOfUnix(unixSeconds));
    elevationDeg = lookAngles(station, fixed).elevationDeg;
    return true;
}

}  // namespace tarvik::orbit
