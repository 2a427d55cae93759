// The dashboard feed on the real window: settings off by default, then
// records received from a loopback TNC into influxd and onto mosquitto on
// loopback.
#include "feed_binding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include "frame_builder.h"
#include "influx_server.h"
#include "main_window.h"
#include "mqtt_broker.h"
#include "receive_binding.h"

namespace tarvik {
namespace {

constexpr int kLongWaitMs = 300000;  // only a broken feed waits this long

// Reception bound to the window with its settings in `dir` (tarvik2.ini),
// recording there and adding nothing to an archive.
ReceiveBinding* receptionWithoutArchive(MainWindow& window, const QTemporaryDir& dir) {
    const QString ini = dir.filePath(QStringLiteral("tarvik2.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("receive/recordingFolder"), dir.filePath(QStringLiteral("rec")));
        s.setValue(QStringLiteral("archive/addLiveFrames"), false);
    }
    return new ReceiveBinding(window, std::make_unique<QSettings>(ini, QSettings::IniFormat), {},
                              dir.filePath(QStringLiteral("queue")));
}

TEST(FeedBinding, LiveRecordsReachTheDatabaseOnceSwitchedOn) {
    if (const QString why = testing::InfluxServer::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    testing::InfluxServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    server.query({}, QStringLiteral("CREATE DATABASE live"));

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tarvik2.ini"));
    MainWindow window;
    ReceiveBinding* receive = receptionWithoutArchive(window, dir);
    DashboardFeedSettings answer;
    DashboardFeedSettings proposed;
    auto* feed = new FeedBinding(
        window, *receive, std::make_unique<QSettings>(ini, QSettings::IniFormat),
        [&](const DashboardFeedSettings& last) {
            proposed = last;
            return std::optional(answer);
        },
        dir.filePath(QStringLiteral("points")));
    auto* state = window.menuBar()->findChild<QLabel*>(QStringLiteral("ReceiveState"));
    ASSERT_TRUE(state);
    ASSERT_TRUE(window.menuBar()->findChild<QAction*>(QStringLiteral("dashboardFeedAction")));

    // Off until switched on: nothing in the state.
    EXPECT_FALSE(feed->settings().enabled);
    EXPECT_EQ(feed->stateText(), QString());

    answer.enabled = true;
    answer.url = server.url();
    answer.database = QStringLiteral("live");
    answer.station = QStringLiteral("GS 1");
    feed->editSettings();
    EXPECT_EQ(proposed, DashboardFeedSettings{});
    EXPECT_TRUE(
        QSettings(ini, QSettings::IniFormat).value(QStringLiteral("dashboard/enabled")).toBool());
    EXPECT_TRUE(state->toolTip().contains(QStringLiteral("dashboard: sent 0 points")))
        << state->toolTip().toStdString();

    QTcpServer tnc;
    ASSERT_TRUE(tnc.listen(QHostAddress::LocalHost));
    KissSourceSettings source;
    source.port = tnc.serverPort();
    receive->connectTo(source, QStringLiteral("GS1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tnc.hasPendingConnections(); }, kLongWaitMs));
    QTcpSocket* link = tnc.nextPendingConnection();
    for (double charge : {11.0, 22.0, 33.0}) {
        const testing::Bytes frame = testing::kissEncode(testing::beaconWithCharge(charge));
        link->write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    }
    const auto points = [&] {
        return server.rows(
            QStringLiteral("live"),
            QStringLiteral("SELECT charge_batt_a, source, station FROM tarvik2_beacon"));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return points().size() == 3; }, kLongWaitMs))
        << points().dump();
    // Records of one second are ordered by their own bytes, not by arrival.
    std::vector<double> charges;
    for (const auto& row : points()) {
        charges.push_back(row.at(1).get<double>());
        EXPECT_EQ(row.at(2), "live");
        EXPECT_EQ(row.at(3), "GS 1");
    }
    std::sort(charges.begin(), charges.end());
    EXPECT_EQ(charges, (std::vector<double>{11.0, 22.0, 33.0}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state->toolTip().contains(QStringLiteral("dashboard: sent 3 points")); },
        kLongWaitMs))
        << state->toolTip().toStdString();
    receive->disconnectSource();
}

// A password inside an address is not taken, shown or stored: the state
// says where it belongs, and the settings file keeps what it had.
TEST(FeedBinding, APasswordInAnAddressIsRefusedAndNotStored) {
    const struct {
        const char* url;
        const char* mqttUrl;
        const char* advice;
    } cases[] = {
        {"http://user:s3cretpw@127.0.0.1:8086", "", "token file"},
        {"", "mqtt://user:s3cretpw@127.0.0.1", "password file"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("tarvik2.ini"));
        MainWindow window;
        ReceiveBinding* receive = receptionWithoutArchive(window, dir);
        DashboardFeedSettings answer;
        answer.enabled = true;
        answer.url = QString::fromLatin1(c.url);
        answer.database = QStringLiteral("live");
        answer.mqttUrl = QString::fromLatin1(c.mqttUrl);
        auto* feed = new FeedBinding(
            window, *receive, std::make_unique<QSettings>(ini, QSettings::IniFormat),
            [&](const DashboardFeedSettings&) { return std::optional(answer); },
            dir.filePath(QStringLiteral("points")), dir.filePath(QStringLiteral("spool")));
        feed->editSettings();
        EXPECT_TRUE(feed->stateText().contains(QLatin1String(c.advice))) << feed->stateText().toStdString();
        EXPECT_FALSE(feed->stateText().contains(QStringLiteral("s3cretpw")));
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("s3cretpw"));
    }
}

// The broker alone (no database): each record and bulletin received live
// on its topic, and the station's reception state kept by the broker.
TEST(FeedBinding, LiveRecordsAndBulletinsReachTheBroker) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a broker forked by this process hides its locks from ThreadSanitizer";
#endif
    if (testing::mosquittoProgram().isEmpty())
        GTEST_SKIP() << "mosquitto is not installed (scripts/install-deps.sh installs it)";
    testing::MqttBroker broker;
    ASSERT_TRUE(broker.start());
    testing::MqttSubscriber subscriber(broker.port(), "desk/GS 1/#", "window-feed-test");
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscriber.subscribed(); }, kLongWaitMs));

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tarvik2.ini"));
    MainWindow window;
    ReceiveBinding* receive = receptionWithoutArchive(window, dir);
    DashboardFeedSettings answer;
    answer.enabled = true;
    answer.mqttUrl = QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port());
    answer.mqttPrefix = QStringLiteral("desk");
    answer.station = QStringLiteral("GS 1");
    answer.mqttChannelTopics = true;
    answer.mqttDiscovery = true;
    testing::MqttSubscriber assistant(broker.port(), "homeassistant/#", "window-feed-assistant");
    ASSERT_TRUE(QTest::qWaitFor([&] { return assistant.subscribed(); }, kLongWaitMs));
    auto* feed = new FeedBinding(
        window, *receive, std::make_unique<QSettings>(ini, QSettings::IniFormat),
        [&](const DashboardFeedSettings&) { return std::optional(answer); },
        dir.filePath(QStringLiteral("points")), dir.filePath(QStringLiteral("spool")));
    feed->editSettings();
    EXPECT_EQ(DashboardFeedSettings::load(QSettings(ini, QSettings::IniFormat)), answer);
    ASSERT_NE(feed->publisher(), nullptr) << feed->stateText().toStdString();

    QTcpServer tnc;
    ASSERT_TRUE(tnc.listen(QHostAddress::LocalHost));
    KissSourceSettings source;
    source.port = tnc.serverPort();
    receive->connectTo(source, QStringLiteral("GS1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tnc.hasPendingConnections(); }, kLongWaitMs));
    QTcpSocket* link = tnc.nextPendingConnection();
    testing::Bytes bytes;
    for (double charge : {11.0, 22.0}) {
        testing::append(bytes, testing::kissEncode(testing::beaconWithCharge(charge)));
    }
    testing::append(bytes, testing::kissEncode(testing::bulletinFrame("HELLO FROM ORBIT")));
    link->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));

    const auto on = [&](const std::string& topic) {
        std::vector<std::string> payloads;
        for (const auto& [t, payload] : subscriber.messages()) {
            if (t == topic) payloads.push_back(payload);
        }
        return payloads;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return on("desk/GS 1/beacon").size() == 2 && on("desk/GS 1/bulletin").size() == 1; },
        kLongWaitMs));
    const std::vector<std::string> beacons = on("desk/GS 1/beacon");
    for (std::size_t i = 0; i < beacons.size(); ++i) {
        const nlohmann::json record = nlohmann::json::parse(beacons[i]);
        EXPECT_EQ(record.at("group"), "beacon");
        EXPECT_EQ(record.at("station"), "GS 1");
        EXPECT_EQ(record.at("channels").at("charge batt A"), i == 0 ? 11 : 22) << beacons[i];
    }
    EXPECT_NE(on("desk/GS 1/bulletin").front().find("HELLO FROM ORBIT"), std::string::npos);
    // Chosen in the dialog: each channel's last value on its own topic, and
    // Home Assistant told of the beacon's channels.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto charges = on("desk/GS 1/beacon/charge_batt_a");
            return !charges.empty() && charges.back() == "22";
        },
        kLongWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& [topic, payload] : assistant.messages()) {
                if (topic.rfind("homeassistant/sensor/", 0) == 0 &&
                    payload.find("charge batt A") != std::string::npos)
                    return true;
            }
            return false;
        },
        kLongWaitMs));
    // The state says online with the reception's own state.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto states = on("desk/GS 1/state");
            return !states.empty() && states.back().find("online") != std::string::npos &&
                   states.back().find("connected") != std::string::npos;
        },
        kLongWaitMs));
    receive->disconnectSource();
}

}  // namespace
}  // namespace tarvik
