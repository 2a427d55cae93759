// Where the satellite is at a time and how a station sees it: the point below
// it, its height, azimuth, elevation, range and range rate, and sunlight.
#pragma once

#include "frames.h"
#include "sgp4.h"
#include "sun.h"

namespace tarvik::orbit {

struct Observation {
    PropagationError error = PropagationError::None;
    StateVector teme;
    Geodetic place;
    LookAngles look;
    Illumination light;
    bool ok() const { return error == PropagationError::None; }
};

Observation observe(const Sgp4& satellite, const Station& station, double unixSeconds);

// Only the elevation, for searches that need nothing else.
bool elevationAt(const Sgp4& satellite, const Station& station, double unixSeconds,
                 double& elevationDeg, PropagationError& error);

}  // namespace tarvik::orbit
