// "Dashboard feed…" checks its fields before it closes: each problem under
// its field, the dialog open until the settings can work. Its test asks
// the real influxd and mosquitto on loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "feed_binding.h"
#include "free_port.h"
#include "influx_server.h"
#include "main_window.h"
#include "mqtt_broker.h"

namespace tarvik {
namespace {

TEST(FeedDialog, EachFieldsProblemIsFoundAndWorkingSettingsHaveNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString token = dir.filePath(QStringLiteral("token"));
    {
        QFile file(token);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret\n");
    }
    DashboardFeedSettings good;
    good.enabled = true;
    good.url = QStringLiteral("http://127.0.0.1:8086");
    good.database = QStringLiteral("telemetry");
    good.tokenFile = token;
    good.mqttUrl = QStringLiteral("mqtt://127.0.0.1:1883");
    EXPECT_TRUE(feedSettingsProblems(good).empty());

    struct Case {
        const char* what;
        std::function<void(DashboardFeedSettings&)> change;
        FeedField field;
    };
    const std::vector<Case> cases{
        {"no scheme", [](auto& s) { s.url = QStringLiteral("127.0.0.1:8086"); }, FeedField::Url},
        {"port out of range", [](auto& s) { s.url = QStringLiteral("http://host:99999"); },
         FeedField::Url},
        {"password in the address",
         [](auto& s) { s.url = QStringLiteral("http://me:pw@host:8086"); }, FeedField::Url},
        {"no database or bucket", [](auto& s) { s.database.clear(); }, FeedField::Database},
        {"missing token file",
         [&](auto& s) { s.tokenFile = dir.filePath(QStringLiteral("none")); }, FeedField::TokenFile},
        {"broker without a scheme", [](auto& s) { s.mqttUrl = QStringLiteral("broker.example"); },
         FeedField::MqttUrl},
        {"broker port out of range",
         [](auto& s) { s.mqttUrl = QStringLiteral("mqtt://broker.example:70000"); },
         FeedField::MqttUrl},
        {"wildcard in the prefix", [](auto& s) { s.mqttPrefix = QStringLiteral("a/#"); },
         FeedField::MqttPrefix},
        {"missing password file",
         [&](auto& s) { s.mqttPasswordFile = dir.filePath(QStringLiteral("none")); },
         FeedField::MqttPasswordFile},
        {"nothing to send to",
         [](auto& s) {
             s.url.clear();
             s.mqttUrl.clear();
         },
         FeedField::None},
    };
    for (const Case& c : cases) {
        DashboardFeedSettings s = good;
        c.change(s);
        const auto found = feedSettingsProblems(s);
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].field, c.field) << c.what;
        EXPECT_FALSE(found[0].reason.isEmpty()) << c.what;
    }
}

// A broker without its scheme is told under its field and the dialog stays
// open; corrected, OK takes it.
TEST(FeedDialog, ABadFieldKeepsTheDialogOpenWithTheReasonUnderIt) {
    MainWindow window;
    QString told;
    bool stayed = false;
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* broker = dialog->findChild<QLineEdit*>(QStringLiteral("feedMqttUrl"));
        auto* problem = dialog->findChild<QLabel*>(QStringLiteral("feedMqttUrlProblem"));
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        broker->setText(QStringLiteral("broker.example"));
        ok->click();
        stayed = dialog->isVisible();
        told = problem->isVisibleTo(dialog) ? problem->text() : QString();
        broker->setText(QStringLiteral("mqtt://broker.example"));
        EXPECT_FALSE(problem->isVisibleTo(dialog));  // gone as the field changes
        ok->click();
    });
    DashboardFeedSettings last;
    last.enabled = true;
    const auto chosen = dashboardFeedDialog(&window)(last);
    EXPECT_TRUE(stayed);
    EXPECT_NE(told.indexOf(QStringLiteral("mqtt://")), -1) << told.toStdString();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->mqttUrl, QStringLiteral("mqtt://broker.example"));
}

QString skipServers() {
#if defined(__SANITIZE_THREAD__)
    return QStringLiteral("a server forked by this process hides its locks from ThreadSanitizer");
#endif
    if (const QString why = testing::InfluxServer::missing(); !why.isEmpty()) return why;
    return testing::mosquittoProgram().isEmpty() ? QStringLiteral("mosquitto is not installed")
                                                 : QString();
}

// "Test connections" with the settings as they stand in the dialog: the
// button waits while the test runs, then each answer shows beside it.
TEST(FeedDialog, TestTellsTheServersAndTheBrokersAnswer) {
    if (const QString why = skipServers(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    qunsetenv("INFLUX_TOKEN");
    qunsetenv("MQTT_PASSWORD");
    testing::InfluxServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    server.query({}, QStringLiteral("CREATE DATABASE tlm"));
    // The user's password from its file, as the feed reads it.
    testing::MqttBroker broker(QStringLiteral("station"), QStringLiteral("s3cret"));
    ASSERT_TRUE(broker.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString passwordFile = dir.filePath(QStringLiteral("password"));
    {
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("s3cret\n");
    }
    const QString closed = QString::number(testing::freeLoopbackPort());

    struct Case {
        const char* what;
        QString url;
        QString mqttUrl;
        QString influxEnd;
        QString mqttAnswer;
    };
    const Case cases[] = {
        {"both there", server.url(), QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()),
         QStringLiteral(": database \"tlm\" found"),
         QStringLiteral("\u2714 MQTT: broker accepted the connection")},
        {"nobody listening", QStringLiteral("http://127.0.0.1:") + closed,
         QStringLiteral("mqtt://127.0.0.1:") + closed,
         QStringLiteral("\u2718 InfluxDB: connection refused"),
         QStringLiteral("\u2718 MQTT: connection refused")},
    };
    for (const Case& c : cases) {
        MainWindow window;
        QString influxTold, mqttTold;
        bool waited = false;
        QTimer::singleShot(0, &window, [&] {
            auto* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* test = dialog->findChild<QPushButton*>(QStringLiteral("feedTest"));
            ASSERT_NE(test, nullptr);
            test->click();
            waited = !test->isEnabled();
            EXPECT_TRUE(QTest::qWaitFor([&] { return test->isEnabled(); }, 120000));
            influxTold = dialog->findChild<QLabel*>(QStringLiteral("feedTestInflux"))->text();
            mqttTold = dialog->findChild<QLabel*>(QStringLiteral("feedTestMqtt"))->text();
            static_cast<QDialog*>(dialog)->reject();
        });
        DashboardFeedSettings last;
        last.url = c.url;
        last.database = QStringLiteral("tlm");
        last.mqttUrl = c.mqttUrl;
        last.mqttUser = QStringLiteral("station");
        last.mqttPasswordFile = passwordFile;
        dashboardFeedDialog(&window)(last);
        EXPECT_TRUE(waited) << c.what;
        EXPECT_TRUE(influxTold.endsWith(c.influxEnd)) << c.what << ": " << influxTold.toStdString();
        EXPECT_EQ(mqttTold, c.mqttAnswer) << c.what;
        EXPECT_FALSE((influxTold + mqttTold).contains(QStringLiteral("s3cret"))) << c.what;
    }
}

// A dialog closed while its test still waits for the answers: the answers
// that come later reach nothing that went with it.
TEST(FeedDialog, ADialogClosedDuringATestGoesQuietly) {
    if (const QString why = skipServers(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    testing::InfluxServer server;
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    testing::MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MainWindow window;
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>(QStringLiteral("feedTest"))->click();
        dialog->reject();
    });
    DashboardFeedSettings last;
    last.url = server.url();
    last.database = QStringLiteral("tlm");
    last.mqttUrl = QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port());
    EXPECT_FALSE(dashboardFeedDialog(&window)(last));
    // The broker's connection ends on its own thread meanwhile and its answer is dropped.
    QTest::qWait(1000);
}

}  // namespace
}  // namespace tarvik
