// The settings' probes against Debian's influxd and mosquitto on loopback:
// what the server or the broker answered, in its own words, and never the
// token or the password.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "free_port.h"
#include "influx_probe.h"
#include "influx_server.h"
#include "mqtt_broker.h"
#include "mqtt_probe.h"

namespace tarvik {
namespace {

using namespace std::chrono_literals;
constexpr int kLongWaitMs = 120000;  // only a broken probe waits this long

struct Answer {
    bool ok = false;
    QString text;
};

template <typename Probe, typename Start>
Answer answerOf(Probe& probe, Start start) {
    Answer answer;
    bool done = false;
    QObject::connect(&probe, &Probe::answered, [&](bool ok, const QString& text) {
        answer = {ok, text};
        done = true;
    });
    start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kLongWaitMs));
    return answer;
}

Answer influxAnswer(const InfluxTarget& target, const QByteArray& token,
                    std::chrono::milliseconds timeout = 30s) {
    InfluxProbe probe;
    return answerOf(probe, [&] { probe.start(target, token, timeout); });
}

// A loopback listener that takes connections and never answers them.
class SilentServer {
  public:
    SilentServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) s->setParent(&server_);
        });
    }
    quint16 port() const { return server_.serverPort(); }

  private:
    QTcpServer server_;
};

bool skipInflux() {
#if defined(__SANITIZE_THREAD__)
    return true;  // a server forked by this process hides its locks from ThreadSanitizer
#endif
    return !testing::InfluxServer::missing().isEmpty();
}

bool skipBroker() {
#if defined(__SANITIZE_THREAD__)
    return true;
#endif
    return testing::mosquittoProgram().isEmpty();
}

// libmosquitto's own locks are not seen by ThreadSanitizer: it reports them
// as unlocks of unlocked mutexes even where no broker was started.
bool skipClient() {
#if defined(__SANITIZE_THREAD__)
    return true;
#endif
    return false;
}

// A database that is there, one that is not: the server's version and its
// own words for each, and no point written.
TEST(InfluxProbe, TellsTheServersVersionAndWhetherTheDatabaseIsThere) {
    if (skipInflux()) GTEST_SKIP() << "no influxd to run here";
    testing::InfluxServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    server.query({}, QStringLiteral("CREATE DATABASE tlm"));

    const Answer found = influxAnswer({server.url(), QStringLiteral("tlm"), {}, {}}, {});
    EXPECT_TRUE(found.ok) << found.text.toStdString();
    EXPECT_TRUE(found.text.startsWith(QStringLiteral("InfluxDB 1."))) << found.text.toStdString();
    EXPECT_TRUE(found.text.endsWith(QStringLiteral(": database \"tlm\" found")))
        << found.text.toStdString();
    EXPECT_EQ(server.rows(QStringLiteral("tlm"), QStringLiteral("SHOW MEASUREMENTS")).size(), 0u);

    const Answer missing = influxAnswer({server.url(), QStringLiteral("nope"), {}, {}}, {});
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.text.endsWith(QStringLiteral("database not found: \"nope\" (HTTP 404)")))
        << missing.text.toStdString();
}

// A server that wants a login: the probe sends it as the feed does, tells the
// database found for the right user and password and the server's refusal
// otherwise, and shows the password nowhere.
TEST(InfluxProbe, TellsWhetherTheServerTakesTheLoginWithoutShowingIt) {
    if (skipInflux()) GTEST_SKIP() << "no influxd to run here";
    testing::InfluxServer server(true);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    server.query({}, QStringLiteral("CREATE USER admin WITH PASSWORD 's3cret' WITH ALL PRIVILEGES"));
    server.setCredentials(QStringLiteral("admin"), QStringLiteral("s3cret"));
    server.query({}, QStringLiteral("CREATE DATABASE tlm"));

    const struct {
        const char* what;
        QByteArray token;
        bool ok;
        QString ending;
    } cases[] = {
        {"no login", {}, false, QStringLiteral("(HTTP 401)")},
        {"a wrong password", "admin:wrong-s3cret", false, QStringLiteral("(HTTP 401)")},
        {"the right login", "admin:s3cret", true, QStringLiteral(": database \"tlm\" found")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = influxAnswer({server.url(), QStringLiteral("tlm"), {}, {}}, c.token);
        EXPECT_EQ(answer.ok, c.ok) << answer.text.toStdString();
        EXPECT_TRUE(answer.text.endsWith(c.ending)) << answer.text.toStdString();
        EXPECT_FALSE(answer.text.contains(QStringLiteral("s3cret"))) << answer.text.toStdString();
    }
    EXPECT_EQ(server.rows(QStringLiteral("tlm"), QStringLiteral("SHOW MEASUREMENTS")).size(), 0u);
}

// Nobody listening, and a listener that never answers.
TEST(InfluxProbe, ConnectionRefusedAndNoAnswer) {
    const quint16 closed = testing::freeLoopbackPort();
    const Answer refused = influxAnswer(
        {QStringLiteral("http://127.0.0.1:%1").arg(closed), QStringLiteral("tlm"), {}, {}}, {});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, QStringLiteral("connection refused"));

    SilentServer silent;
    const Answer none = influxAnswer(
        {QStringLiteral("http://127.0.0.1:%1").arg(silent.port()), QStringLiteral("tlm"), {}, {}},
        {}, 1s);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.text, QStringLiteral("no answer within 1 s"));
}

Answer mqttAnswer(const MqttSettings& settings, std::chrono::milliseconds timeout = 30s) {
    MqttProbe probe;
    return answerOf(probe, [&] { probe.start(settings, timeout); });
}

MqttSettings brokerAt(quint16 port, const char* user = "", const char* password = "") {
    MqttSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.user = user;
    s.password = password;
    return s;
}

// The broker's answer to each user and password, the password never told.
TEST(MqttProbe, TellsWhetherTheBrokerAcceptsTheUser) {
    if (skipBroker()) GTEST_SKIP() << "no mosquitto to run here";
    testing::MqttBroker anyone;
    testing::MqttBroker nobody(false);
    testing::MqttBroker one(QStringLiteral("station"), QStringLiteral("s3cret"));
    ASSERT_TRUE(anyone.start());
    ASSERT_TRUE(nobody.start());
    ASSERT_TRUE(one.start());
    struct Case {
        const char* what;
        MqttSettings settings;
        bool ok;
        QString text;
    };
    const Case cases[] = {
        {"anonymous welcome", brokerAt(anyone.port()), true,
         QStringLiteral("broker accepted the connection")},
        {"anonymous refused", brokerAt(nobody.port()), false,
         QStringLiteral("the broker refused the connection: not authorised")},
        {"the user and password", brokerAt(one.port(), "station", "s3cret"), true,
         QStringLiteral("broker accepted the connection")},
        {"a wrong password", brokerAt(one.port(), "station", "not-s3cret"), false,
         QStringLiteral("the broker refused the connection: not authorised")},
    };
    for (const Case& c : cases) {
        const Answer answer = mqttAnswer(c.settings);
        EXPECT_EQ(answer.ok, c.ok) << c.what;
        EXPECT_EQ(answer.text, c.text) << c.what;
    }
}

// Nobody listening, and a listener that never answers: the probe's own
// thread, the caller's event loop free meanwhile.
TEST(MqttProbe, ConnectionRefusedAndNoAnswer) {
    if (skipClient()) GTEST_SKIP() << "libmosquitto's locks are not seen by ThreadSanitizer";
    const Answer refused = mqttAnswer(brokerAt(testing::freeLoopbackPort()));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, QStringLiteral("connection refused"));

    SilentServer silent;
    const Answer none = mqttAnswer(brokerAt(silent.port()), 1s);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.text, QStringLiteral("no answer within 1 s"));
}

// A probe that goes while its thread still connects: the thread's answer
// is dropped, nothing is reached through the probe that went.
TEST(MqttProbe, AProbeThatGoesFirstLeavesItsThreadHarmless) {
    if (skipClient()) GTEST_SKIP() << "libmosquitto's locks are not seen by ThreadSanitizer";
    SilentServer silent;
    auto probe = std::make_unique<MqttProbe>();
    probe->start(brokerAt(silent.port()), 500ms);
    probe.reset();
    // The thread's deadline passes and it tries to answer.
    QTest::qWait(1500);
    SUCCEED();
}

}  // namespace
}  // namespace tarvik
