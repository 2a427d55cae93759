/*
 * Takes TEME positions to the earth and then to a station. temeToEarthFixed rotates about z by
 * greenwichSiderealAngle and removes the earth's rotation from the velocity. toGeodetic and
 * fromGeodetic convert between earth-fixed km and WGS-84 latitude, longitude and height.
 * lookAngles places the station with fromGeodetic, projects the line of sight onto east, north and
 * up, and expects the earth-relative velocity from temeToEarthFixed.
 */
#include "frames.h"

#include <cmath>
#include <numbers>

namespace tarvik::orbit {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kWgs84A = 6378.137;  // km
constexpr double kWgs84F = 1.0 / 298.257223563;
constexpr double kWgs84E2 = kWgs84F * (2.0 - kWgs84F);
constexpr double kEarthRotationRadS = 7.292115146706979e-5;

}  // namespace

// 86400 seconds per day, counted from Julian day 2440587.5; for example, 86400 gives 2440588.5.
double julianDayOfUnix(double unixSeconds) { return unixSeconds / 86400.0 + 2440587.5; }

double greenwichSiderealAngle(double julianDay) {
    // Julian centuries of UT1 from Julian day 2451545.0.
    const double tut1 = (julianDay - 2451545.0) / 36525.0;
    // Seconds of time; 240 s of time are one degree.
    double seconds = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 +
                     (876600.0 * 3600.0 + 8640184.812866) * tut1 + 67310.54841;
    // Seconds of time to radians: 240 s give 1°, or about 0.01745 rad.
    double angle = std::fmod(seconds * kDegree / 240.0, kTwoPi);
    // fmod leaves negative angles for negative seconds; adding 2π brings them into 0..2π.
    if (angle < 0.0) angle += kTwoPi;
    return angle;
}

EarthFixed temeToEarthFixed(const Vector3& r, const Vector3& v, double julianDay) {
    const double g = greenwichSiderealAngle(julianDay);
    const double c = std::cos(g), s = std::sin(g);
    EarthFixed out;
    // Rotation about z by −g; z is unchanged.
    out.position = {c * r[0] + s * r[1], -s * r[0] + c * r[1], r[2]};
    const Vector3 vr{c * v[0] + s * v[1], -s * v[0] + c * v[1], v[2]};
    // Less the earth's rotation: ω × r with ω along z.
    out.velocity = {vr[0] + kEarthRotationRadS * out.position[1],
                    vr[1] - kEarthRotationRadS * out.position[0], vr[2]};
    return out;
}

Geodetic toGeodetic(const Vector3& p) {
    Geodetic out;
    const double rxy = std::hypot(p[0], p[1]);
    // atan2 gives −180..180, east positive.
    out.longitudeDeg = std::atan2(p[1], p[0]) / kDegree;
    // Fixed-point iteration on the latitude; five rounds reach well below a millimetre.
    double lat = std::atan2(p[2], rxy * (1.0 - kWgs84E2));
    double n = kWgs84A;
    for (int i = 0; i < 6; ++i) {
        const double s = std::sin(lat);
        n = kWgs84A / std::sqrt(1.0 - kWgs84E2 * s * s);
        lat = std::atan2(p[2] + n * kWgs84E2 * s, rxy);
    }
    const double s = std::sin(lat), c = std::cos(lat);
    n = kWgs84A / std::sqrt(1.0 - kWgs84E2 * s * s);
    // Near the poles the height comes from z, elsewhere from the distance to the axis.
    out.altitudeKm =
        std::fabs(c) > 1e-3 ? rxy / c - n : std::fabs(p[2]) / std::fabs(s) - n * (1.0 - kWgs84E2);
    out.latitudeDeg = lat / kDegree;
    return out;
}

// Closed form, and the inverse of toGeodetic: n is the prime-vertical radius at the latitude.
Vector3 fromGeodetic(const Geodetic& place) {
    const double lat = place.latitudeDeg * kDegree, lon = place.longitudeDeg * kDegree;
    const double s = std::sin(lat), c = std::cos(lat);
    const double n = kWgs84A / std::sqrt(1.0 - kWgs84E2 * s * s);
    const double h = place.altitudeKm;
    return {(n + h) * c * std::cos(lon), (n + h) * c * std::sin(lon),
            (n * (1.0 - kWgs84E2) + h) * s};
}

LookAngles lookAngles(const Station& station, const EarthFixed& sat) {
    const Vector3 site =
        fromGeodetic({station.latitudeDeg, station.longitudeDeg, station.altitudeM / 1000.0});
    const Vector3 rho{sat.position[0] - site[0], sat.position[1] - site[1],
                      sat.position[2] - site[2]};
    const double lat = station.latitudeDeg * kDegree, lon = station.longitudeDeg * kDegree;
    const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
    // East, north and up at the station.
    const double east = -so * rho[0] + co * rho[1];
    const double north = -sl * co * rho[0] - sl * so * rho[1] + cl * rho[2];
    const double up = cl * co * rho[0] + cl * so * rho[1] + sl * rho[2];
    LookAngles out;
    out.rangeKm = std::sqrt(rho[0] * rho[0] + rho[1] * rho[1] + rho[2] * rho[2]);
    out.elevationDeg = std::asin(up / out.rangeKm) / kDegree;
    double az = std::atan2(east, north) / kDegree;
    // atan2 gives −180..180; this maps it to 0..360 from north.
    if (az < 0.0) az += 360.0;
    out.azimuthDeg = az;
    // Projection of the earth-relative velocity on the line of sight. The station does not move in
    // this frame, so no station velocity is subtracted.
    out.rangeRateKmS =
        (rho[0] * sat.velocity[0] + rho[1] * sat.velocity[1] + rho[2] * sat.velocity[2]) /
        out.rangeKm;
    return out;
}

}  // namespace tarvik::orbit
