/*
 * Computes the sun's and the moon's effects on an orbit in three stages that share no hidden
 * state. initDeepSpace runs once at the epoch. It builds each body's geometry in the orbit's frame
 * with bodyTerms and turns it into the periodic coefficients (LunarSolarTerms) and the secular
 * rates (Resonance). When the mean motion falls in the one-day or half-day band, it also fills the
 * resonance coefficients and the integrator's starting values. applyDeepSecular and
 * applyLunarSolarPeriodics read only what initDeepSpace filled, so it must run first; both then
 * apply their terms at any t.
 */
#include "deep_space.h"

#include <cmath>
#include <numbers>

namespace tarvik::orbit {
namespace {

// std::fmod keeps the sign of its argument, so angles reduced with this can still be negative.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Mean motions of the sun's and the moon's longitudes (rad/min) and their orbits' eccentricities.
constexpr double kZns = 1.19459e-5;
constexpr double kZes = 0.01675;
constexpr double kZnl = 1.5835218e-4;
constexpr double kZel = 0.05490;
// A full turn at this rate takes 2π / 4.375e-3 ≈ 1436 minutes; it is subtracted in xfact and added
// to the sidereal angle theta.
constexpr double kEarthRotation = 4.37526908801129966e-3;  // rad/min

// The geometry of one perturbing body (sun or moon) seen in the orbit's plane.
struct BodyTerms {
    // s1..s4 scale the body's terms by its strength over the mean motion and by √(1−e²); s5..s7
    // and the z terms are quadratic forms in the body's direction cosines.
    double s1, s2, s3, s4, s5, s6, s7;
    // z31..z33 feed z1..z3, so bodyTerms must fill them first.
    double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
};

// Cosine and sine pairs of the body's angle g, inclination i and node h, plus cc, the body's
// coefficient that bodyTerms divides by the mean motion.
struct BodyDirection {
    double cosg, sing, cosi, sini, cosh, sinh, cc;
};

// The body's direction is rotated into the orbit's frame: a1..a10 give it against the equator and
// node, a2/a4/a5/a6 turn it by the orbit's inclination, and x1..x8 turn it by the argument of
// perigee. The z and s terms are products of these weighted by e², and s2 divides by √(1−e²), so
// em must stay below 1 and nm must be nonzero.
BodyTerms bodyTerms(const BodyDirection& b, double cosim, double sinim, double cosomm,
                    double sinomm, double emsq, double em, double nm) {
    // At e = 1 betasq is 0, rtemsq is 0 and s2 becomes infinite; above 1 the square root gives
    // NaN.
    const double betasq = 1.0 - emsq;
    const double rtemsq = std::sqrt(betasq);
    const double a1 = b.cosg * b.cosh + b.sing * b.cosi * b.sinh;
    const double a3 = -b.sing * b.cosh + b.cosg * b.cosi * b.sinh;
    const double a7 = -b.cosg * b.sinh + b.sing * b.cosi * b.cosh;
    const double a8 = b.sing * b.sini;
    const double a9 = b.sing * b.sinh + b.cosg * b.cosi * b.cosh;
    const double a10 = b.cosg * b.sini;
    // Rotation by the orbit's inclination.
    const double a2 = cosim * a7 + sinim * a8;
    const double a4 = cosim * a9 + sinim * a10;
    const double a5 = -sinim * a7 + cosim * a8;
    const double a6 = -sinim * a9 + cosim * a10;

    // Rotation by the argument of perigee within the orbit's plane.
    const double x1 = a1 * cosomm + a2 * sinomm;
    const double x2 = a3 * cosomm + a4 * sinomm;
    const double x3 = -a1 * sinomm + a2 * cosomm;
    const double x4 = -a3 * sinomm + a4 * cosomm;
    const double x5 = a5 * sinomm;
    const double x6 = a6 * sinomm;
    const double x7 = a5 * cosomm;
    const double x8 = a6 * cosomm;

    BodyTerms t{};
    t.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
    t.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
    t.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
    t.z1 = 3.0 * (a1 * a1 + a2 * a2) + t.z31 * emsq;
    t.z2 = 6.0 * (a1 * a3 + a2 * a4) + t.z32 * emsq;
    t.z3 = 3.0 * (a3 * a3 + a4 * a4) + t.z33 * emsq;
    t.z11 = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
    t.z12 = -6.0 * (a1 * a6 + a3 * a5) +
            emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
    t.z13 = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
    t.z21 = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
    t.z22 =
        6.0 * (a4 * a5 + a2 * a6) + emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
    t.z23 = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
    // z1 already holds 3(a1²+a2²) + e²·z31, so the final value is 2·that + (1−e²)·z31; swapping
    // this with the line above it would change z1.
    t.z1 = t.z1 + t.z1 + betasq * t.z31;
    t.z2 = t.z2 + t.z2 + betasq * t.z32;
    t.z3 = t.z3 + t.z3 + betasq * t.z33;
    // s3 = cc/nm, the body's strength in units of the satellite's mean motion; s4, s2 and s1 all
    // derive from it.
    t.s3 = b.cc / nm;
    t.s2 = -0.5 * t.s3 / rtemsq;
    t.s4 = t.s3 * rtemsq;
    t.s1 = -15.0 * em * t.s4;
    t.s5 = x1 * x3 + x2 * x4;
    t.s6 = x2 * x3 + x1 * x4;
    t.s7 = x2 * x4 - x1 * x3;
    return t;
}

// The resonance coefficients of half-day orbits (eccentric, 12-hour period).
void halfDayResonance(double em, double cosim, double sinim, double nm, double aonv, Resonance& r) {
    const double emsq = em * em;
    const double eoc = em * emsq;
    const double cosisq = cosim * cosim;
    // g201 is linear in e for every eccentricity, unlike the piecewise fits below.
    const double g201 = -0.306 - (em - 0.64) * 0.440;
    double g211, g310, g322, g410, g422, g520, g521, g532, g533;
    // The fits change at e = 0.65. For example, e = 0.7 takes the else branch for g211..g422, and
    // for g520 it takes the quadratic, since 0.7 is not above 0.715.
    if (em <= 0.65) {
        g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
        g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
        g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
        g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
        g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
        g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
    } else {
        g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
        g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
        g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
        g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
        g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
        if (em > 0.715)
            g520 = -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc;
        else
            g520 = 1464.74 - 4664.75 * em + 3763.64 * emsq;
    }
    // These three use a separate split: e = 0.7 is not below 0.7, so it takes the else branch.
    if (em < 0.7) {
        g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
        g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
        g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
    } else {
        g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
        g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
        g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
    }
    // The f factors vanish with sinim except f220, which equals 3 at zero inclination (cosim = 1).
    const double sini2 = sinim * sinim;
    const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
    const double f221 = 1.5 * sini2;
    const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
    const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
    const double f441 = 35.0 * sini2 * f220;
    const double f442 = 39.3750 * sini2 * sini2;
    const double f522 = 9.84375 * sinim *
                        (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) +
                         0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
    const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                 6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
    const double f542 =
        29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
    const double f543 =
        29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));

    // One scale constant per order of the expansion; their values are used as given.
    constexpr double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9,
                     root52 = 1.1428639e-7, root54 = 2.1765803e-9;
    // temp1 starts as 3n²·aonv². It then gains one aonv factor per order: aonv³ for the 32 terms,
    // aonv⁴ for the 44 terms and aonv⁵ for both the 52 and 54 terms.
    double temp1 = 3.0 * nm * nm * aonv * aonv;
    double temp = temp1 * root22;
    r.d2201 = temp * f220 * g201;
    r.d2211 = temp * f221 * g211;
    temp1 = temp1 * aonv;
    temp = temp1 * root32;
    r.d3210 = temp * f321 * g310;
    r.d3222 = temp * f322 * g322;
    temp1 = temp1 * aonv;
    // The 44 and 54 terms carry an extra factor 2 that the 22, 32 and 52 terms do not.
    temp = 2.0 * temp1 * root44;
    r.d4410 = temp * f441 * g410;
    r.d4422 = temp * f442 * g422;
    temp1 = temp1 * aonv;
    temp = temp1 * root52;
    r.d5220 = temp * f522 * g520;
    r.d5232 = temp * f523 * g532;
    temp = 2.0 * temp1 * root54;
    r.d5421 = temp * f542 * g521;
    r.d5433 = temp * f543 * g533;
}

}  // namespace

// Overwrites every field of r (it is reset) and every field of p, so repeated calls with the same
// setup give the same result.
void initDeepSpace(const DeepSpaceSetup& s, LunarSolarTerms& p, Resonance& r) {
    // The sun's and moon's directions at the epoch.
    const double nm = s.no;
    const double em = s.ecco;
    const double emsq = em * em;
    const double snodm = std::sin(s.nodeo), cnodm = std::cos(s.nodeo);
    const double sinomm = std::sin(s.argpo), cosomm = std::cos(s.argpo);
    const double sinim = std::sin(s.inclo), cosim = std::cos(s.inclo);

    // day is the time argument of the lunar and solar angle formulas below; only epochDays1950
    // varies.
    const double day = s.epochDays1950 + 18261.5;
    // The result can be negative; sin and cos accept that.
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, kTwoPi);
    const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    // zcosil never exceeds 0.91375164 + 0.03568096 ≈ 0.949, so zsinil stays above zero and this
    // division cannot fail.
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    const double gam = 5.8351514 + 0.0019443680 * day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    // atan2 keeps the quadrant that a plain arctangent of zx/zy would lose.
    zx = std::atan2(zx, zy);
    zx = gam + zx - xnodce;

    // The sun's angle, inclination and coefficient are fixed, and only the satellite's node enters
    // its direction. The moon's direction below depends on the epoch through zx, zcosil and the
    // node combination.
    const BodyDirection sun{0.1945905, -0.98088458, 0.91744867,  0.39785416,
                            cnodm,     snodm,       2.9864797e-6};
    const BodyDirection moon{std::cos(zx),
                             std::sin(zx),
                             zcosil,
                             zsinil,
                             zcoshl * cnodm + zsinhl * snodm,
                             snodm * zcoshl - cnodm * zsinhl,
                             4.7968065e-7};
    // Both bodies are seen from the same orbit orientation, eccentricity and mean motion.
    const BodyTerms ss = bodyTerms(sun, cosim, sinim, cosomm, sinomm, emsq, em, nm);
    const BodyTerms sl = bodyTerms(moon, cosim, sinim, cosomm, sinomm, emsq, em, nm);

    // The moon's and the sun's starting angles; applyLunarSolarPeriodics advances them at kZnl and
    // kZns per minute.
    p.zmol = std::fmod(4.7199672 + 0.22997150 * day - gam, kTwoPi);
    p.zmos = std::fmod(6.2565837 + 0.017201977 * day, kTwoPi);
    // Solar periodic coefficients; the lunar set below uses the same formulas with the moon's
    // terms and kZel.
    p.se2 = 2.0 * ss.s1 * ss.s6;
    p.se3 = 2.0 * ss.s1 * ss.s7;
    p.si2 = 2.0 * ss.s2 * ss.z12;
    p.si3 = 2.0 * ss.s2 * (ss.z13 - ss.z11);
    p.sl2 = -2.0 * ss.s3 * ss.z2;
    p.sl3 = -2.0 * ss.s3 * (ss.z3 - ss.z1);
    // sl4 and xl4 differ only by the body's eccentricity constant (kZes against kZel) and its s3.
    p.sl4 = -2.0 * ss.s3 * (-21.0 - 9.0 * emsq) * kZes;
    p.sgh2 = 2.0 * ss.s4 * ss.z32;
    p.sgh3 = 2.0 * ss.s4 * (ss.z33 - ss.z31);
    p.sgh4 = -18.0 * ss.s4 * kZes;
    p.sh2 = -2.0 * ss.s2 * ss.z22;
    p.sh3 = -2.0 * ss.s2 * (ss.z23 - ss.z21);
    // ee2 and e3 hold the lunar eccentricity terms; their names differ from the solar se2/se3
    // pattern.
    p.ee2 = 2.0 * sl.s1 * sl.s6;
    p.e3 = 2.0 * sl.s1 * sl.s7;
    p.xi2 = 2.0 * sl.s2 * sl.z12;
    p.xi3 = 2.0 * sl.s2 * (sl.z13 - sl.z11);
    p.xl2 = -2.0 * sl.s3 * sl.z2;
    p.xl3 = -2.0 * sl.s3 * (sl.z3 - sl.z1);
    p.xl4 = -2.0 * sl.s3 * (-21.0 - 9.0 * emsq) * kZel;
    p.xgh2 = 2.0 * sl.s4 * sl.z32;
    p.xgh3 = 2.0 * sl.s4 * (sl.z33 - sl.z31);
    p.xgh4 = -18.0 * sl.s4 * kZel;
    p.xh2 = -2.0 * sl.s2 * sl.z22;
    p.xh3 = -2.0 * sl.s2 * (sl.z23 - sl.z21);

    // Secular rates from the sun and the moon.
    r = Resonance{};
    // One-day band. For example, a 1436-minute period gives nm = 2π/1436 ≈ 0.004375, inside the
    // band.
    if (nm < 0.0052359877 && nm > 0.0034906585) r.kind = 1;
    // Half-day band, for eccentric orbits only. A 720-minute period gives nm ≈ 0.008727, so it
    // counts only with e ≥ 0.5; a near-circular 12-hour orbit stays kind 0. The two bands do not
    // overlap.
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) r.kind = 2;
    // Within 5.2359877e-2 rad (about 3°) of 0 or π, the node rates are set to zero rather than
    // divided by a tiny sin i.
    const bool nearEquatorial = s.inclo < 5.2359877e-2 || s.inclo > std::numbers::pi - 5.2359877e-2;
    const double ses = ss.s1 * kZns * ss.s5;
    const double sis = ss.s2 * kZns * (ss.z11 + ss.z13);
    const double sls = -kZns * ss.s3 * (ss.z1 + ss.z3 - 14.0 - 6.0 * emsq);
    const double sghs = ss.s4 * kZns * (ss.z31 + ss.z33 - 6.0);
    double shs = nearEquatorial ? 0.0 : -kZns * ss.s2 * (ss.z21 + ss.z23);
    // Only an exactly zero sinim skips the division; shs is already zero near the equator.
    if (sinim != 0.0) shs = shs / sinim;
    const double sgs = sghs - cosim * shs;

    // Each total rate is the solar part plus the lunar part.
    r.dedt = ses + sl.s1 * kZnl * sl.s5;
    r.didt = sis + sl.s2 * kZnl * (sl.z11 + sl.z13);
    r.dmdt = sls - kZnl * sl.s3 * (sl.z1 + sl.z3 - 14.0 - 6.0 * emsq);
    const double sghl = sl.s4 * kZnl * (sl.z31 + sl.z33 - 6.0);
    const double shll = nearEquatorial ? 0.0 : -kZnl * sl.s2 * (sl.z21 + sl.z23);
    r.domdt = sgs + sghl;
    r.dnodt = shs;
    // The moon's node term enters both the node rate and, through −cos i / sin i, the perigee
    // rate.
    if (sinim != 0.0) {
        r.domdt = r.domdt - cosim / sinim * shll;
        r.dnodt = r.dnodt + shll / sinim;
    }
    // Non-resonant orbits stop here with every resonance coefficient left at zero.
    if (r.kind == 0) return;

    const double theta = std::fmod(s.gsto, kTwoPi);
    // aonv = (nm/xke)^(2/3), the factor each resonance order raises to a higher power.
    const double aonv = std::pow(nm / s.xke, 2.0 / 3.0);
    if (r.kind == 2) {
        halfDayResonance(em, cosim, sinim, nm, aonv, r);
        // The half-day angle is M + 2Ω − 2θ. xfact is its rate less the mean motion, so the
        // integrator's xldot = xni + xfact.
        r.xlamo = std::fmod(s.mo + s.nodeo + s.nodeo - theta - theta, kTwoPi);
        r.xfact = s.mdot + r.dmdt + 2.0 * (s.nodedot + r.dnodt - kEarthRotation) - s.no;
    } else {
        constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
        const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
        const double g310 = 1.0 + 2.0 * emsq;
        const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
        const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
        double f330 = 1.0 + cosim;
        f330 = 1.875 * f330 * f330 * f330;
        r.del1 = 3.0 * nm * nm * aonv * aonv;
        r.del2 = 2.0 * r.del1 * f220 * g200 * q22;
        r.del3 = 3.0 * r.del1 * f330 * g300 * q33 * aonv;
        r.del1 = r.del1 * f311 * g310 * q31 * aonv;
        // The one-day angle is M + Ω + ω − θ; applyDeepSecular undoes this at t.
        r.xlamo = std::fmod(s.mo + s.nodeo + s.argpo - theta, kTwoPi);
        const double xpidot = s.argpdot + s.nodedot;
        r.xfact = s.mdot + xpidot - kEarthRotation + r.dmdt + r.domdt + r.dnodt - s.no;
    }
}

// Adds the secular rates times t. For resonant orbits it then integrates the longitude xli and the
// motion xni from the epoch each call, so the work grows with |t|. For example, t = 10000 takes 13
// full steps (9360 minutes) and a 640-minute Taylor step.
void applyDeepSecular(const Resonance& r, const DeepSpaceSetup& s, double t, MeanElements& m) {
    // Sidereal angle at t, used to turn the integrated longitude back into a mean anomaly.
    const double theta = std::fmod(s.gsto + t * kEarthRotation, kTwoPi);
    m.e += r.dedt * t;
    m.incl += r.didt * t;
    m.argp += r.domdt * t;
    m.node += r.dnodt * t;
    m.m += r.dmdt * t;
    // Without resonance, m.m keeps its secular value and m.n is not touched.
    if (r.kind == 0) return;

    // Euler-Maclaurin integration of the resonance from the epoch in steps of
    // 720 minutes towards t, then a Taylor step for the rest. Starting from the
    // epoch each time gives the same values as carrying the state between calls.
    constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
    // Phase constants of the resonance terms, used as given.
    constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330,
                     g54 = 4.4108898;
    // step2 = 720²/2, the coefficient of the second derivative in a 720-minute Taylor step.
    constexpr double stepp = 720.0, step2 = 259200.0;
    // The steps run towards t in either direction. For t = 0, delt is −720, but the loop ends
    // before any step.
    const double delt = t > 0 ? stepp : -stepp;
    double atime = 0.0, xni = s.no, xli = r.xlamo;
    double xndt = 0, xnddt = 0, xldot = 0, ft = 0;
    for (;;) {
        // The one-day terms use del1..del3. The half-day terms also need the argument of perigee,
        // advanced to the step's time atime.
        if (r.kind != 2) {
            xndt = r.del1 * std::sin(xli - fasx2) + r.del2 * std::sin(2.0 * (xli - fasx4)) +
                   r.del3 * std::sin(3.0 * (xli - fasx6));
            xldot = xni + r.xfact;
            xnddt = r.del1 * std::cos(xli - fasx2) + 2.0 * r.del2 * std::cos(2.0 * (xli - fasx4)) +
                    3.0 * r.del3 * std::cos(3.0 * (xli - fasx6));
            // Chain rule: the derivative of the rate with respect to time is its derivative with
            // respect to xli times xldot.
            xnddt *= xldot;
        } else {
            const double xomi = s.argpo + s.argpdot * atime;
            const double x2omi = xomi + xomi;
            const double x2li = xli + xli;
            xndt = r.d2201 * std::sin(x2omi + xli - g22) + r.d2211 * std::sin(xli - g22) +
                   r.d3210 * std::sin(xomi + xli - g32) + r.d3222 * std::sin(-xomi + xli - g32) +
                   r.d4410 * std::sin(x2omi + x2li - g44) + r.d4422 * std::sin(x2li - g44) +
                   r.d5220 * std::sin(xomi + xli - g52) + r.d5232 * std::sin(-xomi + xli - g52) +
                   r.d5421 * std::sin(xomi + x2li - g54) + r.d5433 * std::sin(-xomi + x2li - g54);
            xldot = xni + r.xfact;
            xnddt = r.d2201 * std::cos(x2omi + xli - g22) + r.d2211 * std::cos(xli - g22) +
                    r.d3210 * std::cos(xomi + xli - g32) + r.d3222 * std::cos(-xomi + xli - g32) +
                    r.d5220 * std::cos(xomi + xli - g52) + r.d5232 * std::cos(-xomi + xli - g52) +
                    2.0 * (r.d4410 * std::cos(x2omi + x2li - g44) + r.d4422 * std::cos(x2li - g44) +
                           r.d5421 * std::cos(xomi + x2li - g54) +
                           r.d5433 * std::cos(-xomi + x2li - g54));
            xnddt *= xldot;
        }
        // Stop once t is within one step. ft is the signed remainder, e.g. 640 in the example
        // above.
        if (std::fabs(t - atime) < stepp) {
            ft = t - atime;
            break;
        }
        // xli and xni both advance with derivatives taken at the step's start, before either is
        // updated.
        xli = xli + xldot * delt + xndt * step2;
        xni = xni + xndt * delt + xnddt * step2;
        atime += delt;
    }
    // Second-order Taylor step over the remainder ft.
    const double nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    // Inverts xlamo using the node and theta at t: M = λ − 2Ω + 2θ for half-day orbits, M = λ − Ω
    // − ω + θ for one-day orbits.
    if (r.kind != 1)
        m.m = xl - 2.0 * m.node + 2.0 * theta;
    else
        m.m = xl - m.node - m.argp + theta;
    m.n = s.no + (nm - s.no);
}

// Each body's mean anomaly at t is turned into an approximate true anomaly zf = zm + 2e·sin zm.
// The coefficients are then weighted by f2 = ½sin²zf − ¼, by f3 = −½·sin zf·cos zf and, for the l
// and gh terms, by sin zf.
void applyLunarSolarPeriodics(const LunarSolarTerms& p, double t, OpsMode mode, MeanElements& m) {
    double zm = p.zmos + kZns * t;
    double zf = zm + 2.0 * kZes * std::sin(zm);
    double sinzf = std::sin(zf);
    double f2 = 0.5 * sinzf * sinzf - 0.25;
    double f3 = -0.5 * sinzf * std::cos(zf);
    const double ses = p.se2 * f2 + p.se3 * f3;
    const double sis = p.si2 * f2 + p.si3 * f3;
    const double sls = p.sl2 * f2 + p.sl3 * f3 + p.sl4 * sinzf;
    const double sghs = p.sgh2 * f2 + p.sgh3 * f3 + p.sgh4 * sinzf;
    const double shs = p.sh2 * f2 + p.sh3 * f3;
    // The same steps for the moon, with its own starting angle, rate and eccentricity.
    zm = p.zmol + kZnl * t;
    zf = zm + 2.0 * kZel * std::sin(zm);
    sinzf = std::sin(zf);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * std::cos(zf);
    const double sel = p.ee2 * f2 + p.e3 * f3;
    const double sil = p.xi2 * f2 + p.xi3 * f3;
    const double sll = p.xl2 * f2 + p.xl3 * f3 + p.xl4 * sinzf;
    const double sghl = p.xgh2 * f2 + p.xgh3 * f3 + p.xgh4 * sinzf;
    const double shll = p.xh2 * f2 + p.xh3 * f3;
    // The values at the epoch are not subtracted in the revised theory.
    const double pe = ses + sel;
    const double pinc = sis + sil;
    const double pl = sls + sll;
    double pgh = sghs + sghl;
    double ph = shs + shll;

    // i and e are updated first, so the branch below and sinip use the perturbed inclination.
    m.incl += pinc;
    m.e += pe;
    const double sinip = std::sin(m.incl);
    const double cosip = std::cos(m.incl);
    // At 0.2 rad (about 11.5°) or more, the node and perigee terms are applied directly, dividing
    // the node term by sin i.
    if (m.incl >= 0.2) {
        ph = ph / sinip;
        pgh = pgh - cosip * ph;
        m.argp += pgh;
        m.node += ph;
        m.m += pl;
        return;
    }
    // Near the equator the node is ill defined: Lyddane's form applies the terms
    // to the components of the orbit's normal instead.
    const double sinop = std::sin(m.node);
    const double cosop = std::cos(m.node);
    // Components of the orbit normal's projection on the equator, which stay defined as i goes to
    // 0.
    double alfdp = sinip * sinop;
    double betdp = sinip * cosop;
    const double dalf = ph * cosop + pinc * cosip * sinop;
    const double dbet = -ph * sinop + pinc * cosip * cosop;
    alfdp += dalf;
    betdp += dbet;
    // fmod keeps the sign. Only AirForce mode moves a negative node into 0..2π; Improved leaves it
    // negative.
    m.node = std::fmod(m.node, kTwoPi);
    if (m.node < 0.0 && mode == OpsMode::AirForce) m.node += kTwoPi;
    // xls = M + ω + cos i·Ω, a longitude that is kept through the node change and used to recover
    // ω.
    double xls = m.m + m.argp + cosip * m.node;
    const double dls = pl + pgh - pinc * m.node * sinip;
    xls += dls;
    const double xnoh = m.node;
    // atan2 gives the new node in (−π, π], or in 0..2π after the AirForce shift.
    m.node = std::atan2(alfdp, betdp);
    if (m.node < 0.0 && mode == OpsMode::AirForce) m.node += kTwoPi;
    // Keeps the node from jumping a full turn. For example, with xnoh = 6.2 and a new node of 0.1,
    // the difference 6.1 exceeds π, so the node becomes 0.1 + 2π ≈ 6.38.
    if (std::fabs(xnoh - m.node) > std::numbers::pi) {
        if (m.node < xnoh)
            m.node += kTwoPi;
        else
            m.node -= kTwoPi;
    }
    m.m += pl;
    // ω is chosen so that M + ω + cos i·Ω again equals the perturbed xls.
    m.argp = xls - m.m - cosip * m.node;
}

}  // namespace tarvik::orbit
