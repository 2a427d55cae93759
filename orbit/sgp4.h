// The SGP4/SDP4 propagator as revised in 2006 (Spacetrack Report #3 with the
// corrections of Vallado, Crawford, Hujsak and Kelso): the satellite's position
// and velocity in the TEME frame at a time, from its element set. Orbits of
// 225 minutes or more take the deep-space terms (sun, moon, resonances).
#pragma once

#include <array>

#include "deep_space.h"
#include "tle.h"

namespace tarvik::orbit {

using Vector3 = std::array<double, 3>;

// Why a propagation gave no position; the numbers are the algorithm's own codes.
enum class PropagationError {
    None = 0,
    MeanEccentricity = 1,       // mean eccentricity outside -0.001..1
    MeanMotion = 2,             // mean motion not above 0
    PerturbedEccentricity = 3,  // eccentricity outside 0..1 after the lunar-solar terms
    SemiLatusRectum = 4,        // semi-latus rectum below 0
    Decayed = 6,                // orbit radius below the earth's
};

const char* describe(PropagationError error);

struct StateVector {
    Vector3 position{};  // km, TEME
    Vector3 velocity{};  // km/s, TEME
};

struct Propagation {
    PropagationError error = PropagationError::None;
    StateVector state;
    bool ok() const { return error == PropagationError::None; }
};

// The earth constants of the element sets' own fit (WGS-72), or WGS-84's.
enum class GravityModel { Wgs72, Wgs84 };

class Sgp4 {
  public:
    explicit Sgp4(const Elements& elements, GravityModel gravity = GravityModel::Wgs72,
                  OpsMode mode = OpsMode::Improved);

    // Minutes from the epoch (negative before it).
    Propagation propagate(double minutesSinceEpoch) const;
    // At a UTC time in seconds since 1970.
    Propagation at(double unixSeconds) const;

    const Elements& elements() const { return elements_; }
    bool deepSpace() const { return deepSpace_; }

  private:
    struct Gravity {
        double radius, xke, j2, j3oj2, j4;
    };
    Elements elements_;
    Gravity g_;
    OpsMode mode_;
    bool deepSpace_ = false;
    bool simplified_ = false;  // perigee below 220 km: the drag terms of higher order left out

    // Mean elements at the epoch, radians and radians per minute.
    double ecco_, inclo_, nodeo_, argpo_, mo_, noKozai_, no_, bstar_;
    // Secular rates and drag coefficients.
    double mdot_, argpdot_, nodedot_, nodecf_, omgcof_, xmcof_, t2cof_, t3cof_, t4cof_, t5cof_;
    double cc1_, cc4_, cc5_, d2_, d3_, d4_, delmo_, eta_, sinmao_;
    double con41_, x1mth2_, x7thm1_, xlcof_, aycof_;
    double gsto_ = 0;  // sidereal angle at the epoch
    LunarSolarTerms lunarSolar_{};
    Resonance resonance_{};
};

}  // namespace tarvik::orbit
