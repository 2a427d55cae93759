// Passes of the sample element sets over stations, against an independent
// computation with python3-sgp4 (tests/orbit/reference/passes.py).
#include "pass_prediction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "observation.h"
#include "python_reference.h"
#include "tle.h"

namespace tarvik::orbit {
namespace {

// One comparison setup: the sample entry, the station, and the elevation mask that both the
// predictor and the reference script apply.
struct PassCase {
    int norad;
    Station station;
    double minElevationDeg;
};

// One pass as the reference script prints it, four whitespace-separated numbers in this order,
// with times on the same scale as `start`.
struct ReferencePass {
    double aos, los, maxTime, maxElevation;
};

// The sample element sets' text lines for a catalogue number.
std::pair<std::string, std::string> sampleLines(int norad) {
    // Reads the raw file again, because the reference script is given the element lines as text,
    // not parsed elements.
    std::ifstream in(std::string(TARVIK_SAMPLES_DIR) + "/tarvik2.tle");
    std::string line, previous;
    while (std::getline(in, line)) {
        if (line.rfind("2 ", 0) == 0 && std::stoi(line.substr(2, 5)) == norad)
            return {previous, line};
        previous = line;
    }
    // With no match, both lines are empty and the script receives empty fields.
    return {};
}

TEST(PassPrediction, AgreesWithAnIndependentComputationFromTheReferencePropagator) {
    const PassCase cases[] = {
        {99901, {49.2, 16.6, 250.0}, 0.0},   // sun-synchronous, mid latitude, horizon
        {99901, {69.6, 18.9, 10.0}, 10.0},   // high latitude sees many passes; a mask
        {99902, {-33.9, 151.2, 40.0}, 0.0},  // the other entry, southern hemisphere
        {99902, {35.7, -139.7, 0.0}, 5.0},
    };
    const auto file = readTleFile(std::string(TARVIK_SAMPLES_DIR) + "/tarvik2.tle");
    ASSERT_TRUE(file.ok) << file.error;
    double worstAos = 0, worstLos = 0, worstElevation = 0;
    int comparedPasses = 0;
    for (const PassCase& c : cases) {
        const Elements* e = selectEntry(file.entries, c.norad);
        ASSERT_NE(e, nullptr);
        const Sgp4 sat(*e);
        // The window starts 3.3 days after the epoch (epoch + 285120 s), and the reference
        // searches 36 hours from there.
        const double start = e->epochUnixSeconds + 3.3 * 86400.0;
        const double hours = 36.0;
        const auto [line1, line2] = sampleLines(c.norad);
        std::ostringstream input;
        // Eight '|'-separated fields on one line; 17 significant digits carry `start` and the
        // station exactly, so both sides begin at the same instant.
        input << std::setprecision(17) << line1 << '|' << line2 << '|' << c.station.latitudeDeg
              << '|' << c.station.longitudeDeg << '|' << c.station.altitudeM << '|' << start << '|'
              << hours << '|' << c.minElevationDeg << '\n';
        std::string output;
        ASSERT_TRUE(test::runReferenceScript("passes.py", input.str(), output)) << output;
        std::vector<ReferencePass> reference;
        std::istringstream lines(output);
        // Reading stops at the first token that is not a number, so any trailing text ends the
        // list of passes.
        for (ReferencePass p{}; lines >> p.aos >> p.los >> p.maxTime >> p.maxElevation;)
            reference.push_back(p);
        // Requiring at least two reference passes makes the comparison cover more than a single
        // pass.
        ASSERT_GE(reference.size(), 2u) << output;

        PassSearch search;
        search.minElevationDeg = c.minElevationDeg;
        // The predictor is asked for as many passes as the reference found in its 36 hours, so the
        // two lists line up index by index.
        const auto predicted =
            predictPasses(sat, c.station, start, static_cast<int>(reference.size()), search);
        ASSERT_TRUE(predicted.ok) << predicted.error;
        ASSERT_EQ(predicted.passes.size(), reference.size());
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const PredictedPass& p = predicted.passes[i];
            const ReferencePass& r = reference[i];
            SCOPED_TRACE("satellite " + std::to_string(c.norad) + ", pass " + std::to_string(i));
            // Tolerances are one second on AOS and LOS and 0.1 degree on maximum elevation.
            EXPECT_NEAR(p.aos, r.aos, 1.0);
            EXPECT_NEAR(p.los, r.los, 1.0);
            EXPECT_NEAR(p.maxElevationDeg, r.maxElevation, 0.1);
            EXPECT_GE(p.maxElevationDeg, c.minElevationDeg);
            EXPECT_LT(p.aos, p.maxTime);
            EXPECT_LT(p.maxTime, p.los);
            worstAos = std::max(worstAos, std::fabs(p.aos - r.aos));
            worstLos = std::max(worstLos, std::fabs(p.los - r.los));
            worstElevation =
                std::max(worstElevation, std::fabs(p.maxElevationDeg - r.maxElevation));
            ++comparedPasses;
        }
    }
    // The worst differences are only printed, as a record of how close the two computations came;
    // nothing is asserted on them.
    std::cout << "passes: " << comparedPasses << " compared, worst AOS difference " << worstAos
              << " s, LOS " << worstLos << " s, maximum elevation " << worstElevation << " deg\n";
}

TEST(PassPrediction, APassInProgressComesFirstWithItsRealAos) {
    const auto file = readTleFile(std::string(TARVIK_SAMPLES_DIR) + "/tarvik2.tle");
    ASSERT_TRUE(file.ok) << file.error;
    const Sgp4 sat(file.entries.front());
    const Station station{49.2, 16.6, 250.0};
    // Predicting from the epoch gives the baseline: the first two passes from a moment with no
    // pass assumed in progress.
    const auto ahead = predictPasses(sat, station, file.entries.front().epochUnixSeconds, 2);
    ASSERT_TRUE(ahead.ok) << ahead.error;
    ASSERT_EQ(ahead.passes.size(), 2u);
    const PredictedPass& first = ahead.passes[0];
    // From the middle of the first pass: the same pass, then the second.
    const auto during = predictPasses(sat, station, first.maxTime, 2);
    ASSERT_TRUE(during.ok) << during.error;
    ASSERT_EQ(during.passes.size(), 2u);
    // Both runs use the same propagator and search, so they must agree to a hundredth of a second.
    EXPECT_NEAR(during.passes[0].aos, first.aos, 0.01);
    EXPECT_NEAR(during.passes[0].los, first.los, 0.01);
    EXPECT_NEAR(during.passes[1].aos, ahead.passes[1].aos, 0.01);
    // At AOS the satellite is at the horizon and climbs; at the maximum it is highest.
    const Observation atAos = observe(sat, station, first.aos);
    EXPECT_NEAR(atAos.look.elevationDeg, 0.0, 0.01);
    EXPECT_NEAR(atAos.look.azimuthDeg, first.aosAzimuthDeg, 1e-9);
    // At AOS the range is shrinking (negative rate); at LOS it is growing (positive rate).
    EXPECT_LT(atAos.look.rangeRateKmS, 0.0);
    EXPECT_GT(observe(sat, station, first.los).look.rangeRateKmS, 0.0);
    EXPECT_NEAR(observe(sat, station, first.maxTime).look.elevationDeg, first.maxElevationDeg,
                1e-6);
}

TEST(PassPrediction, ASatelliteThatNeverSetsGivesNoPassesAndADecayedOneSaysWhy) {
    // A geostationary satellite over the station's longitude is always up.
    const TleResult geo =
        parseTle("1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
                 "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119");
    ASSERT_TRUE(geo.ok) << geo.error;
    const Sgp4 sat(geo.elements);
    // Observing from a default station only serves to learn the longitude under the satellite at
    // the epoch.
    const Observation o = observe(sat, Station{}, geo.elements.epochUnixSeconds);
    ASSERT_TRUE(o.ok());
    // An equator station at that longitude keeps the satellite near the zenith, so it never
    // crosses the horizon.
    const Station below{0.0, o.place.longitudeDeg, 0.0};
    const auto always = predictPasses(sat, below, geo.elements.epochUnixSeconds, 3);
    // Never setting is not an error: the search succeeds with no pass to report.
    EXPECT_TRUE(always.ok);
    EXPECT_TRUE(always.passes.empty());

    // Decays within the search: the search fails and says where.
    const TleResult decaying =
        parseTle("1 29141U 85108AA  06170.26783845  .99999999  00000-0  13519-0 0   718",
                 "2 29141  82.4288 273.4882 0015848 277.2124  83.9133 15.93343074  6828", false);
    ASSERT_TRUE(decaying.ok) << decaying.error;
    // Asking for 100 passes keeps the search running long enough to reach the decay, which must
    // fail the search with a message naming it.
    const auto lost = predictPasses(Sgp4(decaying.elements), Station{50.0, 10.0, 0.0},
                                    decaying.elements.epochUnixSeconds, 100);
    EXPECT_FALSE(lost.ok);
    EXPECT_NE(lost.error.find("decayed"), std::string::npos) << lost.error;
}

}  // namespace
}  // namespace tarvik::orbit
