// Frame submission against a loopback HTTP server written for the test.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "sids_frame.h"
#include "sids_queue.h"
#include "sids_uploader.h"
#include "telemetry_server.h"

namespace tarvik {
namespace {

using testing::TelemetryServer;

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
    EXPECT_EQ(
        sidsForm(station("http://x"), *time, frame),
        "noradID=99999&source=DL0ABC%2FP&timestamp=2017-03-04T10%3A15%3A00.000Z&frame=A2B0600FC0"
        "&locator=longLat&longitude=4.3631W&latitude=52.0116N&version=1.7");
    const struct {
        std::string_view text;
        bool ok;
    } stamps[] = {{"2017-03-04 10:15:00 UTC", true},
                  {"", false},
                  {" UTC", false},
                  {"2017-03-04 10:15:00", false},
                  {"2017-03-04 10:15:00 UTC;GS", false}};
    for (const auto& s : stamps) EXPECT_EQ(sidsTimestamp(s.text).has_value(), s.ok) << s.text;
    EXPECT_EQ(sidsLatitude(-33.5), "33.5S");
    EXPECT_EQ(sidsLongitude(0), "0.0E");
    EXPECT_FALSE(SidsStation{}.ready());
    SidsStation noNorad = station("http://x");
    noNorad.noradId.reset();
    EXPECT_FALSE(noNorad.ready());
}

using Added = SidsQueue::Added;

QStringList namesIn(const QString& folder, const char* pattern = "*.sids") {
    return QDir(folder).entryList({QLatin1String(pattern)}, QDir::Files, QDir::Name);
}

TEST(SidsUploader, FailuresAreRetriedUntilTheServerTakesEachFrameOnce) {
    // A server error, an unavailable server, a dropped connection, "too
    // slow" and "too many": each frame is tried again later, none is lost.
    const struct {
        int status;
        const char* error;  // nullptr: in the network's own words
    } cases[] = {
        {500, "HTTP 500"}, {503, "HTTP 503"}, {-1, nullptr}, {408, "HTTP 408"}, {429, "HTTP 429"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        QTemporaryDir dir;
        TelemetryServer server;
        server.script = {{c.status}};
        SidsQueue queue(dir.path());
        ASSERT_EQ(queue.enqueue(server.url(), "frame=01"), Added::Queued);
        ASSERT_EQ(queue.enqueue(server.url(), "frame=02"), Added::Queued);
        SidsUploader uploader(queue);
        QStringList errors;
        QObject::connect(&uploader, &SidsUploader::stateChanged, [&] {
            if (!uploader.lastError().isEmpty()) errors << uploader.lastError();
        });
        uploader.kick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue.size() == 0; }, 20000))
            << uploader.stateText().toStdString();
        EXPECT_EQ(uploader.sent(), 2);
        EXPECT_EQ(uploader.refused(), 0);
        EXPECT_EQ(server.bodies(), (std::vector<QByteArray>{"frame=01", "frame=01", "frame=02"}));
        EXPECT_TRUE(server.requests[0].head.contains("application/x-www-form-urlencoded"));
        EXPECT_EQ(server.requests[0].method, "POST");
        EXPECT_EQ(server.requests[0].path, "/api/telemetry");
        // A dropped connection Qt may try again itself, unseen.
        if (c.error) {
            EXPECT_EQ(errors, QStringList{QLatin1String(c.error)});
        }
        EXPECT_TRUE(uploader.lastError().isEmpty());
        EXPECT_FALSE(QDir(queue.rejectedFolder()).exists());
    }
}

// HTTP cannot deliver exactly once: a frame whose answer did not come in time
// is sent again, and may so reach the server twice.
TEST(SidsUploader, ASlowServerIsNoAnswerWithinTheTimeoutAndTheFrameGoesAgain) {
    QTemporaryDir dir;
    TelemetryServer server;
    server.script = {{200, 3600000}};  // answers long after the client gave up
    SidsQueue queue(dir.path());
    ASSERT_EQ(queue.enqueue(server.url(), "frame=01"), Added::Queued);
    SidsUploader uploader(queue);
    EXPECT_EQ(uploader.timeoutMs(), 60000);
    uploader.setTimeoutMs(1000);
    uploader.kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !uploader.lastError().isEmpty(); }, 30000));
    EXPECT_EQ(uploader.lastError(), "no answer within 1 s");
    EXPECT_EQ(queue.size(), 1);
    uploader.setTimeoutMs(
        SidsUploader::kDefaultTimeoutMs);  // the next attempt is answered, however slow the machine
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.size() == 0; }, 30000))
        << uploader.stateText().toStdString();
    EXPECT_EQ(server.bodies(), (std::vector<QByteArray>{"frame=01", "frame=01"}));
}

// A 4xx answer other than 408 and 429 means the server will never take the
// frame: it goes aside with the answer, once, and the queue goes on.
TEST(SidsUploader, RefusedFramesGoAsideWithTheAnswerAndTheRestIsSent) {
    for (const int status : {400, 403, 404, 410, 422}) {
        SCOPED_TRACE(status);
        QTemporaryDir dir;
        TelemetryServer server;
        server.script = {{status, 0, "unknown noradID 99999\nsee the documentation"},
                         {status, 0, "unknown noradID 99999\r\n"}};
        SidsQueue queue(dir.path());
        for (const char* body : {"frame=01", "frame=02", "frame=03"})
            ASSERT_EQ(queue.enqueue(server.url(), body), Added::Queued);
        SidsUploader uploader(queue);
        QStringList said;
        QObject::connect(&uploader, &SidsUploader::frameRefused,
                         [&](const QString& text) { said << text; });
        uploader.kick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue.size() == 0; }, 20000))
            << uploader.stateText().toStdString();
        EXPECT_EQ(server.bodies(), (std::vector<QByteArray>{"frame=01", "frame=02", "frame=03"}));
        EXPECT_EQ(uploader.sent(), 1);
        EXPECT_EQ(uploader.refused(), 2);
        const QString answer = QStringLiteral("HTTP %1: unknown noradID 99999").arg(status);
        ASSERT_EQ(said.size(), 1);
        EXPECT_EQ(said[0], QStringLiteral("the server refused a frame (%1); it was moved to %2")
                               .arg(answer, queue.rejectedFolder()));
        EXPECT_TRUE(uploader.stateText().contains(QStringLiteral("refused 2")))
            << uploader.stateText().toStdString();
        // Each refused entry lies aside as it was queued, its answer beside it.
        const QStringList aside = namesIn(queue.rejectedFolder());
        ASSERT_EQ(aside.size(), 2);
        for (const QString& name : aside) {
            QFile entry(queue.rejectedFolder() + QLatin1Char('/') + name);
            QFile note(entry.fileName() + QStringLiteral(".answer"));
            ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
            ASSERT_TRUE(note.open(QIODevice::ReadOnly));
            EXPECT_TRUE(entry.readAll().startsWith(server.url().toUtf8() + "\nframe=0"));
            EXPECT_EQ(note.readAll(), answer.toUtf8() + '\n');
        }
    }
}

// A POST is never turned into a GET: 307 and 308 are followed with the same
// POST, any other redirect is a failure that names the address to use.
TEST(SidsUploader, RedirectsKeepThePostOrFailNamingTheNewAddress) {
    const struct {
        int status;
        bool followed;
    } cases[] = {{301, false}, {302, false}, {303, false}, {307, true}, {308, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        QTemporaryDir dir;
        TelemetryServer server;
        const QString moved = server.url("/api/telemetry/");
        // A failed attempt is tried again later, and redirected alike.
        for (int n = 0; n < (c.followed ? 1 : 10); ++n)
            server.script.push_back({c.status, 0, {}, "/api/telemetry/"});
        SidsQueue queue(dir.path());
        ASSERT_EQ(queue.enqueue(server.url(), "frame=01"), Added::Queued);
        SidsUploader uploader(queue);
        uploader.kick();
        if (c.followed) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return queue.size() == 0; }, 10000))
                << uploader.stateText().toStdString();
            ASSERT_EQ(server.requests.size(), 2u);
            EXPECT_EQ(server.requests[1].method, "POST");
            EXPECT_EQ(server.requests[1].path, "/api/telemetry/");
            EXPECT_EQ(server.requests[1].body, "frame=01");
            EXPECT_EQ(uploader.sent(), 1);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !uploader.lastError().isEmpty(); }, 10000));
            EXPECT_EQ(
                uploader.lastError(),
                QStringLiteral("HTTP %1: the server moved this address to %2; submit to that URL")
                    .arg(c.status)
                    .arg(moved));
            EXPECT_GE(server.requests.size(), 1u);
            EXPECT_EQ(uploader.sent(), 0);
            EXPECT_EQ(queue.size(), 1);
        }
        for (const auto& r : server.requests) EXPECT_EQ(r.method, "POST");
    }
}

TEST(SidsUploader, ARestartResumesTheQueueWithNothingLostOrSentTwice) {
    QTemporaryDir dir;
    const quint16 port = testing::closedPort();
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    {
        // The server is down: the frames wait on disk when the program ends.
        SidsQueue queue(dir.path());
        for (const char* body : {"frame=01", "frame=02", "frame=03"})
            ASSERT_EQ(queue.enqueue(url, body), Added::Queued);
        SidsUploader uploader(queue);
        uploader.kick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !uploader.lastError().isEmpty(); }, 5000));
        EXPECT_EQ(uploader.sent(), 0);
        EXPECT_EQ(uploader.pauseMs(), 2 * SidsUploader::kFirstPauseMs);
    }
    TelemetryServer server(port);
    SidsQueue queue(dir.path());
    ASSERT_EQ(queue.enqueue(url, "frame=04"),
              Added::Queued);  // a new frame of the restarted program
    SidsUploader uploader(queue);
    uploader.kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.size() == 0; }, 5000));
    EXPECT_EQ(server.bodies(),
              (std::vector<QByteArray>{"frame=01", "frame=02", "frame=03", "frame=04"}));
}

TEST(SidsUploader, OneSenderPerQueue) {
    QTemporaryDir dir;
    TelemetryServer server;
    SidsQueue queue(dir.path());
    SidsUploader first(queue);
    SidsQueue sameFolder(dir.path());
    SidsUploader second(sameFolder);
    first.kick();  // takes the queue
    ASSERT_EQ(queue.enqueue(server.url(), "frame=01"), Added::Queued);
    second.kick();
    EXPECT_TRUE(second.lastError().contains(QStringLiteral("another program")));
    first.kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.sent() == 1; }, 5000));
    EXPECT_EQ(server.bodies().size(), 1u);
}

// Two programs adding to one queue at once: every entry stays.
TEST(SidsQueue, EntriesOfTwoProgramsNeverReplaceEachOther) {
    QTemporaryDir dir;
    SidsQueue window(dir.path());
    SidsQueue tool(dir.path());
    for (int n = 0; n < 50; ++n) {
        ASSERT_EQ(window.enqueue(QStringLiteral("http://x/"), "frame=A" + QByteArray::number(n)),
                  Added::Queued);
        ASSERT_EQ(tool.enqueue(QStringLiteral("http://x/"), "frame=B" + QByteArray::number(n)),
                  Added::Queued);
    }
    EXPECT_EQ(window.size(), 100);
    EXPECT_TRUE(namesIn(dir.path(), ".new-*").isEmpty());
    // Oldest first: each program's frames in the order they came.
    std::vector<QByteArray> order;
    while (const auto entry = window.oldest()) {
        order.push_back(entry->body);
        ASSERT_TRUE(window.remove(*entry));
    }
    ASSERT_EQ(order.size(), 100u);
    int a = 0, b = 0;
    for (const QByteArray& body : order) {
        const bool first = body.startsWith("frame=A");
        EXPECT_EQ(body, (first ? "frame=A" : "frame=B") + QByteArray::number(first ? a++ : b++));
    }
}

// A frame is known by its bytes and reception time: waiting or delivered in
// the last 30 days, it is not queued again, by this program or another.
TEST(SidsQueue, AFrameWaitingOrDeliveredIsNotQueuedAgain) {
    QTemporaryDir dir;
    TelemetryServer server;
    const QByteArray frame =
        sidsForm(station(server.url()), QStringLiteral("2017-03-04T10:15:00.000Z"),
                 std::vector<std::uint8_t>{0xA2, 0xB0});
    const QByteArray later =
        sidsForm(station(server.url()), QStringLiteral("2017-03-04T10:15:07.000Z"),
                 std::vector<std::uint8_t>{0xA2, 0xB0});
    SidsQueue queue(dir.path());
    SidsQueue other(dir.path());
    EXPECT_EQ(queue.enqueue(server.url(), frame), Added::Queued);
    EXPECT_EQ(queue.enqueue(server.url(), frame), Added::Known);
    EXPECT_EQ(other.enqueue(server.url(), frame), Added::Known);
    EXPECT_EQ(other.enqueue(server.url(), later),
              Added::Queued);  // the same bytes received again later
    EXPECT_EQ(queue.size(), 2);
    // Waiting with another server or NORAD number: the new settings replace the old.
    SidsStation corrected = station(server.url());
    corrected.noradId = 42017;
    const QByteArray fixed = sidsForm(corrected, QStringLiteral("2017-03-04T10:15:00.000Z"),
                                      std::vector<std::uint8_t>{0xA2, 0xB0});
    EXPECT_EQ(other.enqueue(server.url(), fixed), Added::Queued);
    EXPECT_EQ(queue.size(), 2);

    SidsUploader uploader(queue);
    uploader.kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.size() == 0; }, 10000))
        << uploader.stateText().toStdString();
    EXPECT_EQ(server.bodies(), (std::vector<QByteArray>{later, fixed}));
    for (SidsQueue* q : {&queue, &other}) {
        EXPECT_EQ(q->enqueue(server.url(), frame), Added::Known);
        EXPECT_EQ(q->enqueue(server.url(), later), Added::Known);
    }
    EXPECT_EQ(SidsQueue(dir.path()).enqueue(server.url(), fixed), Added::Known);
    EXPECT_EQ(queue.size(), 0);
}

// The ledger forgets after 30 days, survives a torn line, and an entry that
// an earlier run delivered but could not remove is not sent again.
TEST(SidsQueue, TheLedgerKeepsThirtyDays) {
    QTemporaryDir dir;
    TelemetryServer server;
    const QString ledger = dir.filePath(QStringLiteral("delivered.log"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 day = 86400;
    {
        QFile f(ledger);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SidsQueue::frameKey("frame=01") + ' ' + QByteArray::number(now - 31 * day) + '\n');
        f.write(SidsQueue::frameKey("frame=02") + ' ' + QByteArray::number(now - 29 * day) + '\n');
        f.write(SidsQueue::frameKey("frame=03").left(7));  // killed while writing
    }
    SidsQueue queue(dir.path());
    EXPECT_EQ(queue.enqueue(server.url(), "frame=01"), Added::Queued);
    EXPECT_EQ(queue.enqueue(server.url(), "frame=02"), Added::Known);
    EXPECT_EQ(queue.enqueue(server.url(), "frame=03"), Added::Queued);
    // Delivered by a run that ended before it removed the entry: an entry of
    // an earlier version's name, found in the ledger.
    {
        QFile f(dir.filePath(QStringLiteral("00000000000000000007.sids")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(server.url().toUtf8() + "\nframe=04");
        QFile l(ledger);
        ASSERT_TRUE(l.open(QIODevice::Append));
        l.write('\n' + SidsQueue::frameKey("frame=04") + ' ' + QByteArray::number(now) + '\n');
    }
    EXPECT_EQ(queue.enqueue(server.url(), "frame=04"), Added::Known);
    EXPECT_EQ(queue.size(), 3);
    SidsUploader uploader(queue);
    uploader.kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.size() == 0; }, 10000))
        << uploader.stateText().toStdString();
    EXPECT_EQ(server.bodies(), (std::vector<QByteArray>{"frame=01", "frame=03"}));
    // The sender dropped what is older than 30 days; the torn line is alone on its line.
    QFile f(ledger);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_FALSE(content.contains(SidsQueue::frameKey("frame=01") + ' ' +
                                  QByteArray::number(now - 31 * day)));
    for (const char* body : {"frame=01", "frame=02", "frame=03", "frame=04"}) {
        EXPECT_EQ(SidsQueue(dir.path()).enqueue(server.url(), body), Added::Known) << body;
    }
}

}  // namespace
}  // namespace tarvik
