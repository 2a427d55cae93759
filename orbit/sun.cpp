/*
 * Computes the sun's geocentric position from a Julian day with a low-order series, and decides
 * whether a satellite sees the sun. `illumination` takes both vectors in the same frame. It
 * compares the angular radii of the sun and earth discs, as seen from the satellite, with the
 * angle between their centres.
 */
#include "sun.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvik::orbit {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kAstronomicalUnitKm = 149597870.7;
constexpr double kSunRadiusKm = 696000.0;
constexpr double kEarthRadiusKm = 6378.137;

double norm(const Vector3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

Vector3 sunPosition(double julianDay) {
    // The time is counted in Julian centuries from JD 2451545.0.
    const double t = (julianDay - 2451545.0) / 36525.0;
    const double meanLongitude = std::fmod(280.460 + 36000.771 * t, 360.0);
    const double meanAnomaly = std::fmod(357.5291092 + 35999.05034 * t, 360.0) * kDegree;
    const double eclipticLongitude = (meanLongitude + 1.914666471 * std::sin(meanAnomaly) +
                                      0.019994643 * std::sin(2.0 * meanAnomaly)) *
                                     kDegree;
    const double obliquity = (23.439291 - 0.0130042 * t) * kDegree;
    const double distance = (1.000140612 - 0.016708617 * std::cos(meanAnomaly) -
                             0.000139589 * std::cos(2.0 * meanAnomaly)) *
                            kAstronomicalUnitKm;
    // The ecliptic longitude is turned into equatorial coordinates by rotating about the x axis
    // through the obliquity.
    return {distance * std::cos(eclipticLongitude),
            distance * std::cos(obliquity) * std::sin(eclipticLongitude),
            distance * std::sin(obliquity) * std::sin(eclipticLongitude)};
}

Illumination illumination(const Vector3& sat, const Vector3& sun) {
    const Vector3 toSun{sun[0] - sat[0], sun[1] - sat[1], sun[2] - sat[2]};
    const Vector3 toEarth{-sat[0], -sat[1], -sat[2]};
    const double dSun = norm(toSun), dEarth = norm(toEarth);
    Illumination out;
    // Inside the earth the angular radius would be undefined, so the satellite is reported in
    // umbra.
    if (dEarth <= kEarthRadiusKm) {  // below the surface: no sky to speak of
        out.shadow = Shadow::Umbra;
        out.sunlit = false;
        return out;
    }
    // Angular radii of the two discs and the angle between their centres.
    const double sunRadius = std::asin(std::min(1.0, kSunRadiusKm / dSun));
    const double earthRadius = std::asin(kEarthRadiusKm / dEarth);
    const double cosSep =
        (toSun[0] * toEarth[0] + toSun[1] * toEarth[1] + toSun[2] * toEarth[2]) / (dSun * dEarth);
    // The cosine is clamped because rounding can push it just past ±1.
    const double separation = std::acos(std::max(-1.0, std::min(1.0, cosSep)));
    // The earth can hide the whole disc only when its own disc is the larger; otherwise an overlap
    // counts as penumbra.
    if (separation >= earthRadius + sunRadius)
        out.shadow = Shadow::Sunlit;
    else if (earthRadius > sunRadius && separation <= earthRadius - sunRadius)
        out.shadow = Shadow::Umbra;
    else
        out.shadow = Shadow::Penumbra;
    // `sunlit` tests the sun's centre only, so a satellite in penumbra can be reported either way.
    out.sunlit = separation >= earthRadius;
    return out;
}

}  // namespace tarvik::orbit
