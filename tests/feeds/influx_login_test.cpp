// The feed against Debian's influxd 1.x with authentication on: the station's
// user and password let its points in; a wrong password is refused by the
// server, told without the password, and the points wait in the queue.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "influx_sender.h"
#include "influx_server.h"

namespace tarvik {
namespace {

using testing::InfluxServer;

constexpr int kLongWaitMs = 300000;  // only a broken feed waits this long

TEST(InfluxLogin, PointsWaitOnAWrongPasswordAndArriveWithTheRightOne) {
    if (const QString why = InfluxServer::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir queueDir;
    ASSERT_TRUE(queueDir.isValid());
    InfluxServer server(true);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    server.query({}, QStringLiteral("CREATE USER admin WITH PASSWORD 'adm1n' WITH ALL PRIVILEGES"));
    server.setCredentials(QStringLiteral("admin"), QStringLiteral("adm1n"));
    server.query({}, QStringLiteral("CREATE DATABASE feeds"));
    // A station's user that may only write, with a colon in its password:
    // only the first colon parts the user from the password.
    server.query({}, QStringLiteral("CREATE USER station WITH PASSWORD 's3cret:pw'"));
    server.query({}, QStringLiteral("GRANT WRITE ON feeds TO station"));

    PointQueue queue(queueDir.path());
    InfluxSender sender(queue);
    QSignalSpy heldBack(&sender, &InfluxSender::pointsHeldBack);
    const QString url = influxWriteUrl({server.url(), QStringLiteral("feeds"), {}, {}});
    ASSERT_TRUE(queue.enqueue(url, "tarvik2_mem,source=file value=7 1488622500000000000\n"));

    sender.setToken("station:wrong-s3cret");
    sender.kick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sender.lastError().contains(QStringLiteral("HTTP 401")); }, kLongWaitMs))
        << sender.stateText().toStdString();
    ASSERT_EQ(heldBack.size(), 1);
    const QString told = heldBack.at(0).at(0).toString();
    EXPECT_TRUE(told.contains(QStringLiteral("HTTP 401"))) << told.toStdString();
    for (const QString& text : {told, sender.stateText()})
        EXPECT_FALSE(text.contains(QStringLiteral("s3cret"))) << text.toStdString();
    EXPECT_EQ(queue.size(), 1);
    EXPECT_EQ(sender.sentPoints(), 0);
    EXPECT_EQ(sender.refusedPoints(), 0);
    EXPECT_TRUE(QDir(queue.rejectedFolder()).entryList(QDir::Files).isEmpty());

    sender.setToken("station:s3cret:pw");
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.size() == 0 && sender.lastError().isEmpty(); },
                                kLongWaitMs))
        << sender.stateText().toStdString();
    EXPECT_EQ(sender.sentPoints(), 1);
    const nlohmann::json rows =
        server.rows(QStringLiteral("feeds"), QStringLiteral("SELECT value FROM tarvik2_mem"));
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows.at(0).at(1).get<double>(), 7.0) << rows.dump();
}

}  // namespace
}  // namespace tarvik
