// Points through the on-disk queue into Debian's influxd on loopback, read
// back with InfluxQL.
#include "influx_feed.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <set>

#include "channel_catalogue.h"
#include "frame_builder.h"
#include "influx_sender.h"
#include "influx_server.h"
#include "json_lines.h"
#include "kiss_reader.h"
#include "sample_capture.h"
#include "telemetry_server.h"

namespace tarvik {
namespace {

using testing::InfluxServer;

// 300000 ms is five minutes. Every qWaitFor and tool wait in this file is bounded by it, so a hang
// ends as a failed test instead of a stalled run.
constexpr int kLongWaitMs = 300000;  // only a broken feed waits this long

// Fills `store` by decoding a synthetic KISS capture of `frames` frames built with `seed`. The
// local listener is never read afterwards.
void readPass(RecordStore& store, std::size_t frames, std::uint32_t seed) {
    testing::PassOptions pass;
    pass.frames = frames;
    pass.seed = seed;
    ReadListener quiet;
    readKissBytes(testing::syntheticCapture(pass), store, quiet);
}

// The records each point must hold: by measurement and time.
std::map<std::pair<RecordGroup, std::int64_t>, std::size_t> expectedPoints(
    const RecordStore& store) {
    // Maps each (group, point time) to the 1-based record number that should own that point.
    // Records whose timestamp gives no second are left out, so no point is expected for them. When
    // two records of a group reach the same key, the later record number overwrites the earlier.
    std::map<std::pair<RecordGroup, std::int64_t>, std::size_t> out;
    for (RecordGroup group : kAllGroups) {
        for (std::size_t n = 1; n <= store.count(group); ++n) {
            const auto second = recordSecond(store.timestampAt(group, n));
            if (!second) continue;
            out[{group, pointTime(*second, store.storedFrameAt(group, n).fromPosition18)}] = n;
        }
    }
    return out;
}

// Queues one record of `group` whose channels are `values`, wrapping the packet bytes from
// packetFrame in a FrameBuffer as a KISS frame.
void addRecord(RecordStore& store, RecordGroup group, const ChannelValues& values) {
    const testing::Bytes bytes = testing::packetFrame(group, values);
    FrameBuffer frame;
    frame.setRun(2, bytes.data(), bytes.size());
    store.appendRecord(group, frame, FrameSource::Kiss, 0);
}

// tarvik2-decode with its data (and so its queues) under `data`, its output kept.
struct ToolRun {
    // Stays -1 when the tool fails to start, does not finish within kLongWaitMs, or ends by a
    // crash.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// The tool's XDG_DATA_HOME points at `data`, so its queue lives there. INFLUX_TOKEN is removed so
// a token in the test runner's environment never reaches it.
ToolRun runTool(const QString& data, const QStringList& args) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.remove(QStringLiteral("INFLUX_TOKEN"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(TARVIK_DECODE_TOOL), args);
    ToolRun run;
    // On a failed start or a timeout, out and err stay empty as well.
    if (!tool.waitForStarted(30000) || !tool.waitForFinished(kLongWaitMs)) return run;
    // A crash reports -1 rather than whatever exitCode() would give.
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

// Writes a synthetic capture of `frames` frames as folder/pass.kss and returns that path even when
// the file could not be opened.
QString writeCapture(const QString& folder, std::size_t frames) {
    testing::PassOptions pass;
    pass.frames = frames;
    const testing::Bytes capture = testing::syntheticCapture(pass);
    const QString path = folder + QStringLiteral("/pass.kss");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char*>(capture.data()),
                   static_cast<qint64>(capture.size()));
    return path;
}

// gtest builds a new fixture for each test, so every test gets its own queue folder and its own
// influxd with its own data.
class InfluxFeedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without influxd the whole test is skipped before any folder or server is used.
        if (const QString why = InfluxServer::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(queueDir_.isValid());
        ASSERT_TRUE(server_.start()) << server_.log().toStdString();
        // Every test starts with an empty `feeds` database.
        server_.query({}, QStringLiteral("CREATE DATABASE feeds"));
    }
    QString writeUrl(const QString& database = QStringLiteral("feeds")) const {
        // Empty organisation and bucket select the 1.x /write address, as the InfluxWriteAddress
        // cases show.
        return influxWriteUrl({server_.url(), database, {}, {}});
    }
    bool waitDrained(InfluxSender& sender) {
        // Drained means an empty queue and no last error together. An empty queue whose last
        // attempt failed keeps the wait going.
        return QTest::qWaitFor([&] { return sender.queued() == 0 && sender.lastError().isEmpty(); },
                               kLongWaitMs);
    }
    // Every point of the database equals its record's values as the JSON Lines write them.
    void expectStoreInDatabase(const RecordStore& store) {
        const auto expected = expectedPoints(store);
        std::size_t seen = 0;
        for (RecordGroup group : kAllGroups) {
            std::vector<std::string> columns;
            // `columns` receives the series' column names. Column 0 is the time in nanoseconds,
            // because query() asks for epoch=ns.
            const nlohmann::json rows = server_.rows(
                QStringLiteral("feeds"),
                QStringLiteral("SELECT * FROM %1").arg(measurementName(group).data()), &columns);
            const ChannelRange range = ChannelCatalogue::channelsOf(group);
            for (const auto& row : rows) {
                // Every row's time must be the point time of some record of this group, or the
                // test stops here.
                const auto found = expected.find({group, row.at(0).get<std::int64_t>()});
                ASSERT_NE(found, expected.end()) << row.dump();
                ++seen;
                ChannelValues values;
                store.valuesAt(group, found->second, values);
                // The group's channel range is inclusive at both ends.
                for (int c = range.first; c <= range.last; ++c) {
                    const auto column = std::find(columns.begin(), columns.end(), fieldName(c));
                    ASSERT_NE(column, columns.end()) << fieldName(c);
                    std::string json;
                    // The expected number is the JSON Lines text of the value parsed back. Any
                    // rounding the JSON writer does is therefore what the database must hold.
                    appendJsonNumber(json, values[static_cast<std::size_t>(c)]);
                    EXPECT_EQ(row.at(column - columns.begin()).get<double>(),
                              nlohmann::json::parse(json).get<double>())
                        << fieldName(c) << " of record " << found->second << ": " << json;
                }
            }
        }
        // Together with the lookup above, this count shows no expected point is missing and none
        // is stored twice.
        EXPECT_EQ(seen, expected.size());  // every record once
    }

    // Counts the rows of every group's measurement in `database`, across all stations and sources.
    qsizetype storedPoints(const QString& database = QStringLiteral("feeds")) {
        qsizetype stored = 0;
        for (RecordGroup group : kAllGroups) {
            stored += static_cast<qsizetype>(
                server_
                    .rows(database,
                          QStringLiteral("SELECT * FROM %1").arg(measurementName(group).data()))
                    .size());
        }
        return stored;
    }

    QTemporaryDir queueDir_;
    InfluxServer server_;
};

// 15000 frames with seed 7 must yield at least 10000 points.
TEST_F(InfluxFeedTest, RecordsOfFilesArriveWithTheirJsonValues) {
    RecordStore store;
    readPass(store, 15000, 7);
    PointQueue queue(queueDir_.path());
    InfluxFeed feed(queue, writeUrl(), "GS 1", PointSource::File);
    ASSERT_TRUE(feed.addStore(store));
    EXPECT_GE(feed.points(), 10000u);
    InfluxSender sender(queue);
    sender.kick();
    ASSERT_TRUE(waitDrained(sender)) << sender.stateText().toStdString();
    // Every queued point was sent; none was refused or left behind.
    EXPECT_EQ(sender.sentPoints(), static_cast<qint64>(feed.points()));
    expectStoreInDatabase(store);
    // Where the records came from is a field: a live run and its recording are one series.
    const nlohmann::json tagKeys = server_.query(QStringLiteral("feeds"), QStringLiteral("SHOW TAG KEYS"));
    // The literal "source" must appear nowhere in the tag-key listing, so it is stored only as a
    // field.
    EXPECT_EQ(tagKeys.dump().find("source"), std::string::npos) << tagKeys.dump();
    const nlohmann::json tags =
        server_.query(QStringLiteral("feeds"),
                      QStringLiteral("SHOW TAG VALUES FROM tarvik2_mem WITH KEY = station"));
    // The first station tag value comes back with its blank intact.
    EXPECT_EQ(tags.at("results").at(0).at("series").at(0).at("values").at(0).at(1), "GS 1")
        << tags.dump();

    // Sent again (a queue resent after a kill): every point replaces itself.
    InfluxFeed again(queue, writeUrl(), "GS 1", PointSource::File);
    ASSERT_TRUE(again.addStore(store));
    sender.kick();
    ASSERT_TRUE(waitDrained(sender)) << sender.stateText().toStdString();
    expectStoreInDatabase(store);
}

// Two runs of one station: the record both sent is one point, whichever
// sent it last (its source then); the two different records of the same
// second are two.
TEST_F(InfluxFeedTest, OneRecordIsOnePointWhicheverRunSendsIt) {
    // Builds beacon values with every channel zero except channel 7.
    const auto beacon = [](double voltage) {
        ChannelValues v{};
        v[7] = voltage;
        return v;
    };
    RecordStore first;
    // Both stores carry the same second. 8170 is in both stores, at different positions, while
    // 8171 and 8172 are each in one.
    first.setCurrentTimestamp("2017-03-04 10:15:00 UTC");
    addRecord(first, RecordGroup::Beacon, beacon(8170));
    addRecord(first, RecordGroup::Beacon, beacon(8171));
    RecordStore second;
    second.setCurrentTimestamp("2017-03-04 10:15:00 UTC");
    addRecord(second, RecordGroup::Beacon, beacon(8172));
    addRecord(second, RecordGroup::Beacon, beacon(8170));

    PointQueue queue(queueDir_.path());
    InfluxSender sender(queue);
    InfluxFeed fromFile(queue, writeUrl(), "SAME", PointSource::File);
    ASSERT_TRUE(fromFile.addStore(first));
    InfluxFeed live(queue, writeUrl(), "SAME", PointSource::Live);
    // The live feed takes records one at a time and queues them only on flush(). It queues after
    // the file feed, so its write of 8170 is the later one.
    for (std::size_t n = 1; n <= 2; ++n) live.addRecord(second, RecordGroup::Beacon, n);
    ASSERT_TRUE(live.flush());
    sender.kick();
    ASSERT_TRUE(waitDrained(sender)) << sender.stateText().toStdString();
    // Four points are sent, two per run, but only three are expected to remain in the database.
    EXPECT_EQ(sender.sentPoints(), 4);

    const nlohmann::json rows = server_.rows(
        QStringLiteral("feeds"),
        QStringLiteral("SELECT batt_a_voltage, source FROM tarvik2_beacon WHERE station = 'SAME'"));
    std::map<double, std::string> points;
    // Row columns are time, batt_a_voltage and source. The map keys each point by its voltage.
    for (const auto& row : rows) points[row.at(1).get<double>()] = row.at(2).get<std::string>();
    // 8170 ends as a single point whose source is "live", from the later write. The other two are
    // separate points with their own runs' sources.
    EXPECT_EQ(points, (std::map<double, std::string>{{8170, "live"}, {8171, "file"}, {8172, "live"}}))
        << rows.dump();
}

// Live records gathered and queued a few at a time while the database is
// stopped and started again: each arrives, and once.
TEST_F(InfluxFeedTest, LiveRecordsSurviveADatabaseRestart) {
    RecordStore store;
    // 3000 frames with seed 11 give the records.
    readPass(store, 3000, 11);
    // Arrival order is every record of the first group, then every record of the next, following
    // kAllGroups.
    std::vector<std::pair<RecordGroup, std::size_t>> arrival;
    for (RecordGroup group : kAllGroups) {
        for (std::size_t n = 1; n <= store.count(group); ++n) arrival.emplace_back(group, n);
    }
    PointQueue queue(queueDir_.path());
    InfluxFeed feed(queue, writeUrl(), "GS1", PointSource::Live);
    InfluxSender sender(queue);
    // Splits the records into about 30 batches. For example, 900 records give step 31, and i runs
    // 0, 31, …, 899, which is 30 batches.
    const std::size_t step = arrival.size() / 30 + 1;
    for (std::size_t i = 0; i < arrival.size(); i += step) {
        // Each branch fires once, because i is a multiple of step. Batches 10 to 19 are queued
        // while influxd is down, and it is back before batch 20.
        if (i / step == 10) server_.stop();
        if (i / step == 20) {
            ASSERT_TRUE(server_.start()) << server_.log().toStdString();
        }
        for (std::size_t k = i; k < std::min(arrival.size(), i + step); ++k) {
            feed.addRecord(store, arrival[k].first, arrival[k].second);
        }
        ASSERT_TRUE(feed.flush());
        sender.kick();
        // 50 ms lets the sender work between batches while the next ones are gathered.
        QTest::qWait(50);
    }
    ASSERT_TRUE(waitDrained(sender)) << sender.stateText().toStdString();
    expectStoreInDatabase(store);
}

// A point the database cannot read goes aside with its answer and the next
// goes; a database that does not exist yet only delays its points.
TEST_F(InfluxFeedTest, RefusedPointsGoAsideMissingDatabasesWait) {
    // `other` exists and `later` does not. The three entries are a good point for feeds, an
    // unreadable point for other, and a good point for the missing later.
    server_.query({}, QStringLiteral("CREATE DATABASE other"));
    PointQueue queue(queueDir_.path());
    InfluxSender sender(queue);
    ASSERT_TRUE(queue.enqueue(writeUrl(), "tarvik2_mem,source=file value=1 1488622500000000000\n"));
    ASSERT_TRUE(queue.enqueue(writeUrl(QStringLiteral("other")), "this is no point\n"));
    ASSERT_TRUE(queue.enqueue(writeUrl(QStringLiteral("later")),
                              "tarvik2_mem,source=file value=2 1488622500000000000\n"));
    QString refusal;
    QObject::connect(&sender, &InfluxSender::pointsRefused,
                     [&](const QString& text) { refusal = text; });
    sender.kick();
    // A 404 for `later` means the sender has already dealt with the first two entries.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sender.lastError().contains(QStringLiteral("HTTP 404")); }, kLongWaitMs))
        << sender.stateText().toStdString();
    EXPECT_EQ(sender.sentPoints(), 1);
    EXPECT_EQ(sender.refusedPoints(), 1);
    EXPECT_TRUE(refusal.contains(QStringLiteral("HTTP 400"))) << refusal.toStdString();
    const QStringList aside = QDir(queue.rejectedFolder()).entryList(QDir::Files, QDir::Name);
    // Sorted by name, the entry comes first and the saved server answer second, which is why index
    // 1 is opened.
    ASSERT_EQ(aside.size(), 2) << aside.join(' ').toStdString();  // the entry and its answer
    QFile answer(queue.rejectedFolder() + QLatin1Char('/') + aside.at(1));
    ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
    EXPECT_TRUE(answer.readAll().startsWith("HTTP 400: {\"error\":"));
    // Only the entry for the missing database is still queued.
    EXPECT_EQ(queue.size(), 1);

    server_.query({}, QStringLiteral("CREATE DATABASE later"));
    // No kick follows the database's creation. The held entry goes on the sender's own retry.
    ASSERT_TRUE(waitDrained(sender)) << sender.stateText().toStdString();
    EXPECT_EQ(server_.rows(QStringLiteral("later"), QStringLiteral("SELECT value FROM tarvik2_mem"))
                  .size(),
              1u);
}

// The server reads the query as forms are read ('+' a blank, "%41" an "A"):
// every name arrives as given only when all but the plainest bytes are encoded.
TEST(InfluxWriteAddress, NamesReachTheServerAsGiven) {
    // An empty `address` means influxWriteUrl must return an empty string for that input.
    struct Case {
        const char* url;
        const char* database;
        const char* organisation;
        const char* bucket;
        const char* address;
    };
    // Case by case: '+' becomes %2B; a non-empty organisation or bucket selects /api/v2/write,
    // with '&', '=' and '%' encoded and the base's trailing slash dropped; a bracketed IPv6 base
    // with "//" at its end keeps one path segment, and é, blank and '#' are encoded; an ftp base
    // gives nothing; an organisation without a bucket gives nothing.
    const Case cases[] = {
        {"http://127.0.0.1:8086", "tele+metry", "", "",
         "http://127.0.0.1:8086/write?db=tele%2Bmetry&precision=ns"},
        {"http://127.0.0.1:8086/", "", "a&b=c", "50%41",
         "http://127.0.0.1:8086/api/v2/write?org=a%26b%3Dc&bucket=50%2541&precision=ns"},
        {"https://[::1]/influx//", "caf\u00e9 #1", "", "",
         "https://[::1]/influx/write?db=caf%C3%A9%20%231&precision=ns"},
        {"ftp://127.0.0.1", "db", "", "", ""},
        {"http://127.0.0.1", "", "org", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(influxWriteUrl({QString::fromUtf8(c.url), QString::fromUtf8(c.database),
                                  QString::fromUtf8(c.organisation), QString::fromUtf8(c.bucket)})
                      .toStdString(),
                  c.address);
    }
}

// Station names as the database keeps them: UTF-8 as given, the characters
// the line protocol escapes restored; a backslash at the end, which the
// protocol cannot carry, '_' rather than the points refused.
TEST_F(InfluxFeedTest, StationNamesAreStoredAsGiven) {
    // Each case pairs the name given to the feed with the tag value the database must report.
    const struct {
        const char* station;
        const char* stored;
    } cases[] = {
        {"Z\xC3\xBCrich", "Z\xC3\xBCrich"},
        {"back\\slash", "back\\slash"},
        {"trail\\", "trail_"},
        {"a,b=c d", "a,b=c d"},
        {"odd\\ run, \\\\=", "odd\\ run, \\\\="},
    };
    RecordStore store;
    store.setCurrentTimestamp("2017-03-04 10:15:00 UTC");
    // One Mem record with every channel zero is queued once per station name.
    addRecord(store, RecordGroup::Mem, {});
    PointQueue queue(queueDir_.path());
    // Each station adds its own copy of the record. The differing station tags make separate
    // series, so one tag value per case is expected.
    for (const auto& c : cases) {
        InfluxFeed feed(queue, writeUrl(), c.station, PointSource::File);
        ASSERT_TRUE(feed.addStore(store));
    }
    InfluxSender sender(queue);
    QString refusal;
    QObject::connect(&sender, &InfluxSender::pointsRefused,
                     [&](const QString& text) { refusal = text; });
    sender.kick();
    ASSERT_TRUE(waitDrained(sender)) << sender.stateText().toStdString();
    // Even the name ending in a backslash reaches the database rather than being refused.
    EXPECT_EQ(sender.refusedPoints(), 0) << refusal.toStdString();
    std::set<std::string> stored;
    const nlohmann::json tags = server_.query(
        QStringLiteral("feeds"), QStringLiteral("SHOW TAG VALUES FROM tarvik2_mem WITH KEY = station"));
    // Each row of SHOW TAG VALUES is a key and a value pair, and index 1 is the value.
    for (const auto& row : tags.at("results").at(0).at("series").at(0).at("values"))
        stored.insert(row.at(1).get<std::string>());
    std::set<std::string> expected;
    for (const auto& c : cases) expected.insert(c.stored);
    EXPECT_EQ(stored, expected) << tags.dump();
}

// Points for a database that does not exist wait on their own: those for a
// database that does go meanwhile, and why the others wait is told once.
TEST_F(InfluxFeedTest, PointsForAMissingDatabaseHoldBackNoOthers) {
    // The three entries for nosuchdb share one timestamp, and none of them can go.
    PointQueue queue(queueDir_.path());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue.enqueue(writeUrl(QStringLiteral("nosuchdb")),
                                  QStringLiteral("tarvik2_mem value=%1 1488622500000000000\n")
                                      .arg(i)
                                      .toUtf8()));
    }
    for (int i = 0; i < 3; ++i) {
        // arg(i) fills both %1, so the value and the last timestamp digit are both i. For i = 2
        // the line is "value=2 1488622500000000002", which gives three distinct points.
        ASSERT_TRUE(queue.enqueue(writeUrl(),
                                  QStringLiteral("tarvik2_mem value=%1 148862250000000000%1\n")
                                      .arg(i)
                                      .toUtf8()));
    }
    InfluxSender sender(queue);
    QStringList told;
    QObject::connect(&sender, &InfluxSender::pointsHeldBack,
                     [&](const QString& text) { told << text; });
    sender.kick();
    // All three points for the existing database go while the other three are held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.sentPoints() == 3; }, kLongWaitMs))
        << sender.stateText().toStdString();
    EXPECT_EQ(server_.rows(QStringLiteral("feeds"), QStringLiteral("SELECT value FROM tarvik2_mem"))
                  .size(),
              3u);
    // The three nosuchdb entries are still queued.
    EXPECT_EQ(queue.size(), 3);
    // Three held entries produce one notice, which names the database and quotes the server's 404
    // body.
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told.at(0).contains(QStringLiteral("nosuchdb"))) << told.at(0).toStdString();
    EXPECT_TRUE(told.at(0).contains(QStringLiteral("HTTP 404: {\"error\":\"database not found")))
        << told.at(0).toStdString();
    EXPECT_TRUE(sender.stateText().contains(QStringLiteral("database not found")))
        << sender.stateText().toStdString();
}

// Sending to a dashboard is an output of its own: the records come on
// standard output only when JSON Lines are asked for besides.
TEST_F(InfluxFeedTest, TheToolOnFilesWritesJsonOnlyWhenAsked) {
    // A 200-frame capture. The tool's data folder lies inside the fixture's temporary folder.
    const QString capture = writeCapture(queueDir_.path(), 200);
    const QStringList influx = {capture,
                                QStringLiteral("--station"),
                                QStringLiteral("GS1"),
                                QStringLiteral("--influx"),
                                server_.url(),
                                QStringLiteral("--influx-db"),
                                QStringLiteral("feeds")};
    const struct {
        QStringList more;
        bool json;
    } cases[] = {{{}, false}, {{QStringLiteral("--json")}, true}};
    for (const auto& c : cases) {
        // The base arguments send to the fixture's server; the second case adds --json.
        const ToolRun run = runTool(queueDir_.filePath(QStringLiteral("data")), influx + c.more);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // With --json, standard output starts with a JSON object whose first key is "group".
        // Without it, standard output must be empty.
        EXPECT_EQ(run.out.startsWith("{\"group\":"), c.json) << run.out.left(200).toStdString();
        if (!c.json) {
            EXPECT_TRUE(run.out.isEmpty()) << run.out.left(200).toStdString();
        }
    }
    // Both runs send to the same database, so some points must have arrived.
    EXPECT_GT(storedPoints(), 0);
}

// What earlier runs queued goes without an input file, to the addresses it was
// queued for; what cannot go is counted and the exit status says so.
TEST_F(InfluxFeedTest, TheQueueIsSentWithoutInputFiles) {
    const QString data = queueDir_.filePath(QStringLiteral("data"));
    // This is the folder the tool uses as its queue when XDG_DATA_HOME is `data`.
    PointQueue queue(data + QStringLiteral("/tarvik2/influx-queue"));
    // The first entry holds two lines, so two points. With the next entry, the queue holds three
    // points in two batches.
    ASSERT_TRUE(queue.enqueue(writeUrl(),
                              "tarvik2_mem value=1 1488622500000000001\n"
                              "tarvik2_mem value=2 1488622500000000002\n"));
    ASSERT_TRUE(queue.enqueue(writeUrl(), "tarvik2_mem value=3 1488622500000000003\n"));
    const ToolRun sent = runTool(data, {QStringLiteral("--influx-queued")});
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    EXPECT_TRUE(sent.err.contains("InfluxDB: sent 3 points")) << sent.err.toStdString();
    // The queue's addresses sent the points into `feeds` without any --influx argument.
    EXPECT_EQ(storedPoints(), 3);
    EXPECT_EQ(queue.size(), 0);

    // A server that is gone: the wait ends after --feed-timeout, the points stay.
    server_.stop();
    ASSERT_TRUE(queue.enqueue(writeUrl(), "tarvik2_mem value=4 1488622500000000004\n"));
    // The tool is given the shortest feed timeout, so its wait on the stopped server ends soon.
    const ToolRun left = runTool(data, {QStringLiteral("--influx-queued"),
                                        QStringLiteral("--feed-timeout"), QStringLiteral("1")});
    // Exit status 1 reports points left behind.
    EXPECT_EQ(left.exitCode, 1) << left.err.toStdString();
    EXPECT_TRUE(left.err.contains("sent 0 points, 1 batches left in the queue"))
        << left.err.toStdString();
    EXPECT_EQ(queue.size(), 1);
}

// A run whose queue another program is sending says so once when it begins
// to wait and once when its turn comes, not at every look at the lock.
TEST_F(InfluxFeedTest, AWaitForAnotherSenderIsToldWhenItBeginsAndEnds) {
    const QString data = queueDir_.filePath(QStringLiteral("data"));
    const QString folder = data + QStringLiteral("/tarvik2/influx-queue");
    PointQueue queue(folder);
    ASSERT_TRUE(queue.enqueue(writeUrl(), "tarvik2_mem value=1 1488622500000000001\n"));
    // Holding the queue's .sending.lock makes the tool see another sender at work.
    QLockFile other(folder + QStringLiteral("/.sending.lock"));  // as the other sender holds it
    // tryLock(0) fails at once instead of waiting if the lock is already held.
    ASSERT_TRUE(other.tryLock(0));
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(TARVIK_DECODE_TOOL), {QStringLiteral("--influx-queued")});
    ASSERT_TRUE(tool.waitForStarted(30000));
    QByteArray said;
    // readAllStandardError empties the buffer each time, so `said` gathers everything seen. The
    // lock is released only once the tool is known to be waiting.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += tool.readAllStandardError();
            return said.contains("waiting until it is done");
        },
        kLongWaitMs))
        << said.toStdString();
    other.unlock();
    ASSERT_TRUE(tool.waitForFinished(kLongWaitMs));
    said += tool.readAllStandardError();
    EXPECT_EQ(tool.exitCode(), 0) << said.toStdString();
    // Each notice must appear exactly once in the tool's whole standard error, however often it
    // looked at the lock.
    EXPECT_EQ(said.count("another program"), 1) << said.toStdString();
    EXPECT_EQ(said.count("the other program is done; sending the queue"), 1) << said.toStdString();
    EXPECT_EQ(storedPoints(), 1);
}

// A refusal whose body has no line end is told whole, not as a bare status.
TEST(InfluxAnswers, ABodyWithoutALineEndIsTheReason) {
    QTemporaryDir dir;
    testing::TelemetryServer server;
    // The scripted server answers the write with 401 and a body that has no line end.
    server.script = {{401, 0, "unauthorized access"}};
    ASSERT_TRUE(server.server.isListening());
    PointQueue queue(dir.path());
    ASSERT_TRUE(queue.enqueue(
        influxWriteUrl({QStringLiteral("http://127.0.0.1:%1").arg(server.server.serverPort()),
                        QStringLiteral("feeds"), {}, {}}),
        "tarvik2_mem value=1 1488622500000000000\n"));
    InfluxSender sender(queue);
    sender.kick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sender.lastError().isEmpty(); }, kLongWaitMs));
    // The reason is the status followed by the whole body.
    EXPECT_EQ(sender.lastError(), QStringLiteral("HTTP 401: unauthorized access"));
}

// InfluxDB 2.x is not in Debian: its write API is checked at the wire, as
// a loopback HTTP server sees the tool's requests. The token comes from its
// file and appears nowhere but in the header.
TEST(InfluxVersion2, TheToolWritesToTheBucketWithItsToken) {
    QTemporaryDir dir;
    testing::TelemetryServer server;
    // One scripted 204 answer accepts the tool's write.
    server.script = {{204}};
    ASSERT_TRUE(server.server.isListening());
    testing::PassOptions pass;
    pass.frames = 40;
    const testing::Bytes capture = testing::syntheticCapture(pass);
    QFile file(dir.filePath(QStringLiteral("pass.kss")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(capture.data()), static_cast<qint64>(capture.size()));
    file.close();
    QFile token(dir.filePath(QStringLiteral("token")));
    ASSERT_TRUE(token.open(QIODevice::WriteOnly));
    // The token file ends with a line end, which must not reach the header, as the check below
    // shows.
    token.write("s3cret-Token_value\n");
    token.close();

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    // With INFLUX_TOKEN removed, the token can only come from the file.
    env.remove(QStringLiteral("INFLUX_TOKEN"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(TARVIK_DECODE_TOOL),
               {file.fileName(), QStringLiteral("--station"), QStringLiteral("GS 1"),
                QStringLiteral("--influx"),
                QStringLiteral("http://127.0.0.1:%1/").arg(server.server.serverPort()),
                QStringLiteral("--influx-org"), QStringLiteral("our org"),
                QStringLiteral("--influx-bucket"), QStringLiteral("telemetry"),
                QStringLiteral("--influx-token-file"), token.fileName()});
    ASSERT_TRUE(tool.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, kLongWaitMs));
    const QByteArray said = tool.readAllStandardOutput() + tool.readAllStandardError();
    EXPECT_EQ(tool.exitCode(), 0) << said.toStdString();
    ASSERT_FALSE(server.requests.empty());
    const auto& request = server.requests.front();
    EXPECT_EQ(request.method, "POST");
    // The organisation's blank is sent as %20, and the trailing slash of --influx is dropped
    // before /api/v2/write.
    EXPECT_EQ(request.path, "/api/v2/write?org=our%20org&bucket=telemetry&precision=ns");
    EXPECT_TRUE(request.head.contains("\r\nAuthorization: Token s3cret-Token_value\r"))
        << request.head.toStdString();
    EXPECT_TRUE(request.body.startsWith("tarvik2_")) << request.body.left(200).toStdString();
    EXPECT_TRUE(request.body.contains(",station=GS\\ 1 ")) << request.body.left(200).toStdString();
    // The token must not appear on the tool's standard output or standard error.
    EXPECT_FALSE(said.contains("s3cret")) << said.toStdString();
}

}  // namespace
}  // namespace tarvik
