// --passes, --pass-gap and --limits, run as the real tool on small captures.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frame_builder.h"

namespace tarvik {
namespace {

using testing::Bytes;

// One finished run of the tool: status is the exit code, or -1 when the process did not exit
// normally, with standard output and error kept whole as text.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
    // Parses standard output as JSON Lines: each piece up to a '\n' becomes one value, so an empty
    // output gives an empty vector, and a line that is not JSON makes parse throw and fails the
    // test.
    std::vector<nlohmann::json> lines() const {
        std::vector<nlohmann::json> parsed;
        std::size_t from = 0;
        while (from < out.size()) {
            const std::size_t end = out.find('\n', from);
            parsed.push_back(nlohmann::json::parse(out.substr(from, end - from)));
            from = end + 1;
        }
        return parsed;
    }
};

// Each test gets its own temporary folder for captures and limit files, and runs the built program
// as a separate process whose output is read only after it has ended.
class AnalysisCommand : public ::testing::Test {
  protected:
    // ASSERT in SetUp stops the test before any file is written when the temporary folder could
    // not be created.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string path(const char* name) const {
        return dir_.filePath(QString::fromLatin1(name)).toStdString();
    }
    void write(const char* name, const std::string& bytes) const {
        // The unnamed stream is closed, and so flushed, at the end of this statement, so the file
        // is complete before any later run reads it.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    void writeCapture(const char* name, const Bytes& bytes) const {
        write(name, std::string(bytes.begin(), bytes.end()));
    }
    // Waits with no timeout; exitCode is only meaningful after a normal exit, so a crash is
    // reported as status -1 and fails every status check.
    static ToolRun run(const std::vector<std::string>& args) {
        QProcess tool;
        QStringList list;
        for (const std::string& a : args) list << QString::fromStdString(a);
        tool.start(QStringLiteral(TARVIK_DECODE_PROGRAM), list);
        tool.waitForFinished(-1);
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                tool.readAllStandardOutput().toStdString(),
                tool.readAllStandardError().toStdString()};
    }

    // Two passes heard by two stations, an untimed beacon and a bulletin:
    // battery A's charge and temperature change from frame to frame.
    Bytes twoPasses() const {
        Bytes capture;
        // Appends a timestamp frame and then a beacon whose channel 5 carries the charge and
        // channel 9 the temperature, as the checks on "charge batt A" and "batt A temp" read them;
        // every other channel stays 0.
        auto beacon = [&](const char* stamp, double charge, double temp) {
            testing::append(capture, testing::kissTimestamp(stamp));
            ChannelValues v{};
            v[5] = charge;
            v[9] = temp;
            testing::append(capture,
                            testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, v)));
        };
        // The timed beacons fall at 10:15, 10:20, 10:30 and 12:00, and the gaps of 5, 10 and 90
        // minutes between them decide the pass splits checked below; the bulletin and the MEM
        // frame fall inside the first pass.
        beacon("2017-03-04 10:15:00 UTC;QS1GS", 40, 20);
        testing::append(capture, testing::kissEncode(testing::bulletinFrame("hello")));
        beacon("2017-03-04 10:20:00 UTC;DL0ABC", 60, 45);
        testing::append(
            capture, testing::kissEncode(testing::packetFrame(RecordGroup::Mem, ChannelValues{})));
        beacon("2017-03-04 10:30:00 UTC", 50, 55);  // exactly 10 minutes on: the same pass
        beacon("local time", 99, 0);                // untimed: in no pass
        beacon("2017-03-04 12:00:00 UTC;QS1GS", 80, -25);
        return capture;
    }

    QTemporaryDir dir_;
};

TEST_F(AnalysisCommand, PassesAreWrittenInPlaceOfTheRecords) {
    writeCapture("pass.kss", twoPasses());
    const ToolRun done = run({"--passes", path("pass.kss")});
    ASSERT_EQ(done.status, 0) << done.err;
    const auto lines = done.lines();
    ASSERT_EQ(lines.size(), 2u) << done.out;
    const auto& first = lines[0];
    EXPECT_EQ(first["pass"], 1);
    EXPECT_EQ(first["start"], "2017-03-04 10:15:00 UTC");
    EXPECT_EQ(first["end"], "2017-03-04 10:30:00 UTC");
    EXPECT_EQ(first["frames"], (nlohmann::json{{"beacon", 3}, {"mem", 1}, {"adcs", 0}}));
    EXPECT_EQ(first["bulletins"], 1);
    // Stations are listed sorted and once each; the 10:30 stamp names no station and adds nothing.
    EXPECT_EQ(first["stations"], (nlohmann::json{"DL0ABC", "QS1GS"}));
    const auto& charge = first["channels"]["charge batt A"];
    EXPECT_EQ(charge["min"], 40);
    // The mean of the three timed beacons is (40 + 60 + 50) / 3 = 50; the untimed beacon's 99 is
    // left out.
    EXPECT_EQ(charge["mean"], 50);
    EXPECT_EQ(charge["max"], 60);
    EXPECT_TRUE(first["channels"].contains("batt A temp"));
    EXPECT_EQ(first["channels"].size(), 31u);  // every beacon and MEM channel, no ADCS one

    const auto& second = lines[1];
    EXPECT_EQ(second["pass"], 2);
    EXPECT_EQ(second["start"], second["end"]);  // a one-record pass
    EXPECT_EQ(second["frames"]["beacon"], 1);
    EXPECT_EQ(second["bulletins"], 0);
    EXPECT_EQ(second["channels"]["charge batt A"]["mean"], 80);
    // The second pass holds only a beacon, so the 31 - 21 = 10 extra channels of the first pass
    // come from its MEM record.
    EXPECT_EQ(second["channels"].size(), 21u);

    // A longer gap joins them; a shorter one splits the first.
    EXPECT_EQ(run({"--passes", "--pass-gap", "120", path("pass.kss")}).lines().size(), 1u);
    // With a gap of 120 the 90-minute break no longer splits, giving one line; with 5, 10:15 and
    // 10:20 stay together but the 10-minute step to 10:30 and the break before 12:00 both split,
    // giving 3 lines.
    EXPECT_EQ(run({"--passes", "--pass-gap", "5", path("pass.kss")}).lines().size(), 3u);
}

TEST_F(AnalysisCommand, BandChangesFollowTheRecordsUnchanged) {
    writeCapture("pass.kss", twoPasses());
    write("limits.ini",
          "[batt A temp]\nred_low=-20\nyellow_low=-10\nyellow_high=40\nred_high=50\n"
          "[charge batt A]\nyellow_low=45\n");
    // The band lines are appended after the record lines, which must match a run without --limits
    // byte for byte.
    const ToolRun plain = run({path("pass.kss")});
    const ToolRun done = run({"--limits", path("limits.ini"), path("pass.kss")});
    ASSERT_EQ(done.status, 0) << done.err;
    ASSERT_EQ(done.out.substr(0, plain.out.size()), plain.out);
    // The tail is wrapped in a ToolRun only to reuse lines() on it.
    const ToolRun only = {0, done.out.substr(plain.out.size()), ""};
    std::vector<std::string> changes;
    for (const auto& line : only.lines()) {
        ASSERT_EQ(line["group"], "beacon");
        changes.push_back(line["limit"].get<std::string>() + " " +
                          line["channel"].get<std::string>() + " " + line["value"].dump() + " @" +
                          line["position"].dump() + " " + line["timestamp"].get<std::string>());
    }
    // A line appears only when a channel moves into another band, starting from ok. Charge 40 is
    // below yellow_low 45, 60 returns to ok, and 50, 99 and 80 stay ok. Temperature 20 is ok, 45
    // passes yellow_high 40, 55 passes red_high 50, 0 returns to ok, and -25 is below red_low -20.
    // The untimed beacon counts as position 4 with an empty timestamp.
    EXPECT_EQ(changes, (std::vector<std::string>{
                           "yellow-low charge batt A 40 @1 2017-03-04 10:15:00 UTC",
                           "ok charge batt A 60 @2 2017-03-04 10:20:00 UTC",
                           "yellow-high batt A temp 45 @2 2017-03-04 10:20:00 UTC",
                           "red-high batt A temp 55 @3 2017-03-04 10:30:00 UTC",
                           "ok batt A temp 0 @4 ",
                           "red-low batt A temp -25 @5 2017-03-04 12:00:00 UTC",
                       }));

    // With --passes the band lines follow the pass lines.
    const ToolRun both = run({"--passes", "--limits", path("limits.ini"), path("pass.kss")});
    ASSERT_EQ(both.status, 0) << both.err;
    const auto lines = both.lines();
    // The output holds two pass lines and six band lines but no record lines: lines[1] is the
    // second pass and lines[2] the first band change.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(lines[1].contains("pass"));
    EXPECT_TRUE(lines[2].contains("limit"));
}

TEST_F(AnalysisCommand, BadLimitsAreToldByLineAndTheGoodOnesStillCount) {
    writeCapture("pass.kss", twoPasses());
    write("limits.ini", "[batt A temp]\nred_high=fifty\nyellow_high=40\n[no channel]\nred_low=1\n");
    const ToolRun done = run({"--limits", path("limits.ini"), path("pass.kss")});
    EXPECT_EQ(done.status, 1);
    EXPECT_NE(done.err.find("limits.ini: line 2: red_high needs a number"), std::string::npos)
        << done.err;
    EXPECT_NE(done.err.find("limits.ini: line 4: no channel is named \"no channel\""),
              std::string::npos)
        << done.err;
    EXPECT_NE(done.out.find("{\"limit\":\"yellow-high\",\"channel\":\"batt A temp\",\"value\":45,"),
              std::string::npos);

    // A limits file that cannot be read is also status 1, not a usage error.
    const ToolRun missing = run({"--limits", path("none.ini"), path("pass.kss")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.ini: cannot be read"), std::string::npos) << missing.err;
}

TEST_F(AnalysisCommand, UsageErrors) {
    writeCapture("pass.kss", twoPasses());
    // Each case must be refused as a usage error, status 2, before anything reaches standard
    // output.
    const std::vector<std::vector<std::string>> cases = {
        {"--pass-gap", "5", path("pass.kss")},
        {"--passes", "--pass-gap", "-1", path("pass.kss")},
        {"--passes", "--kiss-tcp", "127.0.0.1:1"},
        // Received live, records are written as they come: no passes or bands.
        {"--passes", "--audio-file", path("pass.wav")},
        {"--limits", path("l.ini"), "--audio-udp", "7355"},
        {"--limits", "", path("pass.kss")},
        {"--limits", path("l.ini"), "--csv", path("l.ini"), path("pass.kss")},
        {"--passes", "--archive-summary"},
    };
    for (const auto& args : cases) {
        std::string joined;
        // The arguments joined into one text name the failing case in the message.
        for (const auto& a : args) joined += a + " ";
        const ToolRun done = run(args);
        EXPECT_EQ(done.status, 2) << joined << done.err;
        EXPECT_TRUE(done.out.empty()) << joined;
    }
}

}  // namespace
}  // namespace tarvik
