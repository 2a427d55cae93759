// The propagator against the published verification set (every element set
// of SGP4-VER.TLE with its expected output tcppver.out, as Debian's
// python3-sgp4 ships them), and against python3-sgp4 at random times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "python_reference.h"
#include "sgp4.h"
#include "tle.h"

namespace tarvik::orbit {
namespace {

// Both tolerances are compared against the Euclidean distance between whole vectors, so 1e-3 km
// limits the 3-D position gap and not each axis separately.
constexpr double kPositionToleranceKm = 1e-3;   // 1 m
constexpr double kVelocityToleranceKmS = 1e-6;  // 1 mm/s

struct VerificationCase {
    std::string line1, line2;
    double start = 0, stop = 0, step = 0;
};

// One parsed row of the expected output: minutes since epoch, then position in km and velocity in
// km/s.
struct ExpectedLine {
    double t;
    Vector3 r, v;
};

// A trailing carriage return is dropped so CRLF and LF files parse alike; a file that cannot be
// opened yields an empty vector.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<VerificationCase> readCases(const std::string& path) {
    std::vector<VerificationCase> cases;
    const auto lines = readLines(path);
    // A case is only a line starting "1 " directly followed by one starting "2 "; name lines,
    // comments and an unpaired line are skipped.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("1 ", 0) != 0 || lines[i + 1].rfind("2 ", 0) != 0) continue;
        VerificationCase c;
        c.line1 = lines[i].substr(0, 69);
        c.line2 = lines[i + 1].substr(0, 69);
        std::istringstream times(lines[i + 1].substr(69));
        times >> c.start >> c.stop >> c.step;
        cases.push_back(c);
        ++i;
    }
    return cases;
}

// Each line containing "xx" opens a new block, and blocks pair with cases by order; rows before
// the first marker, or rows that do not parse as seven numbers, are dropped.
std::vector<std::vector<ExpectedLine>> readExpected(const std::string& path) {
    std::vector<std::vector<ExpectedLine>> blocks;
    for (const std::string& line : readLines(path)) {
        if (line.find("xx") != std::string::npos) {
            blocks.emplace_back();
            continue;
        }
        std::istringstream in(line);
        ExpectedLine e{};
        if (blocks.empty() ||
            !(in >> e.t >> e.r[0] >> e.r[1] >> e.r[2] >> e.v[0] >> e.v[1] >> e.v[2]))
            continue;
        blocks.back().push_back(e);
    }
    return blocks;
}

// The times the verification driver steps through: the epoch, then from start
// to stop by step, the last step cut short at stop.
std::vector<double> driverTimes(const VerificationCase& c) {
    // The epoch is always first, whatever start is.
    std::vector<double> times{0.0};
    double t = c.start;
    // Backing off one step makes the first loop increment land on start; e.g. start -1440, step
    // 360 gives t=-1800, then -1440, -1080 … up to stop.
    if (std::fabs(t) > 1e-8) t -= c.step;
    while (t < c.stop) {
        t += c.step;
        // E.g. start 0, stop 1000, step 360 yields 0 (epoch), 360, 720, 1000.
        if (t > c.stop) t = c.stop;
        times.push_back(t);
    }
    return times;
}

double distance(const Vector3& a, const Vector3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The reference propagator's error codes for (case, minutes) pairs.
std::vector<int> referenceErrors(
    const std::vector<std::pair<const VerificationCase*, double>>& at) {
    // Seventeen significant digits let each double round-trip exactly to the script; each line is
    // "line1|line2|tsince:minutes", and one integer code per output line is read back in the same
    // order.
    std::ostringstream input;
    input << std::setprecision(17);
    for (const auto& [c, t] : at) input << c->line1 << '|' << c->line2 << "|tsince:" << t << '\n';
    std::string output;
    // EXPECT rather than ASSERT, since ASSERT cannot return from a function that returns a value;
    // on failure the codes are still parsed and the caller's size check stops the test.
    EXPECT_TRUE(test::runReferenceScript("propagate.py", input.str(), output)) << output;
    std::vector<int> codes;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) codes.push_back(std::stoi(line));
    return codes;
}

TEST(Sgp4Verification, EveryCaseOfThePublishedSetWithinAMetreAndAMillimetrePerSecond) {
    std::string why;
    // An empty folder comes back with the reason in why.
    const std::string folder = test::verificationFolder(why);
    ASSERT_FALSE(folder.empty()) << why;
    const auto cases = readCases(folder + "/SGP4-VER.TLE");
    const auto expected = readExpected(folder + "/tcppver.out");
    // Guards against a wrongly read file that would pair up and pass with nothing compared.
    ASSERT_GT(cases.size(), 30u);
    ASSERT_EQ(cases.size(), expected.size()) << "element sets and expected blocks do not pair up";

    // Where a case's listing ends before its stop time, the next step is meant
    // to fail: ask the reference which error, and whether the epoch itself fails
    // (the driver prints the epoch's line whatever happens).
    std::vector<std::pair<const VerificationCase*, double>> probes;
    // NaN marks a case whose listing covers every driver time.
    std::vector<double> failTimes(cases.size(), std::nan(""));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto times = driverTimes(cases[i]);
        probes.emplace_back(&cases[i], 0.0);
        // With n listed rows and more driver times, times[n] is the first time the listing leaves
        // out, the one expected to fail.
        if (expected[i].size() < times.size()) failTimes[i] = times[expected[i].size()];
        // Every case gets exactly two probes, so codes[2*i] is the epoch's and codes[2*i+1] the
        // failure time's; without a failure time the epoch is probed again only to keep that
        // pairing.
        probes.emplace_back(&cases[i], std::isnan(failTimes[i]) ? 0.0 : failTimes[i]);
    }
    const std::vector<int> codes = referenceErrors(probes);
    ASSERT_EQ(codes.size(), probes.size());

    double worstPosition = 0, worstVelocity = 0;
    std::string worstPositionAt, worstVelocityAt;
    int compared = 0, failuresChecked = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const VerificationCase& c = cases[i];
        const TleResult tle = parseTle(c.line1, c.line2, false);
        ASSERT_TRUE(tle.ok) << tle.error;
        const Sgp4 sat(tle.elements);
        const std::string name = c.line1.substr(2, 5) + " (case " + std::to_string(i + 1) + ")";
        const int epochCode = codes[2 * i];
        // A case that fails at the epoch has its rows skipped; only its error code is compared.
        if (epochCode != 0) {
            // Fails from the epoch on; the listed epoch line is the driver's leftover.
            EXPECT_EQ(static_cast<int>(sat.propagate(0.0).error), epochCode) << name;
            ++failuresChecked;
            continue;
        }
        const auto times = driverTimes(c);
        for (std::size_t k = 0; k < expected[i].size(); ++k) {
            const ExpectedLine& e = expected[i][k];
            ASSERT_LT(k, times.size()) << name;
            // Checks that the reconstructed step schedule matches the listing's time column before
            // trusting failTimes.
            ASSERT_NEAR(e.t, times[k], 1e-6) << name << ": listing and steps disagree";
            const Propagation p = sat.propagate(e.t);
            ASSERT_TRUE(p.ok()) << name << " at " << e.t << " min: " << describe(p.error);
            const double dr = distance(p.state.position, e.r);
            const double dv = distance(p.state.velocity, e.v);
            EXPECT_LT(dr, kPositionToleranceKm) << name << " at " << e.t << " min";
            EXPECT_LT(dv, kVelocityToleranceKmS) << name << " at " << e.t << " min";
            // Records the largest gaps and where they occurred, for the summary printed at the
            // end.
            if (dr > worstPosition)
                worstPosition = dr, worstPositionAt = name + " t=" + std::to_string(e.t);
            if (dv > worstVelocity)
                worstVelocity = dv, worstVelocityAt = name + " t=" + std::to_string(e.t);
            ++compared;
        }
        if (!std::isnan(failTimes[i])) {
            // The reference must itself fail at the first unlisted time, and the propagator must
            // give the same code.
            const int code = codes[2 * i + 1];
            EXPECT_NE(code, 0) << name << ": the listing ends but the reference does not fail";
            EXPECT_EQ(static_cast<int>(sat.propagate(failTimes[i]).error), code)
                << name << " at " << failTimes[i] << " min";
            ++failuresChecked;
        }
    }
    EXPECT_GT(compared, 500);
    EXPECT_GE(failuresChecked, 4);  // the decayed, sub-orbital and bad-eccentricity cases
    // km times 1e6 gives millimetres, and km/s times 1e9 gives micrometres per second.
    std::cout << "verification: " << compared << " states, worst position error "
              << worstPosition * 1e6 << " mm (" << worstPositionAt << "), worst velocity error "
              << worstVelocity * 1e9 << " um/s (" << worstVelocityAt << "); " << failuresChecked
              << " failing cases with the reference's error\n";
}

TEST(Sgp4Verification, AgreesWithTheReferencePropagatorAtRandomTimes) {
    // Near earth with drag, half-day resonant, geostationary, very eccentric.
    const std::vector<std::pair<std::string, std::string>> sets = {
        {"1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
         "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"},
        {"1 09880U 77021A   06176.56157475  .00000421  00000-0  10000-3 0  9814",
         "2 09880  64.5968 349.3786 7069051 270.0229  16.3320  2.00813614112380"},
        {"1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
         "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"},
        {"1 23333U 94071A   94305.49999999 -.00172956  26967-3  10000-3 0    15",
         "2 23333  28.7490   2.3720 9728298  30.4360   1.3500  0.07309491    70"},
        {"1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836",
         "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550"},
    };
    // A fixed seed makes the 200 sampled instants the same on every run.
    std::mt19937_64 random(20261214);
    // Times run from three days before each epoch to ten days after it.
    std::uniform_real_distribution<double> days(-3.0, 10.0);
    std::ostringstream input;
    input << std::setprecision(17);
    struct Probe {
        std::size_t set;
        double unix;
    };
    std::vector<Probe> probes;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const TleResult tle = parseTle(sets[s].first, sets[s].second);
        ASSERT_TRUE(tle.ok) << tle.error;
        for (int k = 0; k < 40; ++k) {
            // Whole milliseconds, so both sides read the same instant.
            const double unix =
                std::round((tle.elements.epochUnixSeconds + days(random) * 86400.0) * 1000.0) /
                1000.0;
            // The instant goes to the script as a whole Julian day plus a day fraction; 2440587.5
            // is the Julian date of the Unix epoch, so unix 129600 gives 2440588.5 and 0.5.
            const double whole = std::floor(unix / 86400.0);
            input << sets[s].first << '|' << sets[s].second << '|' << (2440587.5 + whole) << ' '
                  << (unix - whole * 86400.0) / 86400.0 << '\n';
            probes.push_back({s, unix});
        }
    }
    std::string output;
    ASSERT_TRUE(test::runReferenceScript("propagate.py", input.str(), output)) << output;
    std::istringstream lines(output);
    double worst = 0;
    for (const Probe& probe : probes) {
        int code = -1;
        ExpectedLine ref{};
        // Each output line must carry a code and six numbers even when the code is nonzero, or
        // this read fails.
        ASSERT_TRUE(lines >> code >> ref.r[0] >> ref.r[1] >> ref.r[2] >> ref.v[0] >> ref.v[1] >>
                    ref.v[2]);
        const Sgp4 sat(parseTle(sets[probe.set].first, sets[probe.set].second).elements);
        const Propagation p = sat.at(probe.unix);
        // Error codes must agree exactly; states are compared only when both sides succeed.
        ASSERT_EQ(static_cast<int>(p.error), code) << sets[probe.set].first;
        if (code != 0) continue;
        const double dr = distance(p.state.position, ref.r);
        worst = std::max(worst, dr);
        // The epoch in Julian days costs the reference some microseconds of precision.
        EXPECT_LT(dr, kPositionToleranceKm) << sets[probe.set].first << " at " << probe.unix;
        EXPECT_LT(distance(p.state.velocity, ref.v), kVelocityToleranceKmS)
            << sets[probe.set].first << " at " << probe.unix;
    }
    std::cout << "random times: worst position difference from the reference " << worst * 1e6
              << " mm\n";
}

}  // namespace
}  // namespace tarvik::orbit
