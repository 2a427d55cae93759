// The queue of points on disk, without a server.
#include "point_queue.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>

#include "mqtt_spool.h"

namespace tarvik {
namespace {

QByteArray points(int first, int count) {
    QByteArray text;
    for (int i = first; i < first + count; ++i)
        text += "m v=" + QByteArray::number(i) + ' ' + QByteArray::number(i) + '\n';
    return text;
}

// Entries hold a request's points at most; a batch joins the oldest entries
// of one address, keeps their order, and a second program's queue on the
// same folder adds beside them without replacing any.
TEST(PointQueue, BatchesKeepOrderAddressAndSize) {
    QTemporaryDir dir;
    PointQueue queue(dir.path());
    PointQueue other(dir.path());  // another program on the same folder
    // Entries of two programs queued in the same millisecond may sort either
    // way; here each comes in a millisecond of its own.
    const auto nextMillisecond = [] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        while (QDateTime::currentMSecsSinceEpoch() == now) QThread::usleep(100);
    };
    ASSERT_TRUE(queue.enqueue(QStringLiteral("http://a/write?db=x"), points(0, 12000)));
    EXPECT_EQ(queue.size(), 3);  // 5000, 5000, 2000
    nextMillisecond();
    ASSERT_TRUE(other.enqueue(QStringLiteral("http://a/write?db=x"), points(12000, 1000)));
    nextMillisecond();
    ASSERT_TRUE(queue.enqueue(QStringLiteral("http://a/write?db=y"), points(13000, 10)));
    nextMillisecond();
    ASSERT_TRUE(other.enqueue(QStringLiteral("http://a/write?db=x"),
                              "m v=1 1"));  // no line end: one is added
    EXPECT_EQ(queue.size(), 6);

    const struct {
        qsizetype points;
        int first;
        const char* url;
    } expected[] = {
        {5000, 0, "http://a/write?db=x"},     {5000, 5000, "http://a/write?db=x"},
        {3000, 10000, "http://a/write?db=x"},  // two entries of two programs
        {10, 13000, "http://a/write?db=y"},   {1, 1, "http://a/write?db=x"},
    };
    for (const auto& e : expected) {
        const auto batch = queue.nextBatch();
        ASSERT_TRUE(batch);
        EXPECT_EQ(batch->points, e.points);
        EXPECT_EQ(batch->url, QString::fromLatin1(e.url));
        EXPECT_TRUE(batch->body.startsWith("m v=" + QByteArray::number(e.first) + ' '))
            << batch->body.left(20).data();
        EXPECT_TRUE(batch->body.endsWith('\n'));
        EXPECT_EQ(pointCount(batch->body), e.points);
        ASSERT_TRUE(queue.remove(*batch));
    }
    EXPECT_FALSE(queue.nextBatch());
    EXPECT_EQ(queue.size(), 0);
}

// A refused batch lies aside with the answer; moved back, it is sent again.
// A temporary entry a killed program left is no entry.
TEST(PointQueue, RefusedEntriesGoAsideAndCanComeBack) {
    QTemporaryDir dir;
    PointQueue queue(dir.path());
    QFile half(dir.filePath(QStringLiteral(".new-1-1.tmp")));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write("http://a/write?db=x\nm v=");
    half.close();
    ASSERT_TRUE(queue.enqueue(QStringLiteral("http://a/write?db=x"), points(0, 3)));
    const auto batch = queue.nextBatch();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->points, 3);
    ASSERT_TRUE(queue.reject(*batch, QStringLiteral("HTTP 400: unable to parse")));
    EXPECT_FALSE(queue.nextBatch());
    const QString name = batch->files.at(0);
    QFile answer(queue.rejectedFolder() + QLatin1Char('/') + name + QStringLiteral(".answer"));
    ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
    EXPECT_EQ(answer.readAll(), "HTTP 400: unable to parse\n");
    ASSERT_TRUE(
        QFile::rename(queue.rejectedFolder() + QLatin1Char('/') + name, dir.filePath(name)));
    const auto again = queue.nextBatch();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, batch->body);
}

// Queue entries and spooled messages are readable by their user alone,
// whatever the umask: an address may name a user, a message a station's data.
TEST(QueueFiles, AreTheUsersAlone) {
    QTemporaryDir dir;
    PointQueue queue(dir.filePath(QStringLiteral("queue")));
    ASSERT_TRUE(queue.enqueue(QStringLiteral("http://a/write?db=x"), points(0, 3)));
    MqttSpool spool(dir.filePath(QStringLiteral("spool")).toStdString());
    ASSERT_TRUE(spool.add({"tarvik2/GS1/beacon", "{}"}).has_value());
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path().toStdString())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.front() == '.') continue;  // the locks
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << entry.path();
        ++seen;
    }
    EXPECT_EQ(seen, 2u);
}

}  // namespace
}  // namespace tarvik
