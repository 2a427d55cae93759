/*
 * Checks TlmExporter::write, which takes an input file name and the texts of the value boxes. It
 * writes the snapshot beside the input, with the extension replaced by ".tlm", as fixed-width text
 * compared byte for byte with a reference file. Each test uses its own temporary directory, and
 * the result tells whether the file was written, along with a status line.
 */
#include "tlm_exporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "export_test_support.h"

namespace tarvik {
namespace {

using testing::readBytes;

// The value boxes behind golden/snapshot.tlm: a date text longer than its
// field (channel 3), an empty box (channel 10), a text exactly as wide as its
// field (channel 13) and a channel 20 that must not be written.
QStringList goldenValueTexts() {
    // Position in the list is the channel number, counted from 0: channel 3 is the long text, 10
    // the empty one, 13 the ten-character one and 20 the last entry.
    return {QStringLiteral("30"),
            QStringLiteral("0"),
            QStringLiteral("900"),
            QStringLiteral("04.03.2017 12:34"),
            QStringLiteral("75"),
            QStringLiteral("100"),
            QStringLiteral("98"),
            QStringLiteral("8123"),
            QStringLiteral("-1234"),
            QStringLiteral("-4"),
            QString(),
            QStringLiteral("250"),
            QStringLiteral("-4"),
            QStringLiteral("1234567890"),
            QStringLiteral("22"),
            QStringLiteral("0"),
            QStringLiteral("0"),
            QStringLiteral("-20"),
            QStringLiteral("12"),
            QStringLiteral("-12"),
            QStringLiteral("36")};
}

class TlmExporterTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.path() + u'/' + QString::fromLatin1(name); }
    QTemporaryDir dir_;
};

TEST_F(TlmExporterTest, WritesTheSnapshotByteForByte) {
    // Longer than the snapshot, so any leftover "x" after its end would break the byte comparison.
    testing::writeBytes(path("pass12.tlm"), QByteArray(5000, 'x'));  // overwritten whole
    const ExportResult result = TlmExporter::write(path("pass12.kss"), goldenValueTexts());
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.status, path("pass12.tlm") + QStringLiteral(" has been written"));
    EXPECT_EQ(readBytes(path("pass12.tlm")), testing::goldenBytes("snapshot.tlm"));
}

TEST_F(TlmExporterTest, EmptiedValueBoxesGiveBlankFields) {
    ASSERT_TRUE(TlmExporter::write(path("pass12.kss"), {}).written);
    const QList<QByteArray> lines = readBytes(path("pass12.tlm")).split('\n');
    // Splitting on LF after the last line's CR LF leaves an empty fourteenth piece.
    ASSERT_EQ(lines.size(), 14);  // 13 lines, each ending in CR LF
    EXPECT_TRUE(lines[13].isEmpty());
    // The fourth to thirteenth lines each hold two ten-character value fields, at columns 32 and
    // 88; the first three lines are not checked here.
    for (int i = 3; i < 13; ++i) {
        EXPECT_EQ(lines[i].size(), 107) << "line " << i + 1;  // 106 characters and the CR
        EXPECT_EQ(lines[i].mid(32, 10), QByteArray(10, ' ')) << "line " << i + 1;
        EXPECT_EQ(lines[i].mid(88, 10), QByteArray(10, ' ')) << "line " << i + 1;
    }
}

TEST_F(TlmExporterTest, WithoutInputFileWritesNothing) {
    const ExportResult result = TlmExporter::write(QString(), goldenValueTexts());
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.status, QStringLiteral("no input file"));
    // An empty input name would give a bare ".tlm" in the working directory; none may appear.
    EXPECT_FALSE(QFile::exists(QStringLiteral(".tlm")));
}

TEST_F(TlmExporterTest, ReportsATargetThatCannotBeWritten) {
    for (const testing::Blocker b : testing::kAllBlockers) {
        SCOPED_TRACE(testing::blockerName(b));
        QTemporaryDir scratch;
        const QString dir = testing::blockedDirectory(b, scratch, QStringLiteral("pass.tlm"));
        if (!QDir(dir).exists() && b == testing::Blocker::ProcFileSystem)
            continue;  // no /proc here
        const QStringList before = testing::entriesOf(scratch.path());

        const ExportResult result =
            TlmExporter::write(dir + QStringLiteral("pass.kss"), goldenValueTexts());
        EXPECT_FALSE(result.written);
        const QString prefix =
            QStringLiteral("export failed: ") + dir + QStringLiteral("pass.tlm (");
        // The reason in brackets must not be empty: the status has to be longer than the prefix
        // plus the closing bracket.
        EXPECT_TRUE(result.status.startsWith(prefix) && result.status.endsWith(u')') &&
                    result.status.size() > prefix.size() + 1)
            << result.status.toStdString();
        EXPECT_EQ(testing::entriesOf(scratch.path()), before) << "temporary file left behind";
    }
}

}  // namespace
}  // namespace tarvik
