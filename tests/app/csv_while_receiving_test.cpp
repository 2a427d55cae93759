// "Write CSV File" while frames arrive: the file is written on another thread
// while the window's event loop delivers live frames. The file holds the
// records as they stood when the command was given, and the frames that came
// meanwhile reach the window afterwards. Run under ThreadSanitizer
// (scripts/tsan.sh), a worker reading the records that live frames append to
// is reported.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "csv_exporter.h"
#include "export_binding.h"
#include "frame_builder.h"
#include "main_window.h"
#include "receive_binding.h"

namespace tarvik {
namespace {

QByteArray bytes(const testing::Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())};
}

// `count` beacons with charges that tell them apart, a timestamp now and then.
QByteArray beacons(int first, int count) {
    QByteArray out;
    for (int i = first; i < first + count; ++i) {
        if (i % 1000 == 0) {
            out += bytes(testing::kissTimestamp(
                "2017-03-04 10:" + std::to_string(10 + i / 1000 % 50) + ":00 UTC;GS1"));
        }
        out += bytes(testing::kissEncode(testing::beaconWithCharge(i % 997 * 0.01)));
    }
    return out;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

TEST(CsvWhileReceiving, TheFileHoldsTheRecordsAsTheyStoodWhenTheCommandWasGiven) {
    constexpr int kStored = 40000;
    constexpr int kDuringExport = 3000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MainWindow window;
    const QString written = dir.filePath(QStringLiteral("live.csv"));
    bindExports(window, {.programDirectory = dir.path()},
                [&](const QString&, const QString&, const QString&) { return written; });
    QTcpServer tnc;
    ASSERT_TRUE(tnc.listen(QHostAddress::LocalHost));
    auto settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("tarvik2.ini")),
                                                QSettings::IniFormat);
    settings->setValue(QStringLiteral("receive/recordingFolder"),
                       dir.filePath(QStringLiteral("rec")));
    auto* binding = new ReceiveBinding(window, std::move(settings), ReceivePrompts{},
                                       dir.filePath(QStringLiteral("queue")));
    KissSourceSettings source;
    source.port = tnc.serverPort();
    binding->connectTo(source, QStringLiteral("GS1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tnc.hasPendingConnections(); }, 30000));
    QTcpSocket* client = tnc.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return binding->source()->state() == KissSource::State::Connected; }, 30000));

    client->write(beacons(0, kStored));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.store().count(RecordGroup::Beacon) == std::size_t{kStored}; }, 120000));

    // The records as they stand when the command is given.
    const QString expected = dir.filePath(QStringLiteral("expected.csv"));
    ASSERT_TRUE(CsvExporter::writeTo(window.store(), expected).written);
    // Frames on their way: they arrive while the file is written.
    client->write(beacons(kStored, kDuringExport));
    client->flush();
    int arrivedDuringExport = 0;
    QObject::connect(binding->source(), &KissSource::received, &window, [&] {
        if (window.isExportRunning()) ++arrivedDuringExport;
    });
    window.writeCsvAsAction->trigger();
    EXPECT_EQ(window.statusText(), writtenText(written));
    // Without frames during the export the test would show nothing.
    EXPECT_GT(arrivedDuringExport, 0);
    EXPECT_EQ(contents(written), contents(expected));

    // The frames that waited reach the window once the file is written.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return window.store().count(RecordGroup::Beacon) ==
                   std::size_t{kStored + kDuringExport};
        },
        120000));
    binding->disconnectSource();
}

}  // namespace
}  // namespace tarvik
