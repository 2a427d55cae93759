// --orbit in every output of tarvik2-decode: the CSV's columns, line protocol
// fields (in a file and in the real database), MQTT payloads on the real
// broker, each compared with the orbit library's own answer at the record's
// time and with the JSON record of the same run.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frame_builder.h"
#include "influx_server.h"
#include "mqtt_broker.h"
#include "orbit_command.h"
#include "time_text.h"
#include "tle.h"

namespace tarvik {
namespace {

using testing::Bytes;

// The sample element set; libraryOrbit reads the same file.
const std::string kElements = std::string(TARVIK_SAMPLES_DIR) + "/tarvik2.tle";
// Arguments appended to runs that take --orbit; the entry and station must stay in step with
// libraryOrbit, otherwise every comparison fails.
const std::vector<std::string> kOrbit = {"--orbit", "--tle",      kElements, "--norad",
                                         "99902",   "--latitude", "-33.9",   "--longitude",
                                         "151.2",   "--altitude", "40"};
// Orbit keys in the order valuesOf returns their values; kDecimals gives each key's printed
// decimals, so latitude has 4 and azimuth 2.
const char* const kKeys[] = {"lat", "lon", "alt_km", "azimuth", "elevation", "range_km"};
const int kDecimals[] = {4, 4, 3, 2, 2, 3};

// Outcome of one run; status is -1 when the process did not exit normally.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The tool as its own process, its numbers in `locale`.
ToolRun run(std::vector<std::string> args, const std::vector<std::string>& more = {},
            const QString& locale = QStringLiteral("C")) {
    // The arguments are taken by value, so `more` is appended to a copy and the caller's vector is
    // left as it was.
    args.insert(args.end(), more.begin(), more.end());
    QProcess tool;
    // LC_ALL and LANG are both set so the tool formats numbers by `locale` alone, whatever the
    // test's environment holds.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    tool.setProcessEnvironment(env);
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    tool.start(QStringLiteral(TARVIK_DECODE_PROGRAM), list);
    tool.waitForFinished(-1);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            tool.readAllStandardOutput().toStdString(), tool.readAllStandardError().toStdString()};
}

// Splits text at each `end` without keeping it; text left after the last separator becomes the
// last piece, and a trailing separator adds no empty piece, so "a,b," and "a,b" both give {"a",
// "b"}.
std::vector<std::string> linesOf(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t at = text.find(end, from);
        if (at == std::string::npos) at = text.size();
        lines.push_back(text.substr(from, at - from));
        from = at + end.size();
    }
    return lines;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What the orbit library says for a record's timestamp; nothing without a time.
std::optional<RecordOrbit> libraryOrbit(const std::string& stamp) {
    // The file is read again on each call, and the entry is dereferenced without a check, so the
    // sample must hold 99902.
    const auto file = orbit::readTleFile(kElements);
    const orbit::Sgp4 satellite(*orbit::selectEntry(file.entries, 99902));
    const auto t = utcSecondsOfReadersTime(stamp);
    // A stamp that is not UTC, such as "local time", has no seconds and therefore no orbit.
    if (!t) return std::nullopt;
    RecordOrbit orbit;
    std::string why;
    if (!recordOrbitAt(satellite, {-33.9, 151.2, 40.0}, static_cast<double>(*t), orbit, why))
        return std::nullopt;
    return orbit;
}

// The same order as kKeys and kDecimals, so index k names one quantity in all three.
std::vector<double> valuesOf(const RecordOrbit& o) {
    return {o.latitudeDeg, o.longitudeDeg, o.altitudeKm, o.azimuthDeg, o.elevationDeg, o.rangeKm};
}

// Formats with std::to_chars, which ignores the locale, then swaps the point; fixed(-33.91234, 4,
// ',') gives "-33,9123".
std::string fixed(double v, int decimals, char point) {
    char text[64];
    std::string s(
        text, std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals).ptr);
    for (char& c : s)
        if (c == '.') c = point;
    return s;
}

// Beacons at two times of a pass, one without a time, an ADCS record.
std::string writeCapture(const QTemporaryDir& dir) {
    // Beacons set channel 9 and the ADCS record sets channel 86, so each record is told apart by a
    // nonzero value; the ADCS record is written with no timestamp frame before it.
    Bytes bytes;
    const auto add = [&](const char* stamp, RecordGroup group, double value) {
        if (stamp) testing::append(bytes, testing::kissTimestamp(stamp));
        ChannelValues v{};
        v[group == RecordGroup::Beacon ? 9 : 86] = value;
        testing::append(bytes, testing::kissEncode(testing::packetFrame(group, v)));
    };
    add("2026-12-10 10:15:00 UTC", RecordGroup::Beacon, 22.5);
    add("2026-12-10 10:16:00 UTC", RecordGroup::Beacon, -3.5);
    add(nullptr, RecordGroup::Adcs, 1200);
    add("local time", RecordGroup::Beacon, 7);
    const std::string path = dir.filePath("pass.kss").toStdString();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The JSON records of a run, in list order.
std::vector<nlohmann::json> jsonRecords(const std::string& out) {
    std::vector<nlohmann::json> records;
    for (const std::string& line : linesOf(out)) {
        auto j = nlohmann::json::parse(line);
        if (j.contains("group")) records.push_back(std::move(j));
    }
    return records;
}

// The JSON's orbit agrees with the library's at the record's time.
void expectLibraryOrbit(const nlohmann::json& record) {
    const auto expected = libraryOrbit(record["timestamp"].get<std::string>());
    if (!expected) {
        // Without a library orbit the record must still have the "orbit" key, set to null.
        EXPECT_TRUE(record["orbit"].is_null()) << record;
        return;
    }
    const std::vector<double> values = valuesOf(*expected);
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(record["orbit"][kKeys[k]].get<double>(), values[k],
                    0.6 * std::pow(10, -kDecimals[k]))
            << kKeys[k];
    EXPECT_EQ(record["orbit"]["sunlit"], expected->sunlit);
}

// A German locale makes the plain CSV use decimal commas, and the orbit cells must follow that
// same form.
TEST(OrbitOutputs, CsvColumnsFollowTheChannelsInTheFilesDecimalFormEmptyWithoutATime) {
    QTemporaryDir dir;
    const std::string capture = writeCapture(dir);
    const std::string plainCsv = dir.filePath("plain.csv").toStdString();
    const std::string orbitCsv = dir.filePath("orbit.csv").toStdString();
    // A decimal comma: the orbit's cells take the file's form.
    const QString german = QStringLiteral("de_DE.UTF-8");
    ASSERT_EQ(run({"--csv", plainCsv, capture}, {}, german).status, 0);
    const ToolRun r = run({"--json", "--csv", orbitCsv, capture}, kOrbit, german);
    ASSERT_EQ(r.status, 0) << r.err;

    // CSV rows end with "\r\n".
    const auto plain = linesOf(contentOf(plainCsv), "\r\n");
    const auto lines = linesOf(contentOf(orbitCsv), "\r\n");
    ASSERT_EQ(lines.size(), plain.size());
    ASSERT_EQ(lines.size(), 4u);  // the header and three beacons
    // The orbit's seven headers are appended after the plain header, each closed by ';'.
    EXPECT_EQ(lines[0], plain[0] + "lat;lon;alt km;azimuth;elevation;range km;sunlit;");
    const auto json = jsonRecords(r.out);
    ASSERT_EQ(json.size(), 4u);
    for (std::size_t n = 1; n < lines.size(); ++n) {
        // The channels' columns as they were; the orbit's after them.
        ASSERT_EQ(lines[n].rfind(plain[n], 0), 0u) << lines[n];
        const std::string cells = lines[n].substr(plain[n].size());
        const nlohmann::json& record = json[n - 1];
        ASSERT_EQ(record["group"], "beacon");
        expectLibraryOrbit(record);
        const auto expected = libraryOrbit(record["timestamp"].get<std::string>());
        if (!expected) {
            // Six empty numeric cells and an empty sunlit cell for a record without a time.
            EXPECT_EQ(cells, ";;;;;;;") << record["timestamp"];
            continue;
        }
        std::string want;
        const std::vector<double> values = valuesOf(*expected);
        for (std::size_t k = 0; k < 6; ++k) want += fixed(values[k], kDecimals[k], ',') + ';';
        // In the CSV, sunlit is written as 1 or 0.
        want += expected->sunlit ? "1;" : "0;";
        EXPECT_EQ(cells, want);
    }
}

// The fields of a point: key -> value text.
std::map<std::string, std::string> fieldsOf(const std::string& point) {
    const std::size_t first = point.find(' ');
    const std::string fields = point.substr(first + 1, point.rfind(' ') - first - 1);
    std::map<std::string, std::string> out;
    for (const std::string& f : linesOf(fields, ",")) {
        const std::size_t eq = f.find('=');
        out[f.substr(0, eq)] = f.substr(eq + 1);
    }
    return out;
}

TEST(OrbitOutputs, LineProtocolPointsCarryTheOrbitAsFieldsAndNothingElseChanges) {
    QTemporaryDir dir;
    const std::string capture = writeCapture(dir);
    const std::string plainFile = dir.filePath("plain.lp").toStdString();
    const std::string orbitFile = dir.filePath("orbit.lp").toStdString();
    // The baseline line-protocol file without --orbit, compared point by point.
    ASSERT_EQ(run({"--influx-out", plainFile, capture}).status, 0);
    const ToolRun r = run({"--json", "--influx-out", orbitFile, capture}, kOrbit);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto plain = linesOf(contentOf(plainFile));
    const auto points = linesOf(contentOf(orbitFile));
    ASSERT_EQ(points.size(), plain.size());

    // Points go as the timed records, in list order.
    std::vector<nlohmann::json> timed;
    for (const nlohmann::json& record : jsonRecords(r.out)) {
        expectLibraryOrbit(record);
        // A record gets a point only when its timestamp parses as UTC.
        if (utcSecondsOfReadersTime(record["timestamp"].get<std::string>()))
            timed.push_back(record);
    }
    ASSERT_EQ(points.size(), timed.size());
    ASSERT_EQ(points.size(), 3u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto expected = libraryOrbit(timed[i]["timestamp"].get<std::string>());
        ASSERT_TRUE(expected);
        std::string orbitFields;
        const std::vector<double> values = valuesOf(*expected);
        for (std::size_t k = 0; k < 6; ++k)
            orbitFields += std::string(",") + kKeys[k] + '=' + fixed(values[k], kDecimals[k], '.');
        orbitFields += expected->sunlit ? ",sunlit=true" : ",sunlit=false";
        // The point without --orbit, with the orbit's fields before its time.
        const std::size_t time = plain[i].rfind(' ');
        EXPECT_EQ(points[i], plain[i].substr(0, time) + orbitFields + plain[i].substr(time));
        const auto fields = fieldsOf(points[i]);
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_EQ(std::stod(fields.at(kKeys[k])), timed[i]["orbit"][kKeys[k]].get<double>());
    }
}

// Skipped when no InfluxDB server can be started; the orbit is checked as the database stores it.
TEST(OrbitOutputs, TheDatabaseStoresEachPointsOrbit) {
    if (const QString why = testing::InfluxServer::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    testing::InfluxServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    server.query({}, QStringLiteral("CREATE DATABASE orbit"));
    QTemporaryDir dir;
    const std::string capture = writeCapture(dir);
    const ToolRun r = run({"--json", "--influx", server.url().toStdString(), "--influx-db", "orbit",
                           "--station", "GS1", capture},
                          kOrbit);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<nlohmann::json> beacons;
    for (const nlohmann::json& record : jsonRecords(r.out)) {
        // Only beacons with an orbit go to the database's beacon measurement; the one without a
        // time stores no point.
        if (record["group"] == "beacon" && !record["orbit"].is_null()) beacons.push_back(record);
    }
    ASSERT_EQ(beacons.size(), 2u);
    std::vector<std::string> columns;
    const nlohmann::json rows = server.rows(
        QStringLiteral("orbit"),
        QStringLiteral("SELECT lat, lon, alt_km, azimuth, elevation, range_km, sunlit FROM "
                       "tarvik2_beacon ORDER BY time"),
        &columns);
    ASSERT_EQ(rows.size(), beacons.size()) << rows;
    // Eight columns: time first, then the six numbers, then sunlit.
    ASSERT_EQ(columns.size(), 8u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto expected = libraryOrbit(beacons[i]["timestamp"].get<std::string>());
        ASSERT_TRUE(expected);
        const std::vector<double> values = valuesOf(*expected);
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(columns[k + 1], kKeys[k]);
            // Exactly equal to the JSON value, and within rounding of the library's value.
            EXPECT_EQ(rows[i][k + 1].get<double>(), beacons[i]["orbit"][kKeys[k]].get<double>());
            EXPECT_NEAR(rows[i][k + 1].get<double>(), values[k], 0.6 * std::pow(10, -kDecimals[k]));
        }
        EXPECT_EQ(rows[i][7].get<bool>(), expected->sunlit);  // a boolean, not a text
    }
}

// Each MQTT payload carries the orbit its JSON record has, and records without one carry no
// "orbit" key at all.
TEST(OrbitOutputs, MqttPayloadsCarryTheJsonRecordsOrbit) {
#if defined(__SANITIZE_THREAD__)
    // As in the other MQTT tests: libmosquitto's locks are not seen by
    // ThreadSanitizer; the other suites run this test.
    GTEST_SKIP() << "libmosquitto's locks are not seen by ThreadSanitizer";
#endif
    if (testing::mosquittoProgram().isEmpty()) GTEST_SKIP() << "mosquitto is not installed";
    testing::MqttBroker broker;
    ASSERT_TRUE(broker.start());
    // The subscription is in place before the tool runs, so no early message is missed.
    testing::MqttSubscriber subscriber(broker.port(), "tarvik2/GS1/#", "orbit-test");
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.subscribed(); }, 20000));
    QTemporaryDir dir;
    const std::string capture = writeCapture(dir);
    const ToolRun r = run({"--json", "--mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.port()),
                           "--station", "GS1", "--feed-timeout", "20", capture},
                          kOrbit);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = jsonRecords(r.out);
    ASSERT_EQ(json.size(), 4u);
    const auto records = [&] {
        std::vector<nlohmann::json> payloads;
        for (const auto& [topic, payload] : subscriber.messages()) {
            // Only record topics are kept; other messages on the station's topics are ignored.
            if (topic.ends_with("/beacon") || topic.ends_with("/adcs"))
                payloads.push_back(nlohmann::json::parse(payload));
        }
        return payloads;
    };
    // Waits up to 20 s for one payload per JSON record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return records().size() == json.size(); }, 20000))
        << records().size();
    // Published in list order, as the JSON lines.
    const auto payloads = records();
    for (std::size_t i = 0; i < json.size(); ++i) {
        expectLibraryOrbit(json[i]);
        if (json[i]["orbit"].is_null()) {
            // Where JSON has orbit null, the payload must leave the key out entirely.
            EXPECT_FALSE(payloads[i].contains("orbit")) << payloads[i];
            continue;
        }
        ASSERT_TRUE(payloads[i].contains("orbit")) << payloads[i];
        EXPECT_EQ(payloads[i]["orbit"], json[i]["orbit"]);
    }
}

// Live reception: the records' orbits, worked out as they arrive, on
// standard output, in the database and on the broker alike.
TEST(OrbitOutputs, RecordsReceivedLiveCarryOneOrbitInEveryOutput) {
    if (const QString why = testing::InfluxServer::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    if (testing::mosquittoProgram().isEmpty()) GTEST_SKIP() << "mosquitto is not installed";
    testing::InfluxServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    server.query({}, QStringLiteral("CREATE DATABASE live"));
    testing::MqttBroker broker;
    ASSERT_TRUE(broker.start());
    testing::MqttSubscriber subscriber(broker.port(), "tarvik2/GS1/#", "orbit-live-test");
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.subscribed(); }, 20000));
    QTcpServer tnc;
    ASSERT_TRUE(tnc.listen(QHostAddress::LocalHost));

    // --no-archive keeps the live run from writing an archive.
    QStringList args = {QStringLiteral("--kiss-tcp"),
                        QStringLiteral("127.0.0.1:%1").arg(tnc.serverPort()),
                        QStringLiteral("--no-archive"),
                        QStringLiteral("--station"),
                        QStringLiteral("GS1"),
                        QStringLiteral("--influx"),
                        server.url(),
                        QStringLiteral("--influx-db"),
                        QStringLiteral("live"),
                        QStringLiteral("--mqtt"),
                        QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port())};
    for (const std::string& a : kOrbit) args << QString::fromStdString(a);
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(TARVIK_DECODE_PROGRAM), args);
    // The frames can be written only after the tool has connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tnc.hasPendingConnections(); }, 20000))
        << tool.readAllStandardError().toStdString();
    QTcpSocket* client = tnc.nextPendingConnection();
    std::string out;
    constexpr int kRecords = 4;
    for (int i = 0; i < kRecords; ++i) {
        ChannelValues v{};
        // Channel 9 carries the record's index, so database rows, which come back in no fixed
        // order, can be matched to JSON record i.
        v[9] = i;
        const Bytes frame = testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, v));
        client->write(reinterpret_cast<const char*>(frame.data()),
                      static_cast<qint64>(frame.size()));
    }
    client->flush();
    // Standard output is gathered bit by bit until four lines have arrived.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += tool.readAllStandardOutput().toStdString();
            return linesOf(out).size() == kRecords;
        },
        20000))
        << out << tool.readAllStandardError().toStdString();
    tool.terminate();  // SIGTERM: reception ends as on Ctrl+C
    ASSERT_TRUE(tool.waitForFinished(60000));
    // Whatever the tool wrote after the last poll, up to its exit.
    out += tool.readAllStandardOutput().toStdString();
    const std::string err = tool.readAllStandardError().toStdString();
    ASSERT_EQ(tool.exitCode(), 0) << err;

    const auto json = jsonRecords(out);
    ASSERT_EQ(json.size(), static_cast<std::size_t>(kRecords));
    for (const nlohmann::json& record : json) {
        ASSERT_FALSE(record["orbit"].is_null()) << record;  // received now: a time of its own
        expectLibraryOrbit(record);
    }
    // The database: one point per record, its fields the JSON's orbit (records of
    // one second in an order of their own: matched by the channel's value).
    std::vector<std::string> columns;
    const nlohmann::json rows = server.rows(
        QStringLiteral("live"),
        QStringLiteral("SELECT batt_a_temp, lat, lon, alt_km, azimuth, elevation, range_km, sunlit "
                       "FROM tarvik2_beacon"),
        &columns);
    ASSERT_EQ(rows.size(), json.size()) << rows << err;
    for (const auto& row : rows) {
        // Column 0 is time and column 1 is batt_a_temp, which holds the index from channel 9; the
        // JSON records are assumed to follow the order the frames were sent in.
        const nlohmann::json& record = json.at(static_cast<std::size_t>(row[1].get<double>()));
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_EQ(row[k + 2].get<double>(), record["orbit"][kKeys[k]].get<double>())
                << kKeys[k];
        // sunlit is compared as a JSON boolean on both sides.
        EXPECT_EQ(row[8], record["orbit"]["sunlit"]);
    }
    // The broker: the same orbit in each record's payload.
    const auto payloads = [&] {
        std::vector<nlohmann::json> found;
        for (const auto& [topic, payload] : subscriber.messages())
            if (topic.ends_with("/beacon")) found.push_back(nlohmann::json::parse(payload));
        return found;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return payloads().size() == json.size(); }, 20000));
    const auto received = payloads();
    // Payloads are compared by index, which assumes they were published in the JSON lines' order.
    for (std::size_t i = 0; i < json.size(); ++i)
        EXPECT_EQ(received[i]["orbit"], json[i]["orbit"]) << received[i];
}

}  // namespace
}  // namespace tarvik
