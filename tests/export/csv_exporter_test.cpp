/*
 * Tests the CSV export of a record store. Records are built as encoded packet frames, appended to
 * the store, and read back at once. The written file is compared byte for byte with a golden file,
 * or with the golden file's decimal points turned into the default locale's commas. The failure
 * cases check the status text and that no extra file is left in the folder. They also check that
 * an earlier export survives a failed write. TearDown puts the default locale back because some
 * tests change it for the whole process.
 */
#include "csv_exporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <initializer_list>
#include <utility>

#include "export_test_support.h"
#include "file_size_limit.h"
#include "frame_builder.h"
#include "kiss_reader.h"
#include "sample_capture.h"

#ifdef Q_OS_LINUX
#include <sys/resource.h>

#include <csignal>
#endif

namespace tarvik {
namespace {

using testing::readBytes;

using ChannelList = std::initializer_list<std::pair<int, double>>;

// Appends the record of a frame that carries the given channel values.
void addRecord(RecordStore& store, RecordGroup group, ChannelList channels) {
    // Channels that are not listed stay 0 because the array is value-initialised.
    ChannelValues values{};
    for (const auto& [c, v] : channels) values[static_cast<std::size_t>(c)] = v;
    const testing::Bytes bytes = testing::packetFrame(group, values);
    FrameBuffer frame;
    frame.setRun(2, bytes.data(), bytes.size());
    const std::size_t n = store.appendRecord(group, frame, FrameSource::Kiss,
                                             static_cast<long long>(bytes.size()) + 1);
    // Reading each value back right after appending makes a value that the packet encoding cannot
    // carry fail here, before it can show up as a mismatch in the export.
    for (const auto& [c, v] : channels) ASSERT_EQ(store.valueAt(group, n, c), v) << "channel " << c;
}

// The records of golden/beacons.csv: a MEM and an ADCS record between the
// beacons must not show up in the file.
void fillGoldenStore(RecordStore& store) {
    // Five records in all, of which only three are beacons; the blocked-target test counts on
    // those three. The second beacon carries the field maxima 4294967295 and 255, and the last
    // beacon has every channel at 0.
    addRecord(store, RecordGroup::Beacon,
              {{0, 30},    {1, 0},     {2, 900},  {3, 0},     {4, 75},   {5, 100},    {6, 98},
               {7, 8123},  {8, -1234}, {9, -4.5}, {10, 8100}, {11, 250}, {12, -3.5},  {13, 1500},
               {14, 21.5}, {15, -0.5}, {16, 0.5}, {17, -20},  {18, 12},  {19, -12.5}, {20, 35.5}});
    addRecord(store, RecordGroup::Mem, {{21, 99}, {23, 1234}});
    addRecord(
        store, RecordGroup::Beacon,
        {{0, 60}, {1, 3}, {2, 4294967295.0}, {3, 3700000000.0}, {4, 255}, {9, 63.5}, {12, -64}});
    addRecord(store, RecordGroup::Adcs, {{31, 5}, {40, 0.25}});
    addRecord(store, RecordGroup::Beacon, {});
}

QByteArray withDecimalComma(QByteArray csv) {
    // Only the record lines carry numbers; the header keeps its text.
    const qsizetype headerEnd = csv.indexOf("\r\n");
    // Every '.' from the first CR LF onwards becomes ','. This matches a decimal-comma locale only
    // as long as record lines hold no dot other than decimal points.
    for (qsizetype i = headerEnd; i < csv.size(); ++i) {
        if (csv[i] == '.') csv[i] = ',';
    }
    return csv;
}

class CsvExporterTest : public ::testing::Test {
protected:
    // The default locale belongs to the whole process, so resetting it to C keeps one test's
    // German locale out of the next.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QString path(const char* name) const { return dir_.path() + u'/' + QString::fromLatin1(name); }

    QTemporaryDir dir_;
    RecordStore store_;
};

TEST_F(CsvExporterTest, WritesTheBeaconListByteForByte) {
    fillGoldenStore(store_);
    // An explicit US English locale gives the golden file's decimal points whatever the default
    // is. The target name is the input's with .kss replaced by .csv.
    const ExportResult result = CsvExporter::write(
        store_, path("pass12.kss"), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.status, path("pass12.csv") + QStringLiteral(" has been written"));
    EXPECT_EQ(readBytes(path("pass12.csv")), testing::goldenBytes("beacons.csv"));
}

TEST_F(CsvExporterTest, UsesTheDefaultLocalesDecimalSeparator) {
    fillGoldenStore(store_);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // No locale is passed, so the default locale decides the separator.
    ASSERT_TRUE(CsvExporter::write(store_, path("pass12.kss")).written);
    EXPECT_EQ(readBytes(path("pass12.csv")), withDecimalComma(testing::goldenBytes("beacons.csv")));
}

TEST_F(CsvExporterTest, WithoutBeaconsTheFileIsTheHeaderAlone) {
    addRecord(store_, RecordGroup::Mem, {{21, 30}});
    addRecord(store_, RecordGroup::Adcs, {{31, 5}});
    ASSERT_TRUE(CsvExporter::write(store_, path("mem.kss"), QLocale::c()).written);
    const QByteArray golden = testing::goldenBytes("beacons.csv");
    // left(index + 2) keeps the header line together with its CR LF.
    EXPECT_EQ(readBytes(path("mem.csv")), golden.left(golden.indexOf("\r\n") + 2));
}

TEST_F(CsvExporterTest, OverwritesAnExistingFileWhole) {
    // The 100,000-byte old file is longer than the export, so byte equality proves the file was
    // truncated rather than partly overwritten.
    testing::writeBytes(path("pass12.csv"), QByteArray(100000, 'x'));
    fillGoldenStore(store_);
    ASSERT_TRUE(CsvExporter::write(store_, path("pass12.kss"), QLocale::c()).written);
    EXPECT_EQ(readBytes(path("pass12.csv")), testing::goldenBytes("beacons.csv"));
}

// A window lets its event loop run between slices of a long file.
TEST_F(CsvExporterTest, ProgressComesBetweenSlicesOfLines) {
    const auto capture = testing::syntheticCapture({.frames = 12000});  // 4,800 beacons
    ReadListener quiet;
    readKissBytes(capture, store_, quiet);
    ASSERT_EQ(store_.count(RecordGroup::Beacon), 4800u);
    int calls = 0;
    const ExportResult result = CsvExporter::write(store_, path("long.kss"), QLocale::c(),
                                                   [&calls] { ++calls; });
    EXPECT_TRUE(result.written);
    EXPECT_EQ(calls, 2);  // after lines 2048 and 4096
    EXPECT_EQ(readBytes(path("long.csv")).count("\r\n"), 4801);
}

TEST_F(CsvExporterTest, WithoutInputFileWritesNothing) {
    fillGoldenStore(store_);
    const ExportResult result = CsvExporter::write(store_, QString(), QLocale::c());
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.status, QStringLiteral("no input file"));
    // An empty input path gives no base name, and no file named only ".csv" may appear in the
    // working directory.
    EXPECT_FALSE(QFile::exists(QStringLiteral(".csv")));
}

TEST_F(CsvExporterTest, ReportsATargetThatCannotBeWritten) {
    fillGoldenStore(store_);
    for (const testing::Blocker b : testing::kAllBlockers) {
        SCOPED_TRACE(testing::blockerName(b));
        QTemporaryDir scratch;
        const QString dir = testing::blockedDirectory(b, scratch, QStringLiteral("pass.csv"));
        if (!QDir(dir).exists() && b == testing::Blocker::ProcFileSystem)
            continue;  // no /proc here
        const QStringList before = testing::entriesOf(scratch.path());

        const ExportResult result = CsvExporter::write(store_, dir + QStringLiteral("pass.kss"));
        EXPECT_FALSE(result.written);
        const QString prefix =
            QStringLiteral("export failed: ") + dir + QStringLiteral("pass.csv (");
        // The status must read "export failed: <target> (<reason>)" with a non-empty reason.
        EXPECT_TRUE(result.status.startsWith(prefix) && result.status.endsWith(u')') &&
                    result.status.size() > prefix.size() + 1)
            << result.status.toStdString();
        EXPECT_EQ(testing::entriesOf(scratch.path()), before) << "temporary file left behind";
        EXPECT_EQ(store_.count(RecordGroup::Beacon), 3u);
    }
}

#ifdef Q_OS_LINUX
using testing::FileSizeLimit;

TEST_F(CsvExporterTest, AFailedWriteLeavesThePreviousExportIntact) {
    const QByteArray previous = "the previous export\r\n";
    testing::writeBytes(path("pass12.csv"), previous);
    for (int i = 0; i < 2000; ++i) addRecord(store_, RecordGroup::Beacon, {{2, 900.0 + i}});

    ExportResult result;
    {
        // With the limit at 64 KiB and the file needing about 1 MB, the write fails part way
        // through. The inner scope lifts the limit before the checks read files back.
        const FileSizeLimit limit(64 * 1024);  // the file needs about 1 MB
        result = CsvExporter::write(store_, path("pass12.kss"), QLocale::c());
    }
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(result.status.startsWith(QStringLiteral("export failed: ") + path("pass12.csv") +
                                         QStringLiteral(" (")))
        << result.status.toStdString();
    // The old contents are intact and the folder holds only pass12.csv, so no partial or temporary
    // file remains beside it.
    EXPECT_EQ(readBytes(path("pass12.csv")), previous);
    EXPECT_EQ(testing::entriesOf(dir_.path()), QStringList{QStringLiteral("pass12.csv")});
}
#endif

}  // namespace
}  // namespace tarvik
