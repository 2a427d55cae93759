// Records through the spool onto Debian's mosquitto broker on loopback, as
// a subscriber sees them; the last will when the publishing tool is killed.
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <mutex>
#include <sstream>

#include "frame_builder.h"
#include "json_lines.h"
#include "kiss_reader.h"
#include "mqtt_broker.h"
#include "mqtt_publisher.h"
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
// subscriber each once, on their kind's topic, as their JSON line.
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
                    recordLine(store, group, n)}];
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
    EXPECT_TRUE(std::filesystem::is_empty(spoolDir_.path().toStdString()));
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
    };
    for (const auto& c : cases) {
        MqttSettings s;
        EXPECT_EQ(parseMqttUrl(c.url, s), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(s.host, c.host) << c.url;
        EXPECT_EQ(s.port, c.port) << c.url;
        EXPECT_EQ(s.tls, c.tls) << c.url;
    }
    MqttSettings s;
    s.station = "GS/1+#\xE9";
    EXPECT_EQ(mqttTopic(s, "beacon"), "tarvik2/GS_1__\xC3\xA9/beacon");
}

}  // namespace
}  // namespace tarvik
