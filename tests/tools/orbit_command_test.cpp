// --tle, --next-passes, --min-elevation, --altitude and --orbit, run as the
// real tool on the sample element sets and small captures.
#include "orbit_command.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "frame_builder.h"
#include "pass_prediction.h"
#include "time_text.h"
#include "tle.h"

namespace tarvik {
namespace {

using testing::Bytes;

// The sample element set shared by every test here; the --norad checks below rely on it holding
// entries 99901 and 99902.
const std::string kElements = std::string(TARVIK_SAMPLES_DIR) + "/tarvik2.tle";

// Outcome of one run of the tool; status holds the exit code only when the process ended normally
// and -1 otherwise, so a crash never reads as success.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
    // Splits standard output at each '\n' into lines without their ends; for "a\nb\n" it gives
    // {"a", "b"}, and the final newline ends the loop without an empty last line, so output is
    // expected to end with one.
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        for (std::size_t from = 0; from < out.size();) {
            const std::size_t end = out.find('\n', from);
            all.push_back(out.substr(from, end - from));
            from = end + 1;
        }
        return all;
    }
};

// Starts the decode program with the given arguments, waits with no time limit (-1), and collects
// both streams once it has exited.
ToolRun run(const std::vector<std::string>& args) {
    QProcess tool;
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    tool.start(QStringLiteral(TARVIK_DECODE_PROGRAM), list);
    tool.waitForFinished(-1);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            tool.readAllStandardOutput().toStdString(), tool.readAllStandardError().toStdString()};
}

// Turns seconds into the form the tool prints, rounding to the nearest whole second; the date part
// (characters 0–9) and the clock part (11–18) of the timestamp text are joined with T and closed
// with Z, so "2026-12-10 10:15:00…" becomes "2026-12-10T10:15:00Z".
std::string iso(double t) {
    std::string text = utcTimestampText(std::llround(t));
    return text.substr(0, 10) + "T" + text.substr(11, 8) + "Z";
}

// The tool's --next-passes output must match, pass for pass and in order, what predictPasses gives
// for the same station, start time and count.
TEST(OrbitCommand, NextPassesAreOneJsonLineEachAsTheLibraryPredictsThem) {
    const ToolRun r =
        run({"--tle", kElements, "--next-passes", "4", "--latitude", "49.2", "--longitude", "16.6",
             "--altitude", "250", "--since", "2026-12-10 00:00:00"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 4u) << r.out;

    const auto file = orbit::readTleFile(kElements);
    ASSERT_TRUE(file.ok);
    const orbit::Sgp4 sat(file.entries.front());
    // The same latitude, longitude and altitude as on the command line, so both sides predict from
    // one station.
    const auto expected =
        orbit::predictPasses(sat, {49.2, 16.6, 250.0},
                             static_cast<double>(*utcSecondsOfDateTime("2026-12-10 00:00:00")), 4);
    ASSERT_TRUE(expected.ok);
    // Pins the field order and one decimal place for each angle; every AOS must fall between the
    // 10th and the 19th of the month.
    const std::regex shape(
        R"re(\{"aos":"2026-12-1\dT\d\d:\d\d:\d\dZ","los":"[^"]+","max_time":"[^"]+",)re"
        R"re("max_elevation":-?\d+\.\d,"aos_azimuth":\d+\.\d,"los_azimuth":\d+\.\d,)re"
        R"re("sunlit":"(yes|no|partly)"\})re");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
        const auto j = nlohmann::json::parse(lines[i]);
        const orbit::PredictedPass& p = expected.passes[i];
        EXPECT_EQ(j["aos"], iso(p.aos));
        EXPECT_EQ(j["los"], iso(p.los));
        EXPECT_EQ(j["max_time"], iso(p.maxTime));
        // 0.05 is half of the last printed decimal, the most that rounding to one place can move a
        // value.
        EXPECT_NEAR(j["max_elevation"].get<double>(), p.maxElevationDeg, 0.05);
        EXPECT_NEAR(j["aos_azimuth"].get<double>(), p.aosAzimuthDeg, 0.05);
        EXPECT_NEAR(j["los_azimuth"].get<double>(), p.losAzimuthDeg, 0.05);
        EXPECT_EQ(j["sunlit"], orbit::passSunlightName(p.sunlight));
    }
}

// Raising --min-elevation keeps the pass count but drops low passes and trims the ones left;
// --norad chooses the entry, and late elements still predict.
TEST(OrbitCommand, AMinimumElevationShortensAndThinsThePassesAndNoradPicksTheEntry) {
    const std::vector<std::string> base = {
        "--tle", kElements, "--latitude",          "49.2",          "--longitude",
        "16.6",  "--since", "2026-12-10 00:00:00", "--next-passes", "6"};
    // Without --min-elevation passes are counted from the horizon, which gives the baseline the
    // thresholded run is compared with.
    const ToolRun low = run(base);
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--min-elevation", "30"});
    const ToolRun high = run(args);
    ASSERT_EQ(low.status, 0) << low.err;
    ASSERT_EQ(high.status, 0) << high.err;
    const auto highLines = high.lines();
    // Six passes still come back at 30°, so the tool searches further ahead rather than returning
    // fewer.
    ASSERT_EQ(highLines.size(), 6u);
    for (const std::string& line : highLines) {
        const auto j = nlohmann::json::parse(line);
        EXPECT_GE(j["max_elevation"].get<double>(), 30.0) << line;
    }
    // The first high pass is one of the horizon passes, seen later and lost earlier.
    const auto first = nlohmann::json::parse(highLines.front());
    bool found = false;
    // The same pass peaks at the same max_time at either threshold, which is how the high pass is
    // found among the horizon passes.
    for (const std::string& line : low.lines()) {
        const auto j = nlohmann::json::parse(line);
        if (j["max_time"] != first["max_time"]) continue;
        found = true;
        // Comparing the ISO strings as text matches chronological order because every field has a
        // fixed width.
        EXPECT_LT(j["aos"].get<std::string>(), first["aos"].get<std::string>());
        EXPECT_GT(j["los"].get<std::string>(), first["los"].get<std::string>());
    }
    EXPECT_TRUE(found) << low.out << high.out;

    args = base;
    args.insert(args.end(), {"--norad", "99902"});
    const ToolRun other = run(args);
    ASSERT_EQ(other.status, 0) << other.err;
    // Choosing the second entry must change the predictions, which shows that --norad is honoured.
    EXPECT_NE(other.out, low.out);
    args = base;
    args.insert(args.end(), {"--norad", "99901"});
    EXPECT_EQ(run(args).out, low.out);  // the first entry is 99901

    // Elements weeks old still predict, with a word on their age.
    const ToolRun late = run({"--tle", kElements, "--latitude", "49.2", "--longitude", "16.6",
                              "--since", "2027-01-10 12:00:00", "--next-passes", "1"});
    ASSERT_EQ(late.status, 0) << late.err;
    EXPECT_EQ(late.lines().size(), 1u);
    EXPECT_NE(late.err.find("the element set's epoch lies 35 days from the times asked for"),
              std::string::npos)
        << late.err;
}

// With --orbit each timed record gains an "orbit" member equal to orbitObject at its time;
// everything else in the JSON output stays identical to a run without it.
TEST(OrbitCommand, OrbitAddsThePlaceToEachTimedRecordAndLeavesTheRestAsItWas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string capture = dir.filePath("pass.kss").toStdString();
    Bytes bytes;
    // Writes one KISS timestamp frame followed by a beacon packet whose channels are all zero.
    auto beacon = [&](const char* stamp) {
        testing::append(bytes, testing::kissTimestamp(stamp));
        testing::append(
            bytes, testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, ChannelValues{})));
    };
    beacon("2026-12-10 10:15:00 UTC");
    // A bulletin with no timestamp, to show that lines that are not records pass through byte for
    // byte.
    testing::append(bytes, testing::kissEncode(testing::bulletinFrame("hello")));
    beacon("2026-12-10 10:16:00 UTC");
    beacon("local time");  // no time: no orbit
    std::ofstream(capture, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    // The baseline run without --orbit, compared line by line with the run that adds it.
    const ToolRun plain = run({"--json", capture});
    const ToolRun withOrbit =
        run({"--json", "--orbit", "--tle", kElements, "--norad", "99902", "--latitude", "-33.9",
             "--longitude", "151.2", "--altitude", "40", capture});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(withOrbit.status, 0) << withOrbit.err;
    EXPECT_NE(withOrbit.err.find("1 records without a time have no orbit"), std::string::npos)
        << withOrbit.err;
    const auto before = plain.lines();
    const auto after = withOrbit.lines();
    // --orbit adds no lines, so the two runs line up index by index.
    ASSERT_EQ(before.size(), after.size());

    const auto file = orbit::readTleFile(kElements);
    const orbit::Sgp4 sat(*orbit::selectEntry(file.entries, 99902));
    int withPlace = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        auto j = nlohmann::json::parse(after[i]);
        // Only record lines carry "group"; any other line must come out unchanged.
        if (!j.contains("group")) {
            EXPECT_EQ(after[i], before[i]);  // the bulletins' line
            continue;
        }
        ASSERT_TRUE(j.contains("orbit")) << after[i];
        const auto orbitValue = j["orbit"];
        // With the orbit removed, the record must equal the plain run's record exactly.
        j.erase("orbit");
        EXPECT_EQ(j, nlohmann::json::parse(before[i]));
        const std::string stamp = j["timestamp"];
        // A record whose stamp is empty or "local time" has no UTC seconds, so its orbit is JSON
        // null; this matches the "1 records without a time" warning.
        if (stamp.empty() || stamp == "local time") {
            EXPECT_TRUE(orbitValue.is_null()) << after[i];
            continue;
        }
        std::string why;
        // The expected object comes from the tool's own orbitObject at the record's UTC seconds,
        // using the same entry and station as the command line.
        const std::string expected = orbitObject(
            sat, {-33.9, 151.2, 40.0}, static_cast<double>(*utcSecondsOfReadersTime(stamp)), why);
        EXPECT_EQ(orbitValue, nlohmann::json::parse(expected));
        for (const char* key :
             {"lat", "lon", "alt_km", "azimuth", "elevation", "range_km", "sunlit"})
            EXPECT_TRUE(orbitValue.contains(key)) << key;
        EXPECT_LE(std::fabs(orbitValue["lat"].get<double>()), 51.7);  // the orbit's inclination
        // A check that does not depend on the orbit code: the altitude must lie between 340 and
        // 460 km.
        EXPECT_NEAR(orbitValue["alt_km"].get<double>(), 400.0, 60.0);
        ++withPlace;
    }
    // Only the two beacons stamped in UTC get a place.
    EXPECT_EQ(withPlace, 2);
}

// --passes with --tle: each received pass with the overpass it belongs to and
// the records received while the satellite was below the horizon.
TEST(OrbitCommand, PassesWithElementsGiveTheirOverpassAndRecordsBelowTheHorizon) {
    // The library's first two passes over the station at altitude 0, the value the tool run below
    // uses, since it gives no --altitude.
    const auto file = orbit::readTleFile(kElements);
    ASSERT_TRUE(file.ok);
    const orbit::Sgp4 sat(file.entries.front());
    const auto predicted =
        orbit::predictPasses(sat, {49.2, 16.6, 0.0},
                             static_cast<double>(*utcSecondsOfDateTime("2026-12-10 00:00:00")), 2);
    ASSERT_EQ(predicted.passes.size(), 2u);
    const orbit::PredictedPass& over = predicted.passes[0];
    // The midpoint of the gap between the passes; the 30-minute assertion keeps it and the point a
    // minute later at least 15 minutes from either pass.
    const double quiet = (over.los + predicted.passes[1].aos) / 2;  // nothing overhead
    ASSERT_GT(predicted.passes[1].aos - over.los, 30 * 60.0);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string capture = dir.filePath("passes.kss").toStdString();
    Bytes bytes;
    // Six beacons: one 4 minutes before AOS, three inside the pass (20 s after AOS, at the peak,
    // 20 s before LOS), and two in the gap; the tool is expected to group them into two received
    // passes.
    for (double t : {over.aos - 240, over.aos + 20, over.maxTime, over.los - 20, quiet, quiet + 60}) {
        testing::append(bytes, testing::kissTimestamp(utcTimestampText(std::llround(t))));
        testing::append(
            bytes, testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, ChannelValues{})));
    }
    std::ofstream(capture, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    const ToolRun r = run({"--passes", "--tle", kElements, "--latitude", "49.2", "--longitude",
                           "16.6", capture});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const auto first = nlohmann::json::parse(lines[0])["orbit"];
    EXPECT_EQ(first["aos"], iso(over.aos));
    EXPECT_EQ(first["los"], iso(over.los));
    // 0.051 leaves room just past the 0.05 that rounding to one printed decimal allows.
    EXPECT_NEAR(first["max_elevation"].get<double>(), over.maxElevationDeg, 0.051);
    EXPECT_NEAR(first["aos_azimuth"].get<double>(), over.aosAzimuthDeg, 0.051);
    EXPECT_EQ(first["below_horizon"], 1);  // four minutes before AOS
    const auto second = nlohmann::json::parse(lines[1])["orbit"];
    // The received pass in the gap matches no overpass, so its predicted fields are null and both
    // of its records count as below the horizon.
    EXPECT_TRUE(second["aos"].is_null()) << lines[1];
    EXPECT_TRUE(second["max_elevation"].is_null());
    EXPECT_EQ(second["below_horizon"], 2);
}

// Each usage fault exits with 2 and each element fault with 1; every case names its cause on
// standard error and writes nothing to standard output.
TEST(OrbitCommand, UsageAndElementFaultsAreToldPlainly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string bad = dir.filePath("bad.tle").toStdString();
    {
        // The edited copy goes into the temporary directory, so the shared sample file stays
        // intact.
        std::ifstream in(kElements);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // One digit in entry 99901's second line changes, so the line's checksum no longer matches
        // and reading the file must fail.
        text[text.find("\n2 99901") + 10] =
            '8';  // inclination 97 → 87: the checksum no longer fits
        std::ofstream(bad) << text;
    }
    const std::vector<std::string> station = {"--latitude", "49.2", "--longitude", "16.6"};
    // Arguments, expected exit status and a piece of text that standard error must contain.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string expected;
    } cases[] = {
        {{"--next-passes", "3", "--latitude", "1", "--longitude", "2"},
         2,
         "--next-passes needs --tle FILE"},
        {{"--next-passes", "3", "--tle", kElements},
         2,
         "--next-passes needs the station's --latitude and --longitude"},
        {{"--tle", kElements, "x.kss"}, 2, "--tle needs --next-passes, --orbit or --passes"},
        {{"--passes", "--tle", kElements, "x.kss"},
         2,
         "--passes with --tle needs the station's --latitude and --longitude"},
        {{"--min-elevation", "10", "x.kss"}, 2, "--min-elevation requires --next-passes"},
        {{"--next-passes", "3", "--tle", kElements, "--latitude", "1", "--longitude", "2", "x.kss"},
         2,
         "--next-passes reads no captures"},
        {{"--since", "2026-12-10", "x.kss"}, 2, "--since requires --from-archive or --next-passes"},
        {{"--orbit", "--tle", kElements, "--latitude", "1", "--longitude", "2", "--tlm", "x.tlm",
          "x.kss"},
         2,
         "--orbit adds to the records: add --json, --csv, --influx-out, --influx or --mqtt "
         "(TLM carries no orbit)"},
        {{"--orbit", "--tle", kElements, "--latitude", "1", "--longitude", "2", "--passes",
          "x.kss"},
         2,
         "--orbit adds to the records, not to --passes"},
        {{"--next-passes", "0", "--tle", kElements}, 2, "--next-passes"},
        {{"--next-passes", "2", "--tle", bad, "--latitude", "1", "--longitude", "2"},
         1,
         bad + ": line 3: line 2: checksum is "},
        {{"--next-passes", "2", "--tle", kElements, "--norad", "12345", "--latitude", "1",
          "--longitude", "2"},
         1,
         kElements + ": no element set of catalogue number 12345"},
        {{"--orbit", "--tle", dir.filePath("none.tle").toStdString(), "--latitude", "1",
          "--longitude", "2", kElements},
         1,
         dir.filePath("none.tle").toStdString() + ": cannot be read"},
    };
    // Matching by substring lets a case such as "--next-passes 0" check only that the option is
    // named.
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.expected << "\n" << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.expected;
    }
}

}  // namespace
}  // namespace tarvik
