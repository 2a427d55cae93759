// Frame submission through real tarvik2-decode processes: two programs on
// one queue, reruns of the same command, refusals and redirects of a
// loopback telemetry server.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <fstream>
#include <set>

#include "frame_builder.h"
#include "telemetry_server.h"

namespace tarvik {
namespace {

using testing::Bytes;
using testing::TelemetryServer;

QByteArray bytes(const Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())};
}

Bytes beacon(int counter) {
    ChannelValues v{};
    v[2] = counter;
    return testing::packetFrame(RecordGroup::Beacon, v);
}

// The station's options for a server URL.
QStringList submitting(const QString& url, const char* norad = "99999") {
    return {QStringLiteral("--submit"),    url,
            QStringLiteral("--norad"),     QLatin1String(norad),
            QStringLiteral("--callsign"),  QStringLiteral("DL0ABC"),
            QStringLiteral("--latitude"),  QStringLiteral("52.5"),
            QStringLiteral("--longitude"), QStringLiteral("4.25")};
}

class SubmissionProcesses : public ::testing::Test {
  protected:
    QString dataHome() const { return dir_.filePath(QStringLiteral("data")); }
    QString queueFolder() const { return dataHome() + QStringLiteral("/tarvik2/submission-queue"); }
    QStringList waiting() const {
        return QDir(queueFolder()).entryList({QStringLiteral("*.sids")}, QDir::Files);
    }
    QStringList rejected() const {
        return QDir(queueFolder() + QStringLiteral("/rejected"))
            .entryList({QStringLiteral("*.sids")}, QDir::Files);
    }

    void start(QProcess& process, const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TARVIK_DECODE_TOOL), args);
    }

    struct Finished {
        int status = -1;
        QString err;
    };
    // Runs the tool to its end while this process's event loop serves the test's servers.
    Finished run(const QStringList& args) const {
        QProcess process;
        start(process, args);
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 240000)) {
            process.kill();
            process.waitForFinished();
        }
        process.readAllStandardOutput();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    // A capture of `count` beacons received at one time.
    QString capture(const char* name, int count, int first = 0) const {
        Bytes content = testing::kissTimestamp("2017-03-04 10:15:00 UTC");
        for (int n = 0; n < count; ++n)
            testing::append(content, testing::kissEncode(beacon(first + n)));
        const QString path = dir_.filePath(QLatin1String(name));
        std::ofstream(path.toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        return path;
    }

    QTemporaryDir dir_;
};

// Two programs receiving at once into one queue: neither replaces an entry of the other.
TEST_F(SubmissionProcesses, TwoProgramsReceivingIntoOneQueueKeepEveryFrame) {
    constexpr int kFrames = 60;
    const quint16 down = testing::closedPort();
    const QString url = QStringLiteral("http://127.0.0.1:%1/telemetry").arg(down);
    struct Receiver {
        QTcpServer tnc;
        QTcpSocket* link = nullptr;
        QProcess tool;
    };
    std::array<Receiver, 2> receivers;
    for (Receiver& r : receivers) {
        ASSERT_TRUE(r.tnc.listen(QHostAddress::LocalHost));
        start(r.tool, QStringList{QStringLiteral("--kiss-tcp"),
                                  QStringLiteral("127.0.0.1:%1").arg(r.tnc.serverPort())} +
                          submitting(url));
    }
    for (Receiver& r : receivers) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.tnc.hasPendingConnections(); }, 60000))
            << r.tool.readAllStandardError().toStdString();
        r.link = r.tnc.nextPendingConnection();
    }
    // Frames to both, one after the other, so that both programs write the queue at once.
    for (int n = 0; n < kFrames; ++n) {
        for (std::size_t i = 0; i < receivers.size(); ++i) {
            receivers[i].link->write(
                bytes(testing::kissEncode(beacon(static_cast<int>(1000 * (i + 1)) + n))));
            receivers[i].link->flush();
        }
    }
    // Each program queues a frame before it writes its record.
    std::array<QByteArray, 2> records;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (std::size_t i = 0; i < receivers.size(); ++i)
                records[i] += receivers[i].tool.readAllStandardOutput();
            return records[0].count('\n') == kFrames && records[1].count('\n') == kFrames;
        },
        120000))
        << records[0].count('\n') << " and " << records[1].count('\n') << " records";
    EXPECT_EQ(waiting().size(), 2 * kFrames);
    // One ends as on Ctrl+C, the other is killed: the queue and its lock outlive both.
    receivers[0].tool.kill();
    receivers[1].tool.terminate();
    for (Receiver& r : receivers) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.tool.state() == QProcess::NotRunning; }, 60000));
    }

    // The server is up again: every frame of both programs arrives, once.
    TelemetryServer server(down);
    const Finished sent = run({QStringLiteral("--submit-queued")});
    EXPECT_EQ(sent.status, 0) << sent.err.toStdString();
    std::set<QByteArray> frames;
    for (const QByteArray& body : server.bodies()) {
        const qsizetype at = body.indexOf("&frame=");
        frames.insert(body.mid(at + 7, body.indexOf('&', at + 1) - at - 7));
    }
    EXPECT_EQ(server.bodies().size(), std::size_t{2 * kFrames});
    EXPECT_EQ(frames.size(), std::size_t{2 * kFrames});
    EXPECT_TRUE(waiting().isEmpty());
}

// The command the message suggests, run again: nothing is queued twice, and
// --submit-queued sends what waits without reading a file.
TEST_F(SubmissionProcesses, ARerunQueuesNoFrameTwice) {
    const quint16 port = testing::closedPort();
    const QString url = QStringLiteral("http://127.0.0.1:%1/telemetry").arg(port);
    const QString pass = capture("pass.kss", 12);
    const QStringList args = submitting(url) + QStringList{QStringLiteral("--submit-timeout"),
                                                           QStringLiteral("1"), pass};

    const Finished first = run(args);
    EXPECT_EQ(first.status, 1);
    EXPECT_TRUE(first.err.contains(
        QStringLiteral("submitted 0 frames, 12 left in the queue for the next run")))
        << first.err.toStdString();
    const Finished again = run(args);
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(
        QStringLiteral("12 frames already queued or submitted, not queued again")))
        << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("12 left in the queue")))
        << again.err.toStdString();
    EXPECT_EQ(waiting().size(), 12);

    TelemetryServer server(port);
    const Finished queued = run({QStringLiteral("--submit-queued")});
    EXPECT_EQ(queued.status, 0) << queued.err.toStdString();
    EXPECT_TRUE(queued.err.endsWith(QStringLiteral("submitted 12 frames\n")))
        << queued.err.toStdString();
    EXPECT_EQ(server.requests.size(), 12u);
    // Sent: the same capture queues nothing within 30 days.
    const Finished later = run(args);
    EXPECT_EQ(later.status, 0) << later.err.toStdString();
    EXPECT_TRUE(later.err.contains(
        QStringLiteral("12 frames already queued or submitted, not queued again")))
        << later.err.toStdString();
    EXPECT_EQ(server.requests.size(), 12u);
    EXPECT_EQ(run({QStringLiteral("--submit-queued")}).status, 0);  // an empty queue

    for (const QStringList& bad :
         {QStringList{QStringLiteral("--submit-queued"), pass},
          QStringList{QStringLiteral("--submit-queued"), QStringLiteral("--kiss-tcp"),
                      QStringLiteral("127.0.0.1:8001")},
          QStringList{QStringLiteral("--submit-timeout"), QStringLiteral("1"), pass}}) {
        EXPECT_EQ(run(bad).status, 2) << bad.join(QLatin1Char(' ')).toStdString();
    }
}

// A frame the server refuses goes aside, said once, and the rest is sent; a
// rerun with the corrected NORAD number sends just the refused ones.
TEST_F(SubmissionProcesses, RefusedFramesGoAsideAndTheRestIsSent) {
    TelemetryServer server;
    server.script = {{400, 0, "unknown satellite 99999\n"}, {400, 0, "unknown satellite 99999\n"}};
    const QString pass = capture("pass.kss", 5);
    const Finished first = run(submitting(server.url()) + QStringList{pass});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.err.count(
                  QStringLiteral("the server refused a frame (HTTP 400: unknown satellite 99999)")),
              1)
        << first.err.toStdString();
    EXPECT_TRUE(first.err.contains(
        QStringLiteral("submitted 3 frames, 2 refused by the server (moved to %1/rejected)")
            .arg(queueFolder())))
        << first.err.toStdString();
    EXPECT_TRUE(waiting().isEmpty());
    EXPECT_EQ(rejected().size(), 2);

    const Finished corrected = run(submitting(server.url(), "42017") + QStringList{pass});
    EXPECT_EQ(corrected.status, 0) << corrected.err.toStdString();
    EXPECT_TRUE(corrected.err.contains(QStringLiteral("3 frames already queued or submitted")))
        << corrected.err.toStdString();
    const auto bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 7u);
    EXPECT_TRUE(bodies[5].startsWith("noradID=42017&"));
    EXPECT_TRUE(bodies[6].startsWith("noradID=42017&"));
    EXPECT_EQ(bodies[0].mid(bodies[0].indexOf("&frame=")),
              bodies[5].mid(bodies[5].indexOf("&frame=")));
}

// A URL the server redirects with 301: nothing counts as sent, and the
// message names the address to use.
TEST_F(SubmissionProcesses, ARedirectIsNotDelivery) {
    TelemetryServer server;
    for (int n = 0; n < 20; ++n) server.script.push_back({301, 0, {}, "/telemetry/"});
    const Finished done = run(submitting(server.url("/telemetry")) +
                              QStringList{QStringLiteral("--submit-timeout"), QStringLiteral("10"),
                                          capture("pass.kss", 3)});
    EXPECT_EQ(done.status, 1);
    EXPECT_TRUE(done.err.contains(
        QStringLiteral("HTTP 301: the server moved this address to %1; submit to that URL")
            .arg(server.url("/telemetry/"))))
        << done.err.toStdString();
    EXPECT_TRUE(done.err.contains(QStringLiteral("submitted 0 frames, 3 left in the queue")))
        << done.err.toStdString();
    for (const auto& r : server.requests) EXPECT_EQ(r.method, "POST");
}

}  // namespace
}  // namespace tarvik
