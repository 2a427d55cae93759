// The deep-space terms of the propagator for orbits of 225 minutes or more:
// the sun's and the moon's periodic and secular effects, and the resonances of
// half-day and one-day orbits with the earth's gravity field, integrated in
// steps of 720 minutes from the epoch.
#pragma once

namespace tarvik::orbit {

// How the node is taken near 0 inclination and the sidereal time at the epoch:
// the improved choice, or the one the catalogue's own software makes.
enum class OpsMode { Improved, AirForce };

// The elements the deep-space terms change, radians (n in radians per minute).
struct MeanElements {
    double e = 0, incl = 0, node = 0, argp = 0, m = 0, n = 0;
};

// Coefficients of the sun's (s…) and the moon's (the others) periodic terms.
struct LunarSolarTerms {
    double e3, ee2, se2, se3, sgh2, sgh3, sgh4, sh2, sh3, si2, si3, sl2, sl3, sl4;
    double xgh2, xgh3, xgh4, xh2, xh3, xi2, xi3, xl2, xl3, xl4, zmol, zmos;
};

// Secular rates from the sun and moon, and the resonance terms with the
// integrator's starting values.
struct Resonance {
    int kind = 0;  // 0 none, 1 one-day (geosynchronous), 2 half-day
    double dedt, didt, dmdt, dnodt, domdt;
    double d2201, d2211, d3210, d3222, d4410, d4422, d5220, d5232, d5421, d5433;
    double del1, del2, del3, xfact, xlamo;
};

// What the initialisation of the deep-space terms needs from the propagator's own.
struct DeepSpaceSetup {
    double epochDays1950, gsto, xke;
    double ecco, inclo, nodeo, argpo, mo, no;  // mean elements at the epoch
    double mdot, nodedot, argpdot;
};

// Fills the periodic coefficients and the resonance terms.
void initDeepSpace(const DeepSpaceSetup& setup, LunarSolarTerms& periodic, Resonance& resonance);

// The secular effects and the resonance integration at t minutes: updates
// e, incl, node, argp, m and n (n from the integrator for resonant orbits).
void applyDeepSecular(const Resonance& resonance, const DeepSpaceSetup& setup, double t,
                      MeanElements& mean);

// The periodic terms at t minutes, applied to e, incl, node, argp and m.
void applyLunarSolarPeriodics(const LunarSolarTerms& periodic, double t, OpsMode mode,
                              MeanElements& mean);

}  // namespace tarvik::orbit
