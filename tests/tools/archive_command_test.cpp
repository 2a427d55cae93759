// The archive options of the command-line tool, run in-process against
// archives in a temporary folder.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "decode_command.h"
#include "frame_builder.h"
#include "sample_capture.h"

namespace tarvik {
namespace {

using testing::append;
using testing::beaconWithCharge;
using testing::Bytes;
using testing::kissEncode;
using testing::kissTimestamp;

class ArchiveCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Bytes capture;
        append(capture, kissTimestamp("2017-03-04 10:15:00 UTC;QS1GS"));
        append(capture, kissEncode(beaconWithCharge(1)));
        append(capture, kissEncode(beaconWithCharge(2)));
        append(capture, kissTimestamp("2017-03-06 23:59:00 UTC"));
        append(capture, kissEncode(beaconWithCharge(3)));
        write("pass.kss", capture);
        Bytes later;
        append(later, kissTimestamp("2017-03-04 10:17:00 UTC"));
        append(later, kissEncode(beaconWithCharge(1)));
        append(later, kissEncode(beaconWithCharge(4)));
        write("later.kss", later);
    }
    void write(const char* name, const Bytes& bytes) {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
    int run(std::vector<std::string> args) {
        out_.str({});
        err_.str({});
        return runDecodeCommand(args, out_, err_);
    }

    QTemporaryDir dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(ArchiveCommand, AddsFilesSaysWhatWasNewAndSumsTheArchiveUp) {
    const std::string archive = path("archive.sqlite");
    ASSERT_EQ(run({"--archive", archive, "--archive-add", path("pass.kss"), "--station", "QS2AA"}),
              0)
        << err_.str();
    EXPECT_EQ(out_.str(), "3 frames read: 3 new, 0 receptions of frames already kept\n");
    EXPECT_EQ(err_.str(), "");

    ASSERT_EQ(run({"--archive", archive, "--archive-add", path("pass.kss"), path("later.kss"),
                   "--station", "QS2AA"}),
              0)
        << err_.str();
    EXPECT_EQ(out_.str(), "5 frames read: 1 new, 4 receptions of frames already kept\n");

    ASSERT_EQ(run({"--archive", archive, "--archive-summary"}), 0) << err_.str();
    const nlohmann::json summary = nlohmann::json::parse(out_.str());
    EXPECT_EQ(summary["frames"], 4);
    EXPECT_EQ(summary["receptions"], 5);
    EXPECT_EQ(summary["days"], 2);
    EXPECT_EQ(summary["stations"], 2);
    EXPECT_EQ(summary["first"], "2017-03-04 10:15:00 UTC");
    EXPECT_EQ(summary["last"], "2017-03-06 23:59:00 UTC");
}

TEST_F(ArchiveCommand, AFileThatCannotBeReadFailsTheRunButNotTheOthers) {
    const std::string archive = path("archive.sqlite");
    EXPECT_EQ(run({"--archive", archive, "--archive-add", path("missing.kss"), path("pass.kss")}),
              1);
    EXPECT_NE(err_.str().find("missing.kss: No such file or directory"), std::string::npos)
        << err_.str();
    EXPECT_EQ(out_.str(), "3 frames read: 3 new, 0 receptions of frames already kept\n");
}

TEST_F(ArchiveCommand, RefusesWhatIsNotAnArchiveAndLeavesItAlone) {
    const std::string notes = path("pass.kss");
    std::ifstream in(notes, std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(run({"--archive", notes, "--archive-add", path("later.kss")}), 1);
    EXPECT_NE(err_.str().find("not a TARVIK-2 archive"), std::string::npos) << err_.str();
    EXPECT_EQ(run({"--archive", notes, "--archive-summary"}), 1);
    std::ifstream again(notes, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), before);
}

TEST_F(ArchiveCommand, UsageErrors) {
    EXPECT_EQ(run({"--archive", path("archive.sqlite")}), 2);
    EXPECT_NE(err_.str().find("--archive needs --archive-add or --archive-summary"),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(run({"--archive-summary", path("pass.kss")}), 2);
}

// Programs adding at the same time, and a program killed while adding: the
// real tool as processes.
class ArchiveProcesses : public ArchiveCommand {
  protected:
    void writePass(const char* name, std::size_t frames, std::uint32_t seed) {
        testing::PassOptions options;
        options.frames = frames;
        options.seed = seed;
        write(name, testing::syntheticCapture(options));
    }
    static QStringList addArgs(const std::string& archive, const std::string& file) {
        return {QStringLiteral("--archive"),     QString::fromStdString(archive),
                QStringLiteral("--archive-add"), QString::fromStdString(file),
                QStringLiteral("--station"),     QStringLiteral("QS2AA")};
    }
    // The summary of an archive, through the tool.
    std::string summaryOf(const std::string& archive) {
        EXPECT_EQ(run({"--archive", archive, "--archive-summary"}), 0) << err_.str();
        return out_.str();
    }
};

TEST_F(ArchiveProcesses, TwoProgramsAddingAtOnceBothSucceed) {
    writePass("a.kss", 30'000, 1);
    writePass("b.kss", 30'000, 2);
    const std::string together = path("together.sqlite");
    QProcess a, b;
    a.start(QStringLiteral(TARVIK_DECODE_PROGRAM), addArgs(together, path("a.kss")));
    b.start(QStringLiteral(TARVIK_DECODE_PROGRAM), addArgs(together, path("b.kss")));
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(-1));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(p->readAllStandardError(), QByteArray());
    }
    const std::string apart = path("apart.sqlite");
    for (const char* file : {"a.kss", "b.kss"}) {
        ASSERT_EQ(run({"--archive", apart, "--archive-add", path(file), "--station", "QS2AA"}), 0);
    }
    EXPECT_EQ(summaryOf(together), summaryOf(apart));
}

TEST_F(ArchiveProcesses, AProgramKilledWhileAddingLosesAndDoublesNothing) {
    writePass("a.kss", 20'000, 1);
    writePass("big.kss", 300'000, 2);
    const std::string archive = path("archive.sqlite");
    ASSERT_EQ(run({"--archive", archive, "--archive-add", path("a.kss")}), 0) << err_.str();
    const std::string before = summaryOf(archive);

    QProcess adding;
    adding.start(QStringLiteral(TARVIK_DECODE_PROGRAM), addArgs(archive, path("big.kss")));
    ASSERT_TRUE(adding.waitForStarted());
    // Killed once the add has begun writing (or, on a fast machine, when it ends).
    const QFileInfo log(QString::fromStdString(archive + "-wal"));
    while (adding.state() == QProcess::Running && QFileInfo(log.filePath()).size() < 4'000'000) {
        QThread::msleep(2);
    }
    adding.kill();
    adding.waitForFinished(-1);

    // The archive opens and holds what it held (or the whole file, had it ended).
    const std::string afterKill = summaryOf(archive);
    if (adding.exitStatus() == QProcess::CrashExit) {
        EXPECT_EQ(afterKill, before);
    }
    ASSERT_EQ(run({"--archive", archive, "--archive-add", path("big.kss"), "--station", "QS2AA"}),
              0)
        << err_.str();

    const std::string whole = path("whole.sqlite");
    for (const char* file : {"a.kss", "big.kss"}) {
        ASSERT_EQ(run({"--archive", whole, "--archive-add", path(file), "--station", "QS2AA"}), 0);
    }
    EXPECT_EQ(summaryOf(archive), summaryOf(whole));
}

}  // namespace
}  // namespace tarvik
