// Records through the spool onto Debian's mosquitto broker on loopback, as
// a subscriber sees them; the last will when the publishing tool is killed.
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "channel_catalogue.h"
#include "frame_builder.h"
#include "json_lines.h"
#include "kiss_reader.h"
#include "mqtt_broker.h"
#include "mqtt_payload.h"
#include "mqtt_publisher.h"
#include "mqtt_spool.h"
#include "sample_capture.h"

namespace tarvik {
namespace {

constexpr int kLongWaitMs = 300000;  // only a broken feed waits this long

using Broker = testing::MqttBroker;
using Subscriber = testing::MqttSubscriber;
using testing::mosquittoProgram;

std::string recordLine(const RecordStore& store, RecordGroup group, std::size_t n) {
    std::ostringstream out;
    writeRecordLine(out, store, group, n);
    std::string line = out.str();
    line.pop_back();
    return line;
}

std::unique_ptr<RecordStore> storeOf(const testing::Bytes& capture) {
    auto store = std::make_unique<RecordStore>();
    ReadListener quiet;
    readKissBytes(capture, *store, quiet);
    return store;
}

class MqttFeedTest : public ::testing::Test {
  protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        // As for the database: a broker forked by this process hides its
        // locks from ThreadSanitizer; the other suites run these tests.
        GTEST_SKIP() << "a broker forked by this process hides its locks from ThreadSanitizer";
#endif
        if (mosquittoProgram().isEmpty())
            GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs Debian's "
                            "mosquitto)";
        ASSERT_TRUE(broker_.start());
    }
    Broker broker_;
    QTemporaryDir spoolDir_;
};

// Records published before, while and after the broker is away reach a
// subscriber each once, on their kind's topic, as their payload.
TEST_F(MqttFeedTest, EveryRecordOnceAcrossABrokerRestart) {
    Subscriber subscriber(broker_.port(), "tarvik2/GS1/#", "feeds-test-restart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.subscribed(); }, kLongWaitMs));

    RecordStore store;
    testing::PassOptions pass;
    pass.frames = 600;
    ReadListener quiet;
    readKissBytes(testing::syntheticCapture(pass), store, quiet);
    std::vector<std::pair<RecordGroup, std::size_t>> records;
    for (RecordGroup group : kAllGroups) {
        for (std::size_t n = 1; n <= store.count(group); ++n) records.emplace_back(group, n);
    }

    MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker_.port();
    settings.station = "GS1";
    MqttSpool spool(spoolDir_.path().toStdString());
    MqttPublisher publisher(settings, spool);
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return publisher.connected(); }, kLongWaitMs))
        << publisher.stateText();

    const std::size_t third = records.size() / 3;
    const auto publish = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            ASSERT_TRUE(publisher.publishRecord(store, records[i].first, records[i].second));
        }
    };
    publish(0, third);
    ASSERT_TRUE(publisher.waitUntilSent(std::chrono::milliseconds(kLongWaitMs)))
        << publisher.stateText();
    broker_.stop();
    publish(third, 2 * third);
    EXPECT_EQ(publisher.waiting(), third);  // nothing acknowledged while the broker is away
    ASSERT_TRUE(broker_.start());
    publish(2 * third, records.size());
    ASSERT_TRUE(publisher.waitUntilSent(std::chrono::milliseconds(kLongWaitMs)))
        << publisher.stateText();

    std::map<std::pair<std::string, std::string>, int> expected;
    static constexpr const char* kLeaves[] = {"beacon", "mem", "adcs"};
    for (const auto& [group, n] : records) {
        ++expected[{std::string("tarvik2/GS1/") + kLeaves[static_cast<int>(group)],
                    recordPayload(store, group, n, "GS1")}];
    }
    const auto recordMessages = [&] {
        std::map<std::pair<std::string, std::string>, int> got;
        for (const auto& m : subscriber.messages()) {
            if (m.first != "tarvik2/GS1/state") ++got[m];
        }
        return got;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::size_t n = 0;
            for (const auto& [key, count] : recordMessages()) n += static_cast<std::size_t>(count);
            return n >= records.size();
        },
        kLongWaitMs));
    EXPECT_EQ(recordMessages(), expected);
    EXPECT_EQ(spool.waitingCount(), 0u);  // every message acknowledged
}

// A station name in UTF-8 is the topic level a subscriber asks for by that name.
TEST_F(MqttFeedTest, AStationNameInUtf8IsItsTopicLevel) {
    Subscriber subscriber(broker_.port(), "tarvik2/Z\xC3\xBCrich/#", "feeds-test-utf8");
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.subscribed(); }, kLongWaitMs));
    MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker_.port();
    settings.station = "Z\xC3\xBCrich";
    MqttSpool spool(spoolDir_.path().toStdString());
    MqttPublisher publisher(settings, spool);
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(publisher.publishMessage("beacon", "{}"));
    ASSERT_TRUE(publisher.waitUntilSent(std::chrono::milliseconds(kLongWaitMs)))
        << publisher.stateText();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& m : subscriber.messages())
                if (m.first == "tarvik2/Z\xC3\xBCrich/beacon") return true;
            return false;
        },
        kLongWaitMs));
}

// A broker that refuses the user: its own reason ("not authorised") is on
// standard error of a live run at once, not a plain "refused" at the end.
TEST_F(MqttFeedTest, ARefusalIsToldAtOnceWithTheBrokersReason) {
    Broker strict(false);
    ASSERT_TRUE(strict.start());
    QTcpServer tnc;
    ASSERT_TRUE(tnc.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir data;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("MQTT_PASSWORD"), QStringLiteral("wrong"));
    tool.setProcessEnvironment(env);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(QStringLiteral(TARVIK_DECODE_TOOL),
               {QStringLiteral("--kiss-tcp"), QStringLiteral("127.0.0.1:%1").arg(tnc.serverPort()),
                QStringLiteral("--no-archive"), QStringLiteral("--station"), QStringLiteral("GS1"),
                QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:%1").arg(strict.port()),
                QStringLiteral("--mqtt-user"), QStringLiteral("someone")});
    ASSERT_TRUE(tool.waitForStarted(30000));
    QByteArray said;
    const bool told = QTest::qWaitFor(
        [&] {
            said += tool.readAllStandardError();
            return said.contains("not authorised") || tool.state() == QProcess::NotRunning;
        },
        kLongWaitMs);
    tool.terminate();
    tool.waitForFinished(30000);
    said += tool.readAllStandardError();
    EXPECT_TRUE(told && said.contains("MQTT: connecting: Connection Refused: not authorised"))
        << said.toStdString();
    EXPECT_FALSE(said.contains("wrong")) << said.toStdString();
}

// The station's state is retained: online while the tool receives, offline
// as its last will when it is killed.
TEST_F(MqttFeedTest, LastWillWhenThePublisherIsKilled) {
    QTcpServer tnc;
    ASSERT_TRUE(tnc.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir data;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    tool.setProcessEnvironment(env);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(
        QStringLiteral(TARVIK_DECODE_TOOL),
        {QStringLiteral("--kiss-tcp"), QStringLiteral("127.0.0.1:%1").arg(tnc.serverPort()),
         QStringLiteral("--no-archive"), QStringLiteral("--station"), QStringLiteral("GS1"),
         QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:%1").arg(broker_.port())});
    ASSERT_TRUE(tool.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tnc.hasPendingConnections(); }, kLongWaitMs));
    QTcpSocket* link = tnc.nextPendingConnection();

    // Subscribed before the frame is sent: a beacon is not kept for later
    // subscribers as the state is, and one sent first could pass unseen.
    Subscriber subscriber(broker_.port(), "tarvik2/GS1/#", "feeds-test-will");
    const auto has = [&](const std::string& topic, const std::string& text) {
        for (const auto& m : subscriber.messages()) {
            if (m.first == topic && m.second.find(text) != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return has("tarvik2/GS1/state", "\"state\":\"online\""); },
                                kLongWaitMs));
    ChannelValues values{};
    values[5] = 87;
    const testing::Bytes frame =
        testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, values));
    link->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return has("tarvik2/GS1/beacon", "\"group\":\"beacon\""); },
                                kLongWaitMs));
    tool.kill();
    tool.waitForFinished(30000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return has("tarvik2/GS1/state", "{\"state\":\"offline\"}"); },
                                kLongWaitMs));
}

// Two programs publishing at once from one spool while the broker is away,
// then the broker back: each record reaches the subscriber once, none twice.
TEST_F(MqttFeedTest, TwoProgramsOnOneSpoolSendEachRecordOnce) {
    {
        // The subscriber's session is kept by the broker while both are away.
        Subscriber early(broker_.port(), "tarvik2/GS1/#", "feeds-test-two");
        ASSERT_TRUE(QTest::qWaitFor([&] { return early.subscribed(); }, kLongWaitMs));
    }
    broker_.stop();
    QTemporaryDir data;
    std::vector<std::unique_ptr<QProcess>> tools;
    for (int program = 0; program < 2; ++program) {
        testing::Bytes capture;
        for (int i = 1; i <= 40; ++i) {
            testing::append(capture, testing::kissEncode(testing::beaconWithCharge(
                                         100.0 * program + static_cast<double>(i))));
        }
        const QString path = data.filePath(QStringLiteral("pass%1.kss").arg(program));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(capture.data()),
                   static_cast<qint64>(capture.size()));
        file.close();
        auto tool = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        tool->setProcessEnvironment(env);
        tool->setStandardOutputFile(QProcess::nullDevice());
        tool->start(
            QStringLiteral(TARVIK_DECODE_TOOL),
            {path, QStringLiteral("--station"), QStringLiteral("GS1"), QStringLiteral("--mqtt"),
             QStringLiteral("mqtt://127.0.0.1:%1").arg(broker_.port())});
        ASSERT_TRUE(tool->waitForStarted(30000));
        tools.push_back(std::move(tool));
    }
    // Both have spooled their records before the broker is back.
    const std::filesystem::path spool = data.filePath(QStringLiteral("tarvik2/mqtt-spool")).toStdString();
    const auto spooled = [&](const char* folder) { return MqttSpool::messagesIn(spool / folder); };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return spooled(".") + spooled("more-1") == 80; }, kLongWaitMs))
        << spooled(".") << " + " << spooled("more-1");
    ASSERT_TRUE(broker_.start());
    Subscriber subscriber(broker_.port(), "tarvik2/GS1/#", "feeds-test-two");
    for (auto& tool : tools) {
        ASSERT_TRUE(tool->waitForFinished(kLongWaitMs));
        EXPECT_EQ(tool->exitCode(), 0) << tool->readAllStandardError().toStdString();
    }
    const auto beacons = [&] {
        std::map<std::string, int> seen;
        for (const auto& [topic, payload] : subscriber.messages()) {
            if (topic == "tarvik2/GS1/beacon") ++seen[payload];
        }
        return seen;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return beacons().size() == 80; }, kLongWaitMs))
        << beacons().size();
    QTest::qWait(500);  // a second copy would come right behind the first
    for (const auto& [payload, times] : beacons()) EXPECT_EQ(times, 1) << payload;
}

// What a run left in the spool while the broker was away is published by a
// run without input files, which ends when the broker has it.
TEST_F(MqttFeedTest, TheSpoolIsPublishedWithoutInputFiles) {
    {
        // The subscriber's session is kept by the broker while it is away.
        Subscriber early(broker_.port(), "tarvik2/GS1/#", "feeds-test-queued");
        ASSERT_TRUE(QTest::qWaitFor([&] { return early.subscribed(); }, kLongWaitMs));
    }
    broker_.stop();
    QTemporaryDir data;
    testing::Bytes capture;
    for (int i = 1; i <= 30; ++i)
        testing::append(capture, testing::kissEncode(testing::beaconWithCharge(i)));
    const QString path = data.filePath(QStringLiteral("pass.kss"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(capture.data()), static_cast<qint64>(capture.size()));
    file.close();
    const QString broker = QStringLiteral("mqtt://127.0.0.1:%1").arg(broker_.port());
    const auto run = [&](const QStringList& args) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        tool.setProcessEnvironment(env);
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.start(QStringLiteral(TARVIK_DECODE_TOOL),
                   QStringList{QStringLiteral("--station"), QStringLiteral("GS1"),
                               QStringLiteral("--mqtt"), broker} +
                       args);
        EXPECT_TRUE(tool.waitForStarted(30000));
        EXPECT_TRUE(tool.waitForFinished(kLongWaitMs));
        return std::pair{tool.exitCode(), tool.readAllStandardError()};
    };
    // No broker: the records wait in the spool, and the run says how many.
    const auto [spooledStatus, spooledSaid] =
        run({path, QStringLiteral("--feed-timeout"), QStringLiteral("0")});
    EXPECT_EQ(spooledStatus, 1) << spooledSaid.toStdString();
    EXPECT_TRUE(spooledSaid.contains("messages left in the spool")) << spooledSaid.toStdString();

    ASSERT_TRUE(broker_.start());
    Subscriber subscriber(broker_.port(), "tarvik2/GS1/#", "feeds-test-queued");
    const auto [status, said] = run({QStringLiteral("--mqtt-queued")});
    EXPECT_EQ(status, 0) << said.toStdString();
    const auto beacons = [&] {
        std::set<std::string> seen;
        for (const auto& [topic, payload] : subscriber.messages()) {
            if (topic == "tarvik2/GS1/beacon") seen.insert(payload);
        }
        return seen.size();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return beacons() == 30; }, kLongWaitMs)) << beacons();
}

// A record's payload names its own channels, with their units, the numbers
// its JSON line writes for them, its time in ISO 8601 and an id that only
// the frame's bytes and its second decide.
TEST(MqttPayload, ARecordAsADashboardReadsIt) {
    ChannelValues beacon{};
    beacon[5] = 87;
    beacon[7] = 8170;
    beacon[9] = -3.5;
    ChannelValues other = beacon;
    other[7] = 8171;
    ChannelValues adcs{};
    adcs[53] = 12.25;
    testing::Bytes capture = testing::kissTimestamp("2017-03-04 10:15:00 UTC");
    for (const ChannelValues& v : {beacon, beacon, other})
        testing::append(capture, testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, v)));
    testing::append(capture, testing::kissEncode(testing::packetFrame(RecordGroup::Adcs, adcs)));
    testing::append(capture, testing::kissTimestamp("2017-03-04 10:15:01 UTC"));
    testing::append(capture, testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, beacon)));
    const std::unique_ptr<RecordStore> kept = storeOf(capture);
    const RecordStore& store = *kept;
    ASSERT_EQ(store.count(RecordGroup::Beacon), 4u);
    ASSERT_EQ(store.count(RecordGroup::Adcs), 1u);

    const nlohmann::json first =
        nlohmann::json::parse(recordPayload(store, RecordGroup::Beacon, 1, "Z\xC3\xBCrich"));
    EXPECT_EQ(first.at("time"), "2017-03-04T10:15:00Z");
    EXPECT_EQ(first.at("station"), "Z\xC3\xBCrich");
    EXPECT_EQ(first.at("group"), "beacon");
    EXPECT_EQ(first.size(), 6u) << first.dump();
    // Fixed for good: subscribers keep ids across upgrades to drop duplicates.
    EXPECT_EQ(first.at("id"), "c96a7639c68ed0b2") << recordLine(store, RecordGroup::Beacon, 1);
    EXPECT_EQ(first.at("channels").at("batt A voltage"), 8170);
    EXPECT_EQ(first.at("channels").at("charge batt A"), 87);
    EXPECT_EQ(first.at("channels").at("batt A temp"), -3.5);
    EXPECT_EQ(first.at("units").at("batt A voltage"), "mV");
    EXPECT_FALSE(first.at("units").contains("state")) << "a channel without a unit";

    // Only the group's channels, each as the JSON line writes its number.
    for (const auto& [group, n] : {std::pair{RecordGroup::Beacon, std::size_t{1}},
                                   std::pair{RecordGroup::Adcs, std::size_t{1}}}) {
        const nlohmann::json payload = nlohmann::json::parse(recordPayload(store, group, n, "GS1"));
        const nlohmann::json line = nlohmann::json::parse(recordLine(store, group, n));
        const ChannelRange range = ChannelCatalogue::channelsOf(group);
        ASSERT_EQ(payload.at("channels").size(), static_cast<std::size_t>(range.last - range.first + 1));
        for (int c = range.first; c <= range.last; ++c) {
            EXPECT_EQ(payload.at("channels").at(payloadChannelName(c)), line.at("values").at(c))
                << payloadChannelName(c);
        }
    }
    const nlohmann::json sensors = nlohmann::json::parse(recordPayload(store, RecordGroup::Adcs, 1, "GS1"));
    EXPECT_EQ(sensors.at("channels").at("Magfield X"), 12.25);
    EXPECT_EQ(sensors.at("units").at("Magfield X"), "\xC2\xB5T");

    const auto id = [&](std::size_t n) {
        return nlohmann::json::parse(recordPayload(store, RecordGroup::Beacon, n, "GS2")).at("id");
    };
    EXPECT_EQ(id(2), id(1)) << "the same frame in the same second, whatever the station";
    EXPECT_NE(id(3), id(1)) << "another frame of that second";
    EXPECT_NE(id(4), id(1)) << "the same frame a second later";
}

TEST(MqttPayload, BulletinsAndRecordsWithoutATime) {
    EXPECT_EQ(bulletinPayload("HELLO \xE9", "2017-03-04 10:15:00 UTC"),
              "{\"bulletin\":\"HELLO \xC3\xA9\",\"time\":\"2017-03-04T10:15:00Z\"}");
    EXPECT_EQ(bulletinPayload("HI", ""), "{\"bulletin\":\"HI\",\"time\":null}");
    ChannelValues v{};
    const std::unique_ptr<RecordStore> store =
        storeOf(testing::kissEncode(testing::packetFrame(RecordGroup::Mem, v)));
    const nlohmann::json record = nlohmann::json::parse(recordPayload(*store, RecordGroup::Mem, 1, ""));
    EXPECT_TRUE(record.at("time").is_null());
    EXPECT_EQ(record.at("group"), "mem");
    EXPECT_EQ(record.at("id").get<std::string>().size(), 16u);
}

std::multiset<std::string> payloadsOf(const MqttSpool& spool) {
    std::multiset<std::string> payloads;
    for (const MqttSpooledMessage& m : spool.waitingMessages()) payloads.insert(m.message.payload);
    return payloads;
}

// Asked for, each channel's value is kept by the broker on a topic of its
// own, and the beacon's channels are announced to Home Assistant: a
// subscriber that comes later finds both.
TEST_F(MqttFeedTest, ChannelTopicsAndDiscoveryAreRetained) {
    QTemporaryDir data;
    const QString input = data.filePath(QStringLiteral("one.kss"));
    {
        const testing::Bytes one = testing::kissEncode(testing::beaconWithCharge(42));
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(one.data()), static_cast<qint64>(one.size()));
    }
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    tool.setProcessEnvironment(env);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(QStringLiteral(TARVIK_DECODE_TOOL),
               {input, QStringLiteral("--station"), QStringLiteral("GS 1"), QStringLiteral("--mqtt"),
                QStringLiteral("mqtt://127.0.0.1:%1").arg(broker_.port()),
                QStringLiteral("--mqtt-channel-topics"), QStringLiteral("--mqtt-discovery")});
    ASSERT_TRUE(tool.waitForFinished(kLongWaitMs));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    Subscriber values(broker_.port(), "tarvik2/GS 1/beacon/+", "feeds-test-values");
    Subscriber configs(broker_.port(), "homeassistant/sensor/+/config", "feeds-test-discovery");
    const auto find = [](Subscriber& s, const std::string& topic) -> std::optional<std::string> {
        for (const auto& [t, payload] : s.messages())
            if (t == topic) return payload;
        return std::nullopt;
    };
    const std::string config = "homeassistant/sensor/tarvik2_gs_1_charge_batt_a/config";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return find(values, "tarvik2/GS 1/beacon/charge_batt_a") && find(configs, config) &&
                   values.messages().size() == 21 && configs.messages().size() == 21;
        },
        kLongWaitMs))
        << values.messages().size() << " values, " << configs.messages().size() << " configurations";
    EXPECT_EQ(*find(values, "tarvik2/GS 1/beacon/charge_batt_a"), "42");
    EXPECT_TRUE(find(values, "tarvik2/GS 1/beacon/minus_x_panel_temp") &&
                find(values, "tarvik2/GS 1/beacon/plus_x_panel_temp"));
    const nlohmann::json sensor = nlohmann::json::parse(*find(configs, config));
    EXPECT_EQ(sensor.at("name"), "charge batt A");
    EXPECT_EQ(sensor.at("state_topic"), "tarvik2/GS 1/beacon");
    EXPECT_EQ(sensor.at("value_template"), "{{ value_json.channels['charge batt A'] }}");
    EXPECT_EQ(sensor.at("unit_of_measurement"), "%");
    EXPECT_EQ(sensor.at("unique_id"), "tarvik2_gs_1_charge_batt_a");
    EXPECT_EQ(sensor.at("device").at("name"), "TARVIK-2 GS 1");
}

TEST(MqttSpoolSenders, EachFolderHasOneSenderAndWhatAnEndedOneLeftIsTakenIn) {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    // Spools of one program can name a file alike (made in one millisecond,
    // as first's and second's may be): a leftover whose name the folder has
    // already, in the form earlier versions wrote.
    const std::string taken = "0000000000001-1-000000000.msg";
    std::ofstream(root / taken, std::ios::binary) << "t/a\nolder";
    MqttSpool first(root);
    EXPECT_EQ(first.folder(), root);
    ASSERT_TRUE(first.add({"t/a", "first's"}));
    {
        MqttSpool second(root);
        EXPECT_EQ(second.folder(), root / "more-1");
        for (const char* payload : {"one", "two", "three"})
            ASSERT_TRUE(second.add({"t/b", payload}));
        EXPECT_EQ(second.waitingCount(), 3u);
        EXPECT_EQ(first.waitingCount(), 2u);  // not the other program's to send
        EXPECT_EQ(first.takeInLeftovers(), 0u) << "its program still runs";
        std::ofstream(second.folder() / taken, std::ios::binary) << "t/b\nsame name";
    }
    EXPECT_EQ(first.takeInLeftovers(), 4u);
    EXPECT_EQ(first.waitingCount(), 6u);
    EXPECT_EQ(payloadsOf(first), (std::multiset<std::string>{"first's", "older", "one", "two",
                                                             "three", "same name"}));
    // A later program takes the folder's own lock once the first has ended.
    MqttSpool third(root);
    EXPECT_EQ(third.folder(), root / "more-1");
}

// Messages go into batch files, the user's alone; a file goes when all its
// messages were acknowledged, and what was not is there for the next program,
// also the open batch of a program that ended without closing it.
TEST(MqttSpoolBatches, AcknowledgedMessagesGoTheRestWaits) {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    std::vector<MqttMessageRef> refs;
    {
        MqttSpool spool(root);
        for (std::size_t i = 0; i < MqttSpool::kBatchMessages + 5; ++i) {
            const auto ref = spool.add({"t/x", "m" + std::to_string(i)});
            ASSERT_TRUE(ref);
            refs.push_back(*ref);
        }
        const std::vector<std::string> files = MqttSpool::filesIn(root);
        ASSERT_EQ(files.size(), 2u) << "a full batch and the one after it";
        for (const std::string& file : files) {
            EXPECT_EQ(std::filesystem::status(root / file).permissions() &
                          std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
                << file;
        }
        for (std::size_t i = 0; i < MqttSpool::kBatchMessages; ++i) spool.acknowledge(refs[i]);
        spool.acknowledge(refs[MqttSpool::kBatchMessages + 1]);
        spool.acknowledge(refs[MqttSpool::kBatchMessages + 1]);  // twice: counted once
        EXPECT_EQ(MqttSpool::filesIn(root).size(), 1u) << "the first batch, all acknowledged, went";
        EXPECT_EQ(spool.waitingCount(), 4u);
    }
    // The next program sends what was not acknowledged, the whole batch again
    // (its subscribers drop the one they had by its id).
    MqttSpool next(root);
    EXPECT_EQ(next.waitingCount(), 5u);
    std::multiset<std::string> expected;
    for (std::size_t i = MqttSpool::kBatchMessages; i < refs.size(); ++i)
        expected.insert("m" + std::to_string(i));
    EXPECT_EQ(payloadsOf(next), expected);
}

// A spool that cannot be written says why at each message it could not keep.
TEST(MqttSpoolBatches, AFolderThatCannotBeWrittenIsReported) {
    QTemporaryDir dir;
    const std::filesystem::path blocker = std::filesystem::path(dir.path().toStdString()) / "file";
    std::ofstream(blocker) << "not a folder";
    MqttSpool spool(blocker / "spool");
    for (int i = 0; i < 2; ++i) {
        std::string error;
        EXPECT_FALSE(spool.add({"t/x", "lost"}, &error));
        EXPECT_EQ(error, "Not a directory");
    }
    EXPECT_EQ(spool.waitingCount(), 0u);
}

// A spool of an earlier version, one message per file, is sent after an
// upgrade and emptied.
TEST_F(MqttFeedTest, AnEarlierVersionsSpoolIsSent) {
    Subscriber subscriber(broker_.port(), "old/#", "feeds-test-upgrade");
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.subscribed(); }, kLongWaitMs));
    const std::filesystem::path root = spoolDir_.path().toStdString();
    for (int i = 0; i < 3; ++i) {
        std::ofstream(root / ("000000000000" + std::to_string(i) + "-7-000000000.msg"),
                      std::ios::binary)
            << "old/GS1/beacon\n{\"n\":" << i << "}";
    }
    MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = broker_.port();
    settings.station = "GS1";
    MqttSpool spool(root);
    MqttPublisher publisher(settings, spool);
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(publisher.waitUntilSent(std::chrono::milliseconds(kLongWaitMs)))
        << publisher.stateText();
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.messages().size() >= 3; }, kLongWaitMs));
    std::vector<std::pair<std::string, std::string>> expected;
    for (int i = 0; i < 3; ++i) expected.emplace_back("old/GS1/beacon", "{\"n\":" + std::to_string(i) + "}");
    EXPECT_EQ(subscriber.messages(), expected);
    EXPECT_TRUE(MqttSpool::filesIn(root).empty());
}

// The tool killed in the middle of a catch-up: a second run of the same
// capture sends what the first left in the spool (a killed batch is read as
// far as it was written) and the rest, so every record reaches the
// subscriber at least once.
TEST_F(MqttFeedTest, EveryRecordArrivesAfterTheToolIsKilledInACatchUp) {
    Subscriber subscriber(broker_.port(), "tarvik2/GS1/+", "feeds-test-kill");
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.subscribed(); }, kLongWaitMs));
    QTemporaryDir data;
    testing::PassOptions pass;
    pass.frames = 20000;
    pass.bulletins = false;
    const testing::Bytes capture = testing::syntheticCapture(pass);
    const std::unique_ptr<RecordStore> store = storeOf(capture);
    std::set<std::string> expected;
    for (RecordGroup group : kAllGroups) {
        for (std::size_t n = 1; n <= store->count(group); ++n) {
            expected.insert(nlohmann::json::parse(recordPayload(*store, group, n, "GS1")).at("id"));
        }
    }
    const auto write = [&](const QString& name, const testing::Bytes& bytes) {
        QFile file(data.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return file.fileName();
    };
    const QString big = write(QStringLiteral("big.kss"), capture);
    const auto run = [&](const QString& input) {
        auto tool = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        tool->setProcessEnvironment(env);
        tool->setStandardOutputFile(QProcess::nullDevice());
        tool->start(QStringLiteral(TARVIK_DECODE_TOOL),
                    {input, QStringLiteral("--station"), QStringLiteral("GS1"),
                     QStringLiteral("--mqtt"),
                     QStringLiteral("mqtt://127.0.0.1:%1").arg(broker_.port())});
        EXPECT_TRUE(tool->waitForStarted(30000));
        return tool;
    };
    const auto ids = [&] {
        std::set<std::string> seen;
        for (const auto& [topic, payload] : subscriber.messages()) {
            const std::size_t at = payload.find("\"id\":\"");
            if (topic != "tarvik2/GS1/state" && at != std::string::npos)
                seen.insert(payload.substr(at + 6, 16));
        }
        return seen;
    };
    {
        const std::unique_ptr<QProcess> first = run(big);
        ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.messages().size() >= 1000; },
                                    kLongWaitMs));
        first->kill();
        first->waitForFinished(30000);
    }
    const std::unique_ptr<QProcess> second = run(big);
    ASSERT_TRUE(second->waitForFinished(kLongWaitMs));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids().size() >= expected.size(); }, kLongWaitMs))
        << ids().size() << " of " << expected.size();
    EXPECT_EQ(ids(), expected);
}

TEST(MqttUrl, FormsOfAddresses) {
    const struct {
        const char* url;
        bool ok;
        const char* host;
        int port;
        bool tls;
    } cases[] = {
        {"mqtt://127.0.0.1", true, "127.0.0.1", 1883, false},
        {"mqtt://broker.example:1884/", true, "broker.example", 1884, false},
        {"mqtts://broker.example", true, "broker.example", 8883, true},
        {"mqtt://[::1]:1999", true, "::1", 1999, false},
        {"mqtt://", false, "", 0, false},
        {"mqtt://host:0", false, "", 0, false},
        {"mqtt://host:port", false, "", 0, false},
        {"http://host", false, "", 0, false},
        // Brackets hold an IPv6 address and nothing else.
        {"mqtt://[[]", false, "", 0, false},
        {"mqtt://[broker]:1884", false, "", 0, false},
        {"mqtt://bro]ker", false, "", 0, false},
    };
    for (const auto& c : cases) {
        MqttSettings s;
        EXPECT_EQ(parseMqttUrl(c.url, s), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(s.host, c.host) << c.url;
        EXPECT_EQ(s.port, c.port) << c.url;
        EXPECT_EQ(s.tls, c.tls) << c.url;
    }
    // A user or password in the address is refused, with advice, and not repeated.
    for (const char* url : {"mqtt://user:pw@127.0.0.1", "mqtts://user@broker.example:8883/x"}) {
        const std::string why = mqttUrlCredentialsProblem(url);
        EXPECT_NE(why.find("password file"), std::string::npos) << url;
        EXPECT_EQ(why.find("pw"), std::string::npos) << why;
        EXPECT_EQ(why.find("user@"), std::string::npos) << why;
    }
    EXPECT_EQ(mqttUrlCredentialsProblem("mqtt://broker.example:1884/a@b"), "");
}

// Station names as topic levels: UTF-8 kept, what a level cannot hold as '_'.
TEST(MqttTopic, StationNamesAsLevels) {
    const struct {
        const char* station;
        const char* topic;
    } cases[] = {
        {"GS1", "tarvik2/GS1/beacon"},
        {"Z\xC3\xBCrich", "tarvik2/Z\xC3\xBCrich/beacon"},
        {"GS/1+#", "tarvik2/GS_1__/beacon"},
        {"back\\slash, =", "tarvik2/back\\slash, =/beacon"},
        {"", "tarvik2/_/beacon"},
    };
    for (const auto& c : cases) {
        MqttSettings s;
        s.station = c.station;
        EXPECT_EQ(mqttTopic(s, "beacon"), c.topic) << c.station;
    }
}

}  // namespace
}  // namespace tarvik
