// From the propagator's TEME frame to the earth and to a station: Greenwich
// sidereal time, earth-fixed coordinates, WGS-84 latitude, longitude and
// height, and what the station sees (azimuth, elevation, range, range rate).
// UTC stands for UT1: the second or less between them moves a satellite by
// well under a kilometre on the ground, far below what a pass needs.
#pragma once

#include <array>

namespace tarvik::orbit {

using Vector3 = std::array<double, 3>;

// Julian day of a UTC time in seconds since 1970.
double julianDayOfUnix(double unixSeconds);

// Greenwich mean sidereal angle (IAU 1982), radians 0..2π, at a Julian day (UT1).
double greenwichSiderealAngle(double julianDay);

struct EarthFixed {
    Vector3 position{};  // km
    Vector3 velocity{};  // km/s, relative to the rotating earth
};

// TEME to the earth-fixed frame by the sidereal angle (polar motion left out).
EarthFixed temeToEarthFixed(const Vector3& position, const Vector3& velocity, double julianDay);

struct Geodetic {
    double latitudeDeg = 0;   // WGS-84, north positive
    double longitudeDeg = 0;  // -180..180, east positive
    double altitudeKm = 0;    // above the ellipsoid
};

Geodetic toGeodetic(const Vector3& earthFixed);
Vector3 fromGeodetic(const Geodetic& place);

// A station on the ground: WGS-84 latitude and longitude in degrees, height in metres.
struct Station {
    double latitudeDeg = 0;
    double longitudeDeg = 0;
    double altitudeM = 0;
};

struct LookAngles {
    double azimuthDeg = 0;    // 0..360, from north through east
    double elevationDeg = 0;  // -90..90
    double rangeKm = 0;
    double rangeRateKmS = 0;  // positive while the satellite moves away
};

LookAngles lookAngles(const Station& station, const EarthFixed& satellite);

}  // namespace tarvik::orbit
