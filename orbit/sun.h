// The sun's position and the earth's shadow. The sun comes from the
// almanac's low-precision series (about 0.01° from 1950 to 2050), in the
// equator and equinox of date, near enough TEME for a shadow; the shadow is a
// cone of the sun's and the earth's discs as the satellite sees them.
#pragma once

#include <array>

namespace tarvik::orbit {

using Vector3 = std::array<double, 3>;

// The sun's geocentric position in km at a Julian day.
Vector3 sunPosition(double julianDay);

enum class Shadow {
    Sunlit,    // the whole disc of the sun seen
    Penumbra,  // part of it behind the earth
    Umbra,     // none of it
};

struct Illumination {
    Shadow shadow = Shadow::Sunlit;
    // The sun's centre above the earth's limb: the middle of the penumbra
    // divides "sunlit" from "in shadow".
    bool sunlit = true;
};

// For a satellite at `satellite` (km, same frame as the sun).
Illumination illumination(const Vector3& satellite, const Vector3& sun);

}  // namespace tarvik::orbit
