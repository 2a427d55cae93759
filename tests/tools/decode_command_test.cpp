#include "decode_command.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "csv_exporter.h"
#include "form1.h"
#include "frame_builder.h"
#include "kiss_reader.h"
#include "tlm_exporter.h"

namespace tarvik {
namespace {

using testing::Bytes;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const Bytes& bytes) {
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A small pass with every kind of packet and text worth checking in the output.
Bytes mixedCapture(double firstCharge) {
    Bytes out;
    testing::append(out, testing::kissTimestamp("2017-03-04 10:15:00 UTC;GS1"));
    ChannelValues beacon{};
    beacon[0] = 30; beacon[2] = 90061; beacon[3] = 3697619640; beacon[4] = 75;
    beacon[5] = firstCharge; beacon[7] = 40000; beacon[8] = -120; beacon[9] = 22.5; beacon[20] = -3.5;
    testing::append(out, testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, beacon)));
    ChannelValues mem{};
    mem[21] = 30; mem[23] = 1;
    testing::append(out, testing::kissEncode(testing::packetFrame(RecordGroup::Mem, mem)));
    ChannelValues adcs{};
    adcs[31] = 1; adcs[40] = 0.1; adcs[41] = std::numeric_limits<double>::quiet_NaN();
    adcs[42] = -std::numeric_limits<double>::infinity(); adcs[86] = 50000;
    testing::append(out, testing::kissEncode(testing::packetFrame(RecordGroup::Adcs, adcs)));
    testing::append(out, testing::kissEncode(testing::bulletinFrame("Gr\xFC\xDF" "e from QS1GS")));
    testing::append(out, testing::kissTimestamp("local time"));
    beacon[5] = 50; beacon[4] = 192;
    testing::append(out, testing::kissEncode(testing::packetFrame(RecordGroup::Beacon, beacon)));
    return out;
}

class DecodeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(dir_.isValid());
        writeBytes(path("b.kss"), mixedCapture(87));
        writeBytes(path("A.kss"), mixedCapture(11));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    int run(std::vector<std::string> args) {
        out_.str({});
        err_.str({});
        return runDecodeCommand(args, out_, err_);
    }

    QTemporaryDir dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(DecodeCommand, JsonLinesMatchTheGoldenFile) {
    ASSERT_EQ(run({path("b.kss").toStdString(), path("A.kss").toStdString()}), 0) << err_.str();
    const QByteArray golden = readAll(QStringLiteral(TARVIK_GOLDEN_DIR "/mixed.jsonl"));
    if (qEnvironmentVariableIsSet("TARVIK_WRITE_GOLDEN")) {
        QFile f(QStringLiteral(TARVIK_GOLDEN_DIR "/mixed.jsonl"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(out_.str()));
    }
    EXPECT_EQ(QByteArray::fromStdString(out_.str()), golden);
    EXPECT_TRUE(err_.str().empty());
}

// The tool and the window's menu commands give the same bytes for the same files.
TEST_F(DecodeCommand, CsvAndTlmAsTheWindowWritesThem) {
    const QString csv = path("tool.csv");
    const QString tlm = path("tool.tlm");
    ASSERT_EQ(run({"--csv", csv.toStdString(), "--tlm", tlm.toStdString(), "--position", "2",
                   path("b.kss").toStdString(), path("A.kss").toStdString()}),
              0)
        << err_.str();
    EXPECT_TRUE(out_.str().empty());  // no JSON unless asked for

    Form1 window;
    window.openFiles({path("b.kss"), path("A.kss")});
    window.widgets().HScroll1->setValue(2);
    ASSERT_TRUE(CsvExporter::write(window.store(), window.inputPath()).written);
    QStringList texts;
    for (int box = 0; box <= 105; ++box) texts << window.valueBoxText(box);
    ASSERT_TRUE(TlmExporter::write(window.inputPath(), texts).written);

    EXPECT_EQ(readAll(csv), readAll(path("b.csv")));  // named after the last file read
    EXPECT_EQ(readAll(tlm), readAll(path("b.tlm")));
    EXPECT_TRUE(readAll(tlm).contains("04.03.2017 12:34"));  // the locale's dates
}

TEST_F(DecodeCommand, BadUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                   // no file
        {"--bogus", "a.kss"},                 // unknown option
        {"--position", "0", "--tlm", "x", "a.kss"},
        {"--position", "many", "a.kss"},
        {"--csv"},                            // option without its value
    };
    for (const auto& args : cases) {
        EXPECT_EQ(run(args), 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(err_.str().find("Usage:"), std::string::npos);
    }
    // A position beyond the beacon list (2 + 2 records) cannot be shown.
    EXPECT_EQ(run({"--tlm", path("x.tlm").toStdString(), "--position", "5",
                   path("A.kss").toStdString(), path("b.kss").toStdString()}),
              2);
    EXPECT_FALSE(QFile::exists(path("x.tlm")));
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out_.str().find("--serverlog"), std::string::npos);
    EXPECT_EQ(run({"--version"}), 0);
}

TEST_F(DecodeCommand, ProblemsAreReportedAfterDoingAllItCan) {
    const QString csv = path("out.csv");
    EXPECT_EQ(run({"--csv", csv.toStdString(), path("missing.kss").toStdString(),
                   dir_.path().toStdString(), path("A.kss").toStdString()}),
              1);
    EXPECT_NE(err_.str().find("missing.kss: No such file or directory"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("Is a directory"), std::string::npos) << err_.str();
    EXPECT_EQ(readAll(csv).count("\r\n"), 3);  // header and A.kss's two beacons

    // An output that cannot be written: its folder is a file.
    EXPECT_EQ(run({"--csv", path("A.kss/out.csv").toStdString(), "--tlm",
                   path("A.kss/out.tlm").toStdString(), path("A.kss").toStdString()}),
              1);
    EXPECT_NE(err_.str().find("out.csv"), std::string::npos);
    EXPECT_NE(err_.str().find("out.tlm"), std::string::npos);
}

TEST(Latin1ToUtf8, EveryByteIsItsCharacter) {
    EXPECT_EQ(latin1ToUtf8("Gr\xFC\xDF" "e \xB5T"), "Gr\xC3\xBC\xC3\x9F" "e \xC2\xB5T");
    EXPECT_EQ(latin1ToUtf8(std::string("\0\x7F\x80\xFF", 4)), std::string("\0\x7F\xC2\x80\xC3\xBF", 6));
}

}  // namespace
}  // namespace tarvik
