/*
 * Implements the SGP4 propagator for one element set. The constructor converts the elements to
 * radians and radians per minute, turns Kozai's mean motion into Brouwer's, and precomputes the
 * drag and secular-rate coefficients. It switches on the deep-space terms when the period is 225
 * minutes or more, and drops the higher-order drag terms when the perigee is low. `propagate`
 * reads those members without changing them: it applies the secular terms for `t` minutes, then
 * the optional deep-space and lunar-solar terms, the long-period terms, Kepler's equation and the
 * short-period terms, and ends with a TEME position in km and a velocity in km/s. `at` only
 * converts a Unix time to minutes since the epoch.
 */
#include "sgp4.h"

#include <cmath>
#include <numbers>

#include "frames.h"

namespace tarvik::orbit {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kX2o3 = 2.0 / 3.0;

// Sidereal angle at the epoch as the catalogue's software computes it.
double airForceSiderealAngle(double epochDays1950) {
    // Shifts the day count by 7305 days, then splits it into whole days and a fraction; the 1e-8
    // stops a value just under an integer from flooring one day short.
    const double ts70 = epochDays1950 - 7305.0;
    const double ds70 = std::floor(ts70 + 1.0e-8);
    const double tfrac = ts70 - ds70;
    const double c1 = 1.72027916940703639e-2;
    const double thgr70 = 1.7321343856509374;
    const double fk5r = 5.07551419432269442e-15;
    double gsto =
        std::fmod(thgr70 + c1 * ds70 + (c1 + kTwoPi) * tfrac + ts70 * ts70 * fk5r, kTwoPi);
    // `fmod` keeps the sign of its argument, so an epoch before the shifted origin gives a
    // negative angle; adding 2π brings the result into 0 to 2π.
    if (gsto < 0.0) gsto += kTwoPi;
    return gsto;
}

}  // namespace

// Each enumerator maps to fixed text; the last return covers an integer cast to the enum that
// matches no enumerator, such as 5.
const char* describe(PropagationError error) {
    switch (error) {
        case PropagationError::None:
            return "no error";
        case PropagationError::MeanEccentricity:
            return "mean eccentricity outside -0.001 to 1";
        case PropagationError::MeanMotion:
            return "mean motion not above 0";
        case PropagationError::PerturbedEccentricity:
            return "perturbed eccentricity outside 0 to 1";
        case PropagationError::SemiLatusRectum:
            return "semi-latus rectum below 0";
        case PropagationError::Decayed:
            return "the satellite has decayed";
    }
    return "unknown error";
}

Sgp4::Sgp4(const Elements& elements, GravityModel gravity, OpsMode mode)
    : elements_(elements), mode_(mode) {
    // The WGS-72 constants are the defaults and are overwritten as a set when WGS-84 is chosen; mu
    // is in km³/s².
    double mu = 398600.8;
    g_.radius = 6378.135;
    g_.j2 = 0.001082616;
    double j3 = -0.00000253881;
    g_.j4 = -0.00000165597;
    if (gravity == GravityModel::Wgs84) {
        mu = 398600.5;
        g_.radius = 6378.137;
        g_.j2 = 0.00108262998905;
        j3 = -0.00000253215306;
        g_.j4 = -0.00000161098761;
    }
    // The speed unit is earth radii per minute, in radians per minute. With the WGS-72 values,
    // R³/mu ≈ 650964 s², sqrt ≈ 806.8 s, and xke ≈ 0.07437.
    g_.xke = 60.0 / std::sqrt(g_.radius * g_.radius * g_.radius / mu);
    g_.j3oj2 = j3 / g_.j2;

    const double minutesPerRev = 1440.0 / kTwoPi;
    ecco_ = elements.eccentricity;
    inclo_ = elements.inclinationDeg * kDegree;
    nodeo_ = elements.raanDeg * kDegree;
    argpo_ = elements.argPerigeeDeg * kDegree;
    mo_ = elements.meanAnomalyDeg * kDegree;
    // Revolutions a day become radians a minute: 15 rev/day / (1440/2π ≈ 229.18) ≈ 0.06545
    // rad/min.
    noKozai_ = elements.meanMotion / minutesPerRev;
    bstar_ = elements.bstar;
    const double epoch = elements.epochDays1950;

    // The mean motion of the elements is Kozai's; the theory needs Brouwer's.
    const double eccsq = ecco_ * ecco_;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(inclo_);
    const double cosio2 = cosio * cosio;
    // Kepler's third law in these units gives the semi-major axis in earth radii. For n = 0.06545,
    // (xke/n)^(2/3) ≈ 1.0889, about 6945 km.
    const double ak = std::pow(g_.xke / noKozai_, kX2o3);
    const double d1 = 0.75 * g_.j2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    // The first estimate of the J2 correction `del` is refined once with the corrected axis
    // `adel`; the corrected value then divides the mean motion.
    no_ = noKozai_ / (1.0 + del);
    const double ao = std::pow(g_.xke / no_, kX2o3);
    const double sinio = std::sin(inclo_);
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    con41_ = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = ao * (1.0 - ecco_);
    // AirForce mode uses the catalogue's own sidereal formula; the other mode adds the day count
    // back to a Julian day for `greenwichSiderealAngle`.
    gsto_ = mode == OpsMode::AirForce ? airForceSiderealAngle(epoch)
                                      : greenwichSiderealAngle(epoch + 2433281.5);

    // The atmosphere's density parameters; low perigees lower them.
    const double ss = 78.0 / g_.radius + 1.0;
    // The density parameter is built from the 120 km and 78 km altitudes, expressed in earth
    // radii.
    double qzms24 = std::pow((120.0 - 78.0) / g_.radius, 4.0);
    double sfour = ss;
    // `rp` is in earth radii, so a perigee altitude under 220 km means rp < 1 + 220/R.
    simplified_ = rp < 220.0 / g_.radius + 1.0;
    const double perigee = (rp - 1.0) * g_.radius;
    // A perigee below 156 km moves the density altitude to perigee − 78 km, held at 20 km once the
    // perigee is below 98 km. A 130 km perigee gives sfour = 52 km, and qzms24 then uses 120 − 52
    // = 68 km.
    if (perigee < 156.0) {
        sfour = perigee - 78.0;
        if (perigee < 98.0) sfour = 20.0;
        qzms24 = std::pow((120.0 - sfour) / g_.radius, 4.0);
        sfour = sfour / g_.radius + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao - sfour);
    eta_ = ao * ecco_ * tsi;
    const double etasq = eta_ * eta_;
    const double eeta = ecco_ * eta_;
    // `fabs` keeps the power 3.5 below defined even if eta exceeds 1.
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4.0);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * no_ *
                       (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * g_.j2 * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    cc1_ = bstar_ * cc2;
    double cc3 = 0.0;
    // `cc3` divides by the eccentricity, so at or below 1e-4 it stays 0, which also zeroes
    // `omgcof_`.
    if (ecco_ > 1.0e-4) cc3 = -2.0 * coef * tsi * g_.j3oj2 * no_ * sinio / ecco_;
    x1mth2_ = 1.0 - cosio2;
    cc4_ = 2.0 * no_ * coef1 * ao * omeosq *
           (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
            g_.j2 * tsi / (ao * psisq) *
                (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                 0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
    cc5_ = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);

    // Secular rates of the mean anomaly, the perigee and the node.
    const double cosio4 = cosio2 * cosio2;
    const double temp1 = 1.5 * g_.j2 * pinvsq * no_;
    const double temp2 = 0.5 * temp1 * g_.j2 * pinvsq;
    const double temp3 = -0.46875 * g_.j4 * pinvsq * pinvsq * no_;
    mdot_ = no_ + 0.5 * temp1 * rteosq * con41_ +
            0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
               temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * cosio;
    nodedot_ =
        xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
    omgcof_ = bstar_ * cc3 * std::cos(argpo_);
    xmcof_ = 0.0;
    // `xmcof_` divides by e·eta, so it uses the same 1e-4 eccentricity threshold and is left 0
    // otherwise.
    if (ecco_ > 1.0e-4) xmcof_ = -kX2o3 * coef * bstar_ / eeta;
    nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
    t2cof_ = 1.5 * cc1_;
    // Guard the division for inclinations of exactly 180 degrees.
    const double onePlusCos = std::fabs(cosio + 1.0) > 1.5e-12 ? 1.0 + cosio : 1.5e-12;
    xlcof_ = -0.25 * g_.j3oj2 * sinio * (3.0 + 5.0 * cosio) / onePlusCos;
    aycof_ = -0.5 * g_.j3oj2 * sinio;
    const double delmotemp = 1.0 + eta_ * std::cos(mo_);
    delmo_ = delmotemp * delmotemp * delmotemp;
    sinmao_ = std::sin(mo_);
    x7thm1_ = 7.0 * cosio2 - 1.0;

    // The period is 2π/no_ minutes. About 1 rev/day gives no_ ≈ 0.0044 rad/min and a period near
    // 1436 minutes, so the deep-space terms apply, and the higher-order drag terms are also turned
    // off.
    if (kTwoPi / no_ >= 225.0) {
        deepSpace_ = true;
        simplified_ = true;
        const DeepSpaceSetup setup{epoch,  gsto_, g_.xke, ecco_, inclo_,   nodeo_,
                                   argpo_, mo_,   no_,    mdot_, nodedot_, argpdot_};
        initDeepSpace(setup, lunarSolar_, resonance_);
    }
    // The d and t-coefficients are used only on the full-drag path of `propagate`; the else branch
    // zeroes them so that no member is left unset.
    if (!simplified_) {
        const double cc1sq = cc1_ * cc1_;
        d2_ = 4.0 * ao * tsi * cc1sq;
        const double temp = d2_ * tsi * cc1_ / 3.0;
        d3_ = (17.0 * ao + sfour) * temp;
        d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * cc1_;
        t3cof_ = d2_ + 2.0 * cc1sq;
        t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
        t5cof_ = 0.2 * (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ +
                        15.0 * cc1sq * (2.0 * d2_ + cc1sq));
    } else {
        d2_ = d3_ = d4_ = t3cof_ = t4cof_ = t5cof_ = 0.0;
    }
}

Propagation Sgp4::at(double unixSeconds) const {
    // The offset from the epoch becomes minutes, for example 3600 s after the epoch gives t = 60.
    return propagate((unixSeconds - elements_.epochUnixSeconds) / 60.0);
}

Propagation Sgp4::propagate(double t) const {
    Propagation out;
    // Secular gravity and drag.
    const double xmdf = mo_ + mdot_ * t;
    const double argpdf = argpo_ + argpdot_ * t;
    const double nodedf = nodeo_ + nodedot_ * t;
    MeanElements mean;
    mean.argp = argpdf;
    mean.m = xmdf;
    const double t2 = t * t;
    mean.node = nodedf + nodecf_ * t2;
    // These are the drag factors on the semi-major axis, the eccentricity and the mean longitude;
    // they are raised to higher powers of t only on the full-drag path.
    double tempa = 1.0 - cc1_ * t;
    double tempe = bstar_ * cc4_ * t;
    double templ = t2cof_ * t2;
    if (!simplified_) {
        const double delomg = omgcof_ * t;
        const double delmtemp = 1.0 + eta_ * std::cos(xmdf);
        const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
        const double temp = delomg + delm;
        mean.m = xmdf + temp;
        mean.argp = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
        tempe = tempe + bstar_ * cc5_ * (std::sin(mean.m) - sinmao_);
        templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
    }
    mean.n = no_;
    mean.e = ecco_;
    mean.incl = inclo_;
    if (deepSpace_) {
        // The deep-space secular terms take the epoch-time mean values and may change the mean
        // elements in `mean`, including n, e and the inclination, before the checks that follow.
        const DeepSpaceSetup setup{0,      gsto_, g_.xke, ecco_, inclo_,   nodeo_,
                                   argpo_, mo_,   no_,    mdot_, nodedot_, argpdot_};
        applyDeepSecular(resonance_, setup, t, mean);
    }
    // This check must come before the power below, because xke/n is not positive when n ≤ 0.
    if (mean.n <= 0.0) {
        out.error = PropagationError::MeanMotion;
        return out;
    }
    // The drag factor squared shrinks the semi-major axis over time, and the mean motion is then
    // recomputed from that axis.
    const double am = std::pow(g_.xke / mean.n, kX2o3) * tempa * tempa;
    mean.n = g_.xke / std::pow(am, 1.5);
    mean.e = mean.e - tempe;
    if (mean.e >= 1.0 || mean.e < -0.001) {
        out.error = PropagationError::MeanEccentricity;
        return out;
    }
    // Any eccentricity from −0.001 up to 1e-6 is raised to 1e-6.
    if (mean.e < 1.0e-6) mean.e = 1.0e-6;
    mean.m = mean.m + no_ * templ;
    // The node, perigee and mean anomaly are wrapped one by one, and the mean anomaly is then
    // rebuilt from their wrapped sum so that the three angles stay consistent.
    double xlm = mean.m + mean.argp + mean.node;
    mean.node = std::fmod(mean.node, kTwoPi);
    mean.argp = std::fmod(mean.argp, kTwoPi);
    xlm = std::fmod(xlm, kTwoPi);
    mean.m = std::fmod(xlm - mean.argp - mean.node, kTwoPi);

    // Lunar-solar periodics.
    if (deepSpace_) {
        applyLunarSolarPeriodics(lunarSolar_, t, mode_, mean);
        // A negative inclination after the lunar-solar terms is folded back: the node turns by π
        // and the perigee by −π, which describes the same plane.
        if (mean.incl < 0.0) {
            mean.incl = -mean.incl;
            mean.node += std::numbers::pi;
            mean.argp -= std::numbers::pi;
        }
        if (mean.e < 0.0 || mean.e > 1.0) {
            out.error = PropagationError::PerturbedEccentricity;
            return out;
        }
    }
    const double ep = mean.e, xincp = mean.incl, argpp = mean.argp, nodep = mean.node, mp = mean.m;
    const double sinip = std::sin(xincp);
    const double cosip = std::cos(xincp);

    // Long-period periodics.
    double aycof = aycof_, xlcof = xlcof_;
    // For deep-space orbits the long-period coefficients are recomputed with the perturbed
    // inclination, using the same 180° guard as the constructor.
    if (deepSpace_) {
        aycof = -0.5 * g_.j3oj2 * sinip;
        const double onePlusCos = std::fabs(cosip + 1.0) > 1.5e-12 ? 1.0 + cosip : 1.5e-12;
        xlcof = -0.25 * g_.j3oj2 * sinip * (3.0 + 5.0 * cosip) / onePlusCos;
    }
    // `axnl` and `aynl` are the components of the eccentricity vector along the perigee; `aynl`
    // and the mean longitude take the long-period J3 terms.
    const double axnl = ep * std::cos(argpp);
    double temp = 1.0 / (am * (1.0 - ep * ep));
    const double aynl = ep * std::sin(argpp) + temp * aycof;
    const double xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation for the eccentric longitude.
    const double u = std::fmod(xl - nodep, kTwoPi);
    double eo1 = u;
    double tem5 = 9999.9;
    double sineo1 = 0.0, coseo1 = 0.0;
    // Newton iteration for the eccentric longitude runs for at most 10 steps and stops once a step
    // falls under 1e-12. Each step is clamped to ±0.95 rad so that a small denominator cannot
    // throw the estimate far off.
    for (int ktr = 1; std::fabs(tem5) >= 1.0e-12 && ktr <= 10; ++ktr) {
        sineo1 = std::sin(eo1);
        coseo1 = std::cos(eo1);
        tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
        eo1 = eo1 + tem5;
    }

    // Short-period periodics.
    const double ecose = axnl * coseo1 + aynl * sineo1;
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    // A negative semi-latus rectum would make the square roots below undefined, so propagation
    // stops with that error.
    if (pl < 0.0) {
        out.error = PropagationError::SemiLatusRectum;
        return out;
    }
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    // `atan2` gives the argument of latitude in the right quadrant; the short-period terms then
    // correct it along with the radius, node and inclination.
    double su = std::atan2(sinu, cosu);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * g_.j2 * temp;
    const double temp2 = temp1 * temp;

    // Deep-space orbits recompute these inclination functions from the perturbed inclination;
    // near-earth orbits reuse the epoch values.
    double con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
    if (deepSpace_) {
        const double cosisq = cosip * cosip;
        con41 = 3.0 * cosisq - 1.0;
        x1mth2 = 1.0 - cosisq;
        x7thm1 = 7.0 * cosisq - 1.0;
    }
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    su = su - 0.25 * temp2 * x7thm1 * sin2u;
    const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
    const double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - mean.n * temp1 * x1mth2 * sin2u / g_.xke;
    const double rvdot = rvdotl + mean.n * temp1 * (x1mth2 * cos2u + 1.5 * con41) / g_.xke;

    // Orientation of the orbit, then position and velocity.
    const double sinsu = std::sin(su), cossu = std::cos(su);
    const double snod = std::sin(xnode), cnod = std::cos(xnode);
    const double sini = std::sin(xinc), cosi = std::cos(xinc);
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    const Vector3 uv{xmx * sinsu + cnod * cossu, xmy * sinsu + snod * cossu, sini * sinsu};
    const Vector3 vv{xmx * cossu - cnod * sinsu, xmy * cossu - snod * sinsu, sini * cossu};
    // The velocity unit is earth radii per xke-minute. With WGS-72, 6378.135 × 0.07437 / 60 ≈
    // 7.905 km/s.
    const double kmPerSecond = g_.radius * g_.xke / 60.0;
    for (int i = 0; i < 3; ++i) {
        out.state.position[i] = mrt * uv[i] * g_.radius;
        out.state.velocity[i] = (mvt * uv[i] + rvdot * vv[i]) * kmPerSecond;
    }
    // The position and velocity are still filled in when the radius is below one earth radius;
    // only the error marks the result as decayed.
    if (mrt < 1.0) out.error = PropagationError::Decayed;
    return out;
}

}  // namespace tarvik::orbit
