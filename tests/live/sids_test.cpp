// Frame submission against a loopback HTTP server written for the test.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

#include "sids_frame.h"
#include "sids_queue.h"
#include "sids_uploader.h"

namespace tarvik {
namespace {

// Answers each request as scripted: a status, or -1 to drop the connection,
// with an optional delay before answering.
struct TelemetryServer {
    struct Answer {
        int status;
        int delayMs = 0;
    };
    QTcpServer server;
    std::deque<Answer> script;
    std::vector<QByteArray> bodies;
    std::vector<QByteArray> heads;

    explicit TelemetryServer(quint16 port = 0) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, port));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    for (const QByteArray& line : head.split('\n')) {
                        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
                    }
                    if (buffer->size() < end + 4 + length) return;
                    heads.push_back(head);
                    bodies.push_back(buffer->mid(end + 4, length));
                    buffer->clear();
                    const Answer a = script.empty() ? Answer{200} : script.front();
                    if (!script.empty()) script.pop_front();
                    QTimer::singleShot(a.delayMs, s, [s, a] {
                        if (a.status < 0) {
                            s->abort();
                            return;
                        }
                        s->write(QStringLiteral("HTTP/1.1 %1 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                                     .arg(a.status)
                                     .toLatin1());
                        s->disconnectFromHost();
                    });
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/telemetry").arg(server.serverPort()); }
};

SidsStation station(const QString& url) {
    SidsStation s;
    s.enabled = true;
    s.url = url;
    s.noradId = 99999;
    s.callsign = QStringLiteral("DL0ABC/P");
    s.latitude = 52.0116;
    s.longitude = -4.3631;
    return s;
}

TEST(SidsForm, EveryFieldAsTheConventionWritesIt) {
    const std::uint8_t frame[] = {0xA2, 0xB0, 0x60, 0x0F, 0xC0};
    const auto time = sidsTimestamp("2017-03-04 10:15:00 UTC");
    ASSERT_TRUE(time);
    EXPECT_EQ(sidsForm(station("http://x"), *time, frame),
              "noradID=99999&source=DL0ABC%2FP&timestamp=2017-03-04T10%3A15%3A00.000Z&frame=A2B0600FC0"
              "&locator=longLat&longitude=4.3631W&latitude=52.0116N&version=1.7");
    const struct {
        std::string_view text;
        bool ok;
    } stamps[] = {{"2017-03-04 10:15:00 UTC", true}, {"", false}, {" UTC", false},
                  {"2017-03-04 10:15:00", false},   {"2017-03-04 10:15:00 UTC;GS", false}};
    for (const auto& s : stamps) EXPECT_EQ(sidsTimestamp(s.text).has_value(), s.ok) << s.text;
    EXPECT_EQ(sidsLatitude(-33.5), "33.5S");
    EXPECT_EQ(sidsLongitude(0), "0.0E");
    EXPECT_FALSE(SidsStation{}.ready());
    SidsStation noNorad = station("http://x");
    noNorad.noradId.reset();
    EXPECT_FALSE(noNorad.ready());
}

TEST(SidsUploader, FailuresAreRetriedUntilTheServerTakesEachFrameOnce) {
    QTemporaryDir dir;
    TelemetryServer server;
    // A server error, a dropped connection, a server too slow, then success.
    server.script = {{500}, {-1}, {200, 3000}, {200}};
    SidsQueue queue(dir.path());
    ASSERT_TRUE(queue.enqueue(server.url(), "frame=01"));
    ASSERT_TRUE(queue.enqueue(server.url(), "frame=02"));
    SidsUploader uploader(queue);
    uploader.setTimeoutMs(500);
    uploader.kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.size() == 0; }, 20000)) << uploader.stateText().toStdString();
    EXPECT_EQ(uploader.sent(), 2);
    ASSERT_EQ(server.bodies.size(), 5u);
    EXPECT_EQ(server.bodies[3], "frame=01");
    EXPECT_EQ(server.bodies[4], "frame=02");
    EXPECT_TRUE(server.heads[0].contains("application/x-www-form-urlencoded"));
    EXPECT_TRUE(server.heads[0].startsWith("POST /api/telemetry "));
    EXPECT_TRUE(uploader.lastError().isEmpty());
}

TEST(SidsUploader, ARestartResumesTheQueueWithNothingLostOrSentTwice) {
    QTemporaryDir dir;
    quint16 port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    {
        // The server is down: the frames wait on disk when the program ends.
        SidsQueue queue(dir.path());
        for (const char* body : {"frame=01", "frame=02", "frame=03"}) ASSERT_TRUE(queue.enqueue(url, body));
        SidsUploader uploader(queue);
        uploader.kick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !uploader.lastError().isEmpty(); }, 5000));
        EXPECT_EQ(uploader.sent(), 0);
        EXPECT_EQ(uploader.pauseMs(), 2 * SidsUploader::kFirstPauseMs);
    }
    TelemetryServer server(port);
    SidsQueue queue(dir.path());
    ASSERT_TRUE(queue.enqueue(url, "frame=04"));  // a new frame of the restarted program
    SidsUploader uploader(queue);
    uploader.kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.size() == 0; }, 5000));
    EXPECT_EQ(server.bodies, (std::vector<QByteArray>{"frame=01", "frame=02", "frame=03", "frame=04"}));
}

TEST(SidsUploader, OneSenderPerQueue) {
    QTemporaryDir dir;
    TelemetryServer server;
    SidsQueue queue(dir.path());
    SidsUploader first(queue);
    SidsQueue sameFolder(dir.path());
    SidsUploader second(sameFolder);
    first.kick();  // takes the queue
    ASSERT_TRUE(queue.enqueue(server.url(), "frame=01"));
    second.kick();
    EXPECT_TRUE(second.lastError().contains(QStringLiteral("another program")));
    first.kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.sent() == 1; }, 5000));
    EXPECT_EQ(server.bodies.size(), 1u);
}

}  // namespace
}  // namespace tarvik
