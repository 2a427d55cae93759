/*
 * Checks the reception, submission, archive and window settings: a save followed by a load gives
 * back what was saved, damaged or out-of-range values load as defaults, and files in the older key
 * layout still load. The four fixture aliases share SettingsFileTest, so each settings type gets
 * its own test group.
 */
#include "program_settings.h"

#include <gtest/gtest.h>

#include "frame_archive.h"
#include "settings_file_fixture.h"
#include "window_settings.h"

namespace tarvik {
namespace {

using ReceptionSettingsTest = testing::SettingsFileTest;
using SubmissionSettingsTest = testing::SettingsFileTest;
using ArchiveSettingsTest = testing::SettingsFileTest;
using WindowSettingsTest = testing::SettingsFileTest;

// Uses the highest port and a folder path with a comma and a non-ASCII letter.
ReceptionSettings serialReception() {
    ReceptionSettings r;
    r.source.kind = KissSourceSettings::Kind::Serial;
    r.source.host = QStringLiteral("tnc.local");
    r.source.port = 65535;
    r.source.device = QStringLiteral("/dev/ttyACM0");
    r.source.baud = 115200;
    r.station = QStringLiteral("PA3XYZ");
    r.recordingFolder = QStringLiteral("/srv/recordings, north/\u0151");
    return r;
}

TEST_F(ReceptionSettingsTest, SavedSettingsLoadAsTheyWere) {
    ReceptionSettings emptyStation;
    emptyStation.station = QString();  // given empty, unlike none given yet
    const ReceptionSettings cases[] = {serialReception(), ReceptionSettings{}, emptyStation};
    for (const ReceptionSettings& settings : cases) {
        // Saved over other settings: a station or folder no longer set goes.
        save(serialReception());
        // Saving over serialReception first shows that a key the new settings leave unset is
        // removed, not kept from before.
        save(settings);
        EXPECT_EQ(load<ReceptionSettings>(), settings);
    }
}

struct DamagedCase {
    const char* line;  // in the group of the settings
    // Makes the defaults what is expected; nullptr: the defaults.
    void (*expect)(ReceptionSettings&);
};

TEST_F(ReceptionSettingsTest, DamagedOrOutOfRangeValuesLoadAsDefaults) {
    // A port is kept only in 1..65535; zero, negatives, trailing letters, fractions and empty text
    // fall back to the default port.
    const DamagedCase cases[] = {
        {"port=0", nullptr},
        {"port=65536", nullptr},
        {"port=99999", nullptr},
        {"port=-1", nullptr},
        {"port=80a", nullptr},
        {"port=8001.5", nullptr},
        {"port=", nullptr},
        {"port=1", [](ReceptionSettings& r) { r.source.port = 1; }},
        {"baud=0", nullptr},
        {"baud=-9600", nullptr},
        {"baud=fast", nullptr},
        {"baud=4294967296", nullptr},
        {"baud=1", [](ReceptionSettings& r) { r.source.baud = 1; }},
        {"kind=udp", nullptr},
        {"kind=Serial", nullptr},  // written only in lower case
        {"kind=serial",
         [](ReceptionSettings& r) { r.source.kind = KissSourceSettings::Kind::Serial; }},
        {"host=", nullptr},
        {"recordingFolder=", nullptr},
        {"station=", [](ReceptionSettings& r) { r.station = QString(); }},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.line);
        write(QByteArray("[receive]\n") + c.line + '\n');
        ReceptionSettings expected;
        if (c.expect) c.expect(expected);
        const ReceptionSettings loaded = load<ReceptionSettings>();
        EXPECT_EQ(loaded, expected);
        // No case sets a folder, so the folder in use is always the default one here.
        EXPECT_EQ(loaded.recordingFolderInUse(), defaultRecordingFolder());
    }
}

// The keys are the same ones the current version writes; any key that is not given loads as its
// default.
TEST_F(ReceptionSettingsTest, LoadsTheFileEarlierVersionsWrote) {
    write(
        "[receive]\n"
        "baud=19200\n"
        "device=/dev/ttyUSB0\n"
        "host=10.0.0.2\n"
        "kind=serial\n"
        "port=8100\n"
        "recordingFolder=/home/u/My recordings\n"
        "station=PA3XYZ\n");
    ReceptionSettings expected;
    // Aggregate order: kind, host, port, device, baud.
    expected.source = {KissSourceSettings::Kind::Serial, QStringLiteral("10.0.0.2"), 8100,
                       QStringLiteral("/dev/ttyUSB0"), 19200};
    expected.station = QStringLiteral("PA3XYZ");
    expected.recordingFolder = QStringLiteral("/home/u/My recordings");
    const ReceptionSettings loaded = load<ReceptionSettings>();
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(loaded.recordingFolderInUse(), QStringLiteral("/home/u/My recordings"));

    // Before the first reception only the folder may have been chosen.
    write("[receive]\nrecordingFolder=/srv/rec\n");
    expected = {};
    expected.recordingFolder = QStringLiteral("/srv/rec");
    EXPECT_EQ(load<ReceptionSettings>(), expected);
}

// The URL's query holds commas, which QSettings would otherwise read as a list, and six decimals
// must come back exactly.
SubmissionSettings delftStation() {
    SubmissionSettings s;
    s.station.enabled = true;
    s.station.url = QStringLiteral("https://db.example.org/api/telemetry/?a=1,b=2");
    s.station.noradId = 40014;
    s.station.callsign = QStringLiteral("PA3XYZ");
    s.station.latitude = 52.011634;  // six decimals, as the dialog takes them
    s.station.longitude = -4.363146;
    return s;
}

TEST_F(SubmissionSettingsTest, SavedSettingsLoadAsTheyWere) {
    SubmissionSettings edges;
    // The extreme accepted latitude and longitude round-trip too.
    edges.station.latitude = -90;
    edges.station.longitude = 180;
    const SubmissionSettings cases[] = {delftStation(), SubmissionSettings{}, edges};
    for (const SubmissionSettings& settings : cases) {
        save(delftStation());
        save(settings);
        EXPECT_EQ(load<SubmissionSettings>(), settings);
    }
}

struct DamagedSubmissionCase {
    const char* line;
    void (*expect)(SidsStation&);
};

TEST_F(SubmissionSettingsTest, DamagedOrOutOfRangeValuesLoadAsDefaults) {
    // Latitude must lie in -90..90 and longitude in -180..180, with NaN and infinity rejected;
    // enabled is true only for "true" in any case or "1".
    const DamagedSubmissionCase cases[] = {
        {"norad=0", nullptr},  // how "none" is stored
        {"norad=-5", nullptr},
        {"norad=ISS", nullptr},
        {"norad=25544.5", nullptr},
        {"norad=", nullptr},
        {"norad=25544", [](SidsStation& s) { s.noradId = 25544; }},
        {"latitude=90.5", nullptr},
        {"latitude=-91", nullptr},
        {"latitude=nan", nullptr},
        {"latitude=inf", nullptr},
        {"latitude=north", nullptr},
        {"latitude=52,01", nullptr},  // a list to QSettings
        {"latitude=-90", [](SidsStation& s) { s.latitude = -90; }},
        {"longitude=180.5", nullptr},
        {"longitude=-181", nullptr},
        {"longitude=-180", [](SidsStation& s) { s.longitude = -180; }},
        // Nothing is sent away on an unclear answer.
        {"enabled=yes", nullptr},
        {"enabled=", nullptr},
        {"enabled=false", nullptr},
        {"enabled=true", [](SidsStation& s) { s.enabled = true; }},
        {"enabled=TRUE", [](SidsStation& s) { s.enabled = true; }},
        {"enabled=1", [](SidsStation& s) { s.enabled = true; }},
    };
    for (const DamagedSubmissionCase& c : cases) {
        SCOPED_TRACE(c.line);
        write(QByteArray("[submit]\n") + c.line + '\n');
        SubmissionSettings expected;
        if (c.expect) c.expect(expected.station);
        EXPECT_EQ(load<SubmissionSettings>(), expected);
    }
}

TEST_F(SubmissionSettingsTest, LoadsTheFileEarlierVersionsWrote) {
    // A [receive] group beside [submit] must not disturb loading the submission settings.
    write(
        "[receive]\n"
        "port=8100\n"
        "\n"
        "[submit]\n"
        "callsign=PA3XYZ\n"
        "enabled=true\n"
        "latitude=52.0116\n"
        "longitude=-4.3631\n"
        "norad=40014\n"
        "url=https://db.example.org/api/telemetry/\n");
    SubmissionSettings expected;
    // Aggregate order: enabled, url, NORAD number, callsign, latitude, longitude.
    expected.station = {true,    QStringLiteral("https://db.example.org/api/telemetry/"),
                        40014,   QStringLiteral("PA3XYZ"),
                        52.0116, -4.3631};
    EXPECT_EQ(load<SubmissionSettings>(), expected);

    // No NORAD number given: stored as 0.
    write("[submit]\ncallsign=PA3XYZ\nenabled=false\nlatitude=0\nlongitude=0\nnorad=0\nurl=\n");
    // Only the callsign differs from the defaults, so the zero NORAD number, the zeros and the
    // empty URL all load as defaults.
    expected = {};
    expected.station.callsign = QStringLiteral("PA3XYZ");
    EXPECT_EQ(load<SubmissionSettings>(), expected);
}

// Live frames go into the user's archive unless switched off; only a clear
// "false" switches them off, and a path no longer chosen goes from the file.
TEST_F(ArchiveSettingsTest, OnByDefaultIntoTheUsersArchiveAndSavedAsChosen) {
    // An empty file gives the defaults: live frames on, and the default archive path in use.
    write("");
    const ArchiveSettings defaults = load<ArchiveSettings>();
    EXPECT_TRUE(defaults.addLiveFrames);
    EXPECT_EQ(defaults.pathInUse(), QString::fromStdString(defaultArchivePath().string()));
    for (const char* line : {"addLiveFrames=maybe", "addLiveFrames=", "addLiveFrames=true"}) {
        SCOPED_TRACE(line);
        write(QByteArray("[archive]\n") + line + '\n');
        // Unclear or empty values load the same as an explicit true.
        EXPECT_EQ(load<ArchiveSettings>(), ArchiveSettings{});
    }
    ArchiveSettings chosen;
    chosen.addLiveFrames = false;
    chosen.path = QStringLiteral("/srv/station/archive.sqlite");
    save(chosen);
    EXPECT_EQ(load<ArchiveSettings>(), chosen);
    EXPECT_EQ(load<ArchiveSettings>().pathInUse(), chosen.path);
    // Saving defaults over a chosen path removes it, so the default path is in use again.
    save(ArchiveSettings{});
    EXPECT_EQ(load<ArchiveSettings>(), ArchiveSettings{});
}

TEST_F(WindowSettingsTest, SavedAsLeftAndDamagedValuesLoadAsDefaults) {
    WindowSettings left;
    left.utcAxis = true;
    left.pagesShare = 120;
    save(left);
    EXPECT_EQ(load<WindowSettings>(), left);
    // Each bad value makes the whole struct load as defaults: -5 and 99999 are outside the
    // accepted share, and "maybe" and "yes" are not read as booleans.
    for (const char* lines : {"utcAxis=maybe\npagesShare=-5", "utcAxis=yes\npagesShare=99999",
                              "pagesShare=lots"}) {
        SCOPED_TRACE(lines);
        write(QByteArray("[window]\n") + lines + '\n');
        EXPECT_EQ(load<WindowSettings>(), WindowSettings{});
    }
}

}  // namespace
}  // namespace tarvik
