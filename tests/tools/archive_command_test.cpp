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

// Runs the command in-process through runDecodeCommand with string streams. SetUp writes pass.kss,
// with beacons 1 and 2 stamped 10:15 on the 4th by QS1GS and beacon 3 stamped 23:59 on the 6th
// with no station. It also writes later.kss, with beacon 1 again and beacon 4 stamped 10:17 with
// no station.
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
    // Written with an explicit size so every byte of the capture, zero bytes included, reaches the
    // file.
    void write(const char* name, const Bytes& bytes) {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
    // Both streams are emptied first, so each check sees only the output of this one run; returns
    // the exit status.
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
    // A new archive keeps every frame: 3 read, 3 new.
    EXPECT_EQ(out_.str(), "3 frames read: 3 new, 0 receptions of frames already kept\n");
    EXPECT_EQ(err_.str(), "");

    // In this second add pass.kss's three frames are already in the archive. In later.kss, beacon
    // 1 is a kept frame heard again and is counted as a reception, while beacon 4 is new, making 5
    // frames read in all.
    ASSERT_EQ(run({"--archive", archive, "--archive-add", path("pass.kss"), path("later.kss"),
                   "--station", "QS2AA"}),
              0)
        << err_.str();
    EXPECT_EQ(out_.str(),
              "5 frames read: 1 new, 1 receptions of frames already kept, 3 already in the "
              "archive\n");

    ASSERT_EQ(run({"--archive", archive, "--archive-summary"}), 0) << err_.str();
    const nlohmann::json summary = nlohmann::json::parse(out_.str());
    // Frames 1 to 4 are kept once; the receptions count beacon 1 twice, 5 in all. The days are the
    // 4th and the 6th. The stations are QS1GS from its stamp and QS2AA, given for the stamps that
    // name none.
    EXPECT_EQ(summary["frames"], 4);
    EXPECT_EQ(summary["receptions"], 5);
    EXPECT_EQ(summary["days"], 2);
    EXPECT_EQ(summary["stations"], 2);
    EXPECT_EQ(summary["first"], "2017-03-04 10:15:00 UTC");
    EXPECT_EQ(summary["last"], "2017-03-06 23:59:00 UTC");
}

TEST_F(ArchiveCommand, ABackupHoldsTheArchiveAsItStood) {
    const std::string archive = path("archive.sqlite");
    ASSERT_EQ(run({"--archive", archive, "--archive-add", path("pass.kss"), "--station", "QS2AA"}),
              0)
        << err_.str();
    const std::string backup = path("backup.sqlite");
    // The backup writes nothing to standard output. It is taken before later.kss is added, so it
    // must still hold only the first 3 frames.
    ASSERT_EQ(run({"--archive", archive, "--archive-backup", backup}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "");
    ASSERT_EQ(run({"--archive", archive, "--archive-add", path("later.kss")}), 0) << err_.str();

    ASSERT_EQ(run({"--archive", backup, "--archive-summary"}), 0) << err_.str();
    EXPECT_EQ(nlohmann::json::parse(out_.str())["frames"], 3);
    // A backup into a folder that does not exist fails with status 1 and names the path.
    EXPECT_EQ(run({"--archive", archive, "--archive-backup", path("no folder/b.sqlite")}), 1);
    EXPECT_NE(err_.str().find("no folder/b.sqlite"), std::string::npos) << err_.str();
}

TEST_F(ArchiveCommand, ACommandLineNamingAMissingFileChangesNothing) {
    const std::string archive = path("archive.sqlite");
    // Every input is checked before the archive is touched. A missing file gives status 1 and no
    // summary line, and the archive file is never created, even though pass.kss could be read.
    EXPECT_EQ(run({"--archive", archive, "--archive-add", path("missing.kss"), path("pass.kss")}),
              1);
    EXPECT_NE(err_.str().find("missing.kss: No such file or directory"), std::string::npos)
        << err_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(archive)));
}

TEST_F(ArchiveCommand, AnOptionAfterArchiveAddIsNeverTakenForAFile) {
    const std::string other = path("other.sqlite");
    // The name after --archive stays the archive path, and pass.kss is taken as the file to add
    // even though other options come between.
    ASSERT_EQ(run({"--archive-add", "--archive", other, path("pass.kss")}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "3 frames read: 3 new, 0 receptions of frames already kept\n");
    // --station and --archive after --archive-add are read as options, not files. QS9ZZ is given
    // for later.kss, whose stamp names no station.
    ASSERT_EQ(run({"--archive-add", "--station", "QS9ZZ", "--archive", other, path("later.kss")}),
              0)
        << err_.str();
    ASSERT_EQ(run({"--archive", other, "--archive-summary"}), 0) << err_.str();
    const nlohmann::json summary = nlohmann::json::parse(out_.str());
    EXPECT_EQ(summary["frames"], 4);
    EXPECT_EQ(summary["stations"], 2);  // QS1GS from the recording, QS9ZZ given
    // With no file left for --archive-add the run is a usage error, status 2.
    EXPECT_EQ(run({"--archive", other, "--archive-add"}), 2);
    EXPECT_NE(err_.str().find("--archive-add needs at least one FILE"), std::string::npos)
        << err_.str();
}

TEST_F(ArchiveCommand, RefusesWhatIsNotAnArchiveAndLeavesItAlone) {
    // A capture named as the archive must be refused by add and summary alike, with status 1, and
    // its bytes must stay exactly as they were read before.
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
    // --archive alone has nothing to do, and --archive-summary given a capture instead of
    // --archive is refused too; both are usage errors.
    EXPECT_EQ(run({"--archive", path("archive.sqlite")}), 2);
    EXPECT_NE(err_.str().find("--archive needs --archive-add, --archive-summary, --archive-backup"),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(run({"--archive-summary", path("pass.kss")}), 2);
}

// The archive read in place of input files: beacons 1 and 2 heard by QS1GS
// at 10:15 on the 4th, beacon 1 again and beacon 4 by QS2AA at 10:17, beacon
// 3 by QS2AA on the 6th.
class FromArchive : public ArchiveCommand {
  protected:
    // Each test starts from an archive holding both captures, added in one run with QS2AA given
    // for the stamps that name no station.
    void SetUp() override {
        ArchiveCommand::SetUp();
        ASSERT_EQ(run({"--archive", archive_, "--archive-add", path("pass.kss"), path("later.kss"),
                       "--station", "QS2AA"}),
                  0)
            << err_.str();
    }
    // Charge and timestamp of each beacon line of the JSON output.
    std::vector<std::pair<double, std::string>> beacons() const {
        std::vector<std::pair<double, std::string>> seen;
        std::istringstream lines(out_.str());
        for (std::string line; std::getline(lines, line);) {
            const auto json = nlohmann::json::parse(line);
            // Lines without a group are skipped through the empty default of value(); values[5] is
            // the charge each beacon was built with.
            if (json.value("group", "") == "beacon") {
                seen.emplace_back(json["values"][5].get<double>(), json["timestamp"]);
            }
        }
        return seen;
    }
    std::string content(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // This is initialised when the fixture is constructed, before SetUp; dir_ belongs to the base
    // class, which is constructed first, so path() already has the folder.
    const std::string archive_ = path("archive.sqlite");
};

TEST_F(FromArchive, ARangeAndAStationChooseTheFramesInTimeOrder) {
    const std::string t1015 = "2017-03-04 10:15:00 UTC", t1017 = "2017-03-04 10:17:00 UTC",
                      t0306 = "2017-03-06 23:59:00 UTC";
    // Frames come in order of their first reception time: 1 and 2 at 10:15, 4 at 10:17, 3 on the
    // 6th. A --since of 10:16 drops the 10:15 pair, while an --until of 2017-03-06 23:59:00 still
    // keeps beacon 3, stamped at exactly that time. For QS2AA, beacon 1 is kept because QS2AA
    // heard it at 10:17, but it shows QS1GS's 10:15; beacon 2 was heard only by QS1GS.
    const struct {
        std::vector<std::string> filter;
        std::vector<std::pair<double, std::string>> expected;
    } cases[] = {
        {{}, {{1, t1015}, {2, t1015}, {4, t1017}, {3, t0306}}},
        {{"--since", "2017-03-05"}, {{3, t0306}}},
        // A date alone as the end takes its whole day.
        {{"--until", "2017-03-04"}, {{1, t1015}, {2, t1015}, {4, t1017}}},
        {{"--since", "2017-03-04 10:16:00", "--until", "2017-03-06 23:59:00"},
         {{4, t1017}, {3, t0306}}},
        // A frame another station heard first keeps its first time.
        {{"--station", "QS2AA", "--until", "2017-03-04"}, {{1, t1015}, {4, t1017}}},
        {{"--station", "QS1GS"}, {{1, t1015}, {2, t1015}}},
        {{"--station", "QS9ZZ"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--from-archive", "--archive", archive_};
        args.insert(args.end(), c.filter.begin(), c.filter.end());
        std::string trace;
        for (const std::string& a : args) trace += a + " ";
        SCOPED_TRACE(trace);
        ASSERT_EQ(run(args), 0) << err_.str();
        EXPECT_EQ(beacons(), c.expected);
        // An empty selection still exits 0 but says on standard error that no TARVIK-2 frame was
        // found; when any frame is found that message must not appear.
        EXPECT_EQ(err_.str().find("no TARVIK-2 frame") != std::string::npos, c.expected.empty())
            << err_.str();
    }
}

// Every output of the tool works on the archive as on a capture of the same
// frames; the KISS capture and frame file written from it read back the same.
TEST_F(FromArchive, EveryOutputIsAsForACaptureOfTheFrames) {
    // The reference is a capture of exactly the two frames selected by the QS2AA filter up to the
    // 4th, each with the stamp of its first reception.
    Bytes capture;
    append(capture, kissTimestamp("2017-03-04 10:15:00 UTC;QS1GS"));
    append(capture, kissEncode(beaconWithCharge(1)));
    append(capture, kissTimestamp("2017-03-04 10:17:00 UTC;QS2AA"));
    append(capture, kissEncode(beaconWithCharge(4)));
    write("same.kss", capture);
    // The reference outputs are CSV and TLM at beacon position 2, then the JSON lines in a second
    // run, since without --json the first run writes none.
    ASSERT_EQ(run({"--csv", path("capture.csv"), "--tlm", path("capture.tlm"), "--position", "2",
                   path("same.kss")}),
              0)
        << err_.str();
    ASSERT_EQ(run({"--json", path("same.kss")}), 0) << err_.str();
    const std::string json = out_.str();

    const std::vector<std::string> range{"--from-archive", "--archive", archive_,    "--station",
                                         "QS2AA",          "--until",   "2017-03-04"};
    std::vector<std::string> args = range;
    for (const char* more : {"--json", "--position", "2"}) args.emplace_back(more);
    for (const auto& [option, file] : {std::pair{"--csv", "archive.csv"},
                                       {"--tlm", "archive.tlm"},
                                       {"--kiss-out", "archive.kss"},
                                       {"--frames-out", "archive.txt"}}) {
        args.emplace_back(option);
        args.push_back(path(file));
    }
    // One run from the archive writes all four files and the JSON at once, and must print no
    // warning.
    ASSERT_EQ(run(args), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(out_.str(), json);
    EXPECT_EQ(content("archive.csv"), content("capture.csv"));
    EXPECT_EQ(content("archive.tlm"), content("capture.tlm"));
    // The KISS capture and the frame file written from the archive, read back with their format
    // detected, must give the same JSON, timestamps included.
    for (const char* written : {"archive.kss", "archive.txt"}) {
        SCOPED_TRACE(written);
        ASSERT_EQ(run({"--input-format", "auto", path(written)}), 0) << err_.str();
        EXPECT_EQ(out_.str(), json);
    }
}

TEST_F(FromArchive, AMissingOrDamagedArchiveFailsAsAnUnreadableFile) {
    // Reading from a missing archive fails like an unreadable input, with status 1, and must not
    // create the file.
    EXPECT_EQ(run({"--from-archive", "--archive", path("missing.sqlite"), "--csv", path("x.csv")}),
              1);
    EXPECT_NE(err_.str().find("archive " + path("missing.sqlite") + ": no such file"),
              std::string::npos)
        << err_.str();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path("missing.sqlite"))));
    // A capture named as the archive is refused with status 1.
    EXPECT_EQ(run({"--from-archive", "--archive", path("pass.kss")}), 1);
    EXPECT_NE(err_.str().find("not a TARVIK-2 archive"), std::string::npos) << err_.str();
}

TEST_F(FromArchive, UsageErrors) {
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"--from-archive", path("pass.kss")}, "excludes"},
        {{"--from-archive", "--kiss-tcp", "127.0.0.1:8001"}, "excludes"},
        {{"--from-archive", "--serverlog"}, "excludes"},
        {{"--from-archive", "--archive-summary"}, "excludes"},
        {{"--since", "2017-03-04", path("pass.kss")}, "requires --from-archive"},
        {{"--from-archive", "--since", "2017-03-32"}, "--since needs a UTC time"},
        {{"--from-archive", "--until", "2017-03-04T10:00:00"}, "--until needs a UTC time"},
        {{"--from-archive", "--archive", path("archive.sqlite"), "--kiss-out",
          path("archive.sqlite")},
         "is also an input file"},
        {{"--no-archive", path("pass.kss")}, "excludes"},
        {{"--no-archive", "--archive", path("archive.sqlite"), "--kiss-tcp", "127.0.0.1"},
         "excludes"},
    };
    // Each case must exit 2 with the quoted words on standard error; the trace names a case by its
    // first and last argument.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        EXPECT_EQ(run(c.args), 2);
        EXPECT_NE(err_.str().find(c.said), std::string::npos) << err_.str();
    }
}

// Programs adding at the same time, and a program killed while adding: the
// real tool as processes.
// Every run of the tool here is a process of its own, as scripts run it:
// ThreadSanitizer cannot follow the locks of a test process that has started
// programs through QProcess, so the tool's threads run in processes only.
class ArchiveProcesses : public ArchiveCommand {
  protected:
    // This hides the base fixture's in-process run: here the built program runs as its own
    // process, and its output replaces the streams' contents. A run that did not end or did not
    // exit normally gives -1.
    int run(const std::vector<std::string>& args) {
        QStringList list;
        for (const std::string& arg : args) list << QString::fromStdString(arg);
        QProcess tool;
        tool.start(QStringLiteral(TARVIK_DECODE_PROGRAM), list);
        if (!tool.waitForFinished(-1)) return -1;
        out_.str(tool.readAllStandardOutput().toStdString());
        err_.str(tool.readAllStandardError().toStdString());
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }
    // Writes a synthetic capture of the given number of frames, built by syntheticCapture from
    // these options.
    void writePass(const char* name, std::size_t frames, std::uint32_t seed) {
        testing::PassOptions options;
        options.frames = frames;
        options.seed = seed;
        write(name, testing::syntheticCapture(options));
    }
    // Arguments for an add with QS2AA given, used by the QProcess runs that the tests start
    // themselves.
    static QStringList addArgs(const std::string& archive, const std::string& file) {
        return {QStringLiteral("--archive"),     QString::fromStdString(archive),
                QStringLiteral("--archive-add"), QString::fromStdString(file),
                QStringLiteral("--station"),     QStringLiteral("QS2AA")};
    }
    // The summary of an archive, through the tool.
    std::string summaryOf(const std::string& archive) {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros work only in functions returning
        // void; a failed summary still returns whatever was printed.
        EXPECT_EQ(run({"--archive", archive, "--archive-summary"}), 0) << err_.str();
        return out_.str();
    }
};

TEST_F(ArchiveProcesses, TwoProgramsAddingAtOnceBothSucceed) {
    writePass("a.kss", 30'000, 1);
    writePass("b.kss", 30'000, 2);
    const std::string together = path("together.sqlite");
    // Both processes are started before either is waited for, so the two adds into together.sqlite
    // run at the same time.
    QProcess a, b;
    a.start(QStringLiteral(TARVIK_DECODE_PROGRAM), addArgs(together, path("a.kss")));
    b.start(QStringLiteral(TARVIK_DECODE_PROGRAM), addArgs(together, path("b.kss")));
    // Each add must exit normally with status 0 and say nothing on standard error.
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(-1));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(p->readAllStandardError().toStdString(), "");
    }
    // The same two files added one after the other must give an equal summary, so the overlap
    // neither lost nor doubled a frame.
    const std::string apart = path("apart.sqlite");
    for (const char* file : {"a.kss", "b.kss"}) {
        ASSERT_EQ(run({"--archive", apart, "--archive-add", path(file), "--station", "QS2AA"}), 0);
    }
    EXPECT_EQ(summaryOf(together), summaryOf(apart));
}

// Another program may hold the whole archive for a while (one closing
// checkpoints it, a maintenance run locks it): an add waits for it to end
// instead of failing after a few seconds.
TEST_F(ArchiveProcesses, AnAddWaitsWhileAnotherProgramHoldsTheWholeArchive) {
    writePass("a.kss", 2'000, 1);
    writePass("b.kss", 2'000, 2);
    const std::string archive = path("archive.sqlite");
    ASSERT_EQ(run({"--archive", archive, "--archive-add", path("a.kss")}), 0) << err_.str();

    QProcess holder;
    // The sqlite3 shell, found on the PATH, opens the archive. locking_mode EXCLUSIVE with BEGIN
    // EXCLUSIVE keeps every other connection out until COMMIT.
    holder.start(QStringLiteral("sqlite3"), {QString::fromStdString(archive)});
    ASSERT_TRUE(holder.waitForStarted());
    holder.write("PRAGMA locking_mode = EXCLUSIVE;\nBEGIN EXCLUSIVE;\nSELECT 'held';\n");
    // The output of SELECT 'held' shows that the lock is taken before the add starts.
    ASSERT_TRUE(holder.waitForReadyRead(10'000));
    QProcess adding;
    adding.start(QStringLiteral(TARVIK_DECODE_PROGRAM), addArgs(archive, path("b.kss")));
    ASSERT_TRUE(adding.waitForStarted());
    // Held longer than one wait of the database's own.
    if (adding.waitForFinished(7'000)) {
        ADD_FAILURE() << "ended while the archive was held: "
                      << adding.readAllStandardError().toStdString();
    }
    // COMMIT and .quit release the lock, and closing the write channel ends the shell's input.
    holder.write("COMMIT;\n.quit\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10'000));
    // The add may already have ended once the lock was released; waitForFinished on a process that
    // is not running returns false, so it is called only while the add runs.
    if (adding.state() != QProcess::NotRunning) {
        ASSERT_TRUE(adding.waitForFinished(-1));
    }
    // Status 0 shows that the held add went through after waiting.
    EXPECT_EQ(adding.exitCode(), 0) << adding.readAllStandardError().toStdString();

    const std::string apart = path("apart.sqlite");
    for (const char* file : {"a.kss", "b.kss"}) {
        ASSERT_EQ(run({"--archive", apart, "--archive-add", path(file), "--station", "QS2AA"}), 0);
    }
    // The archive must equal one built from a.kss and b.kss with no lock held.
    EXPECT_EQ(summaryOf(archive), summaryOf(apart));
}

TEST_F(ArchiveProcesses, AProgramKilledWhileAddingLosesAndDoublesNothing) {
    writePass("a.kss", 20'000, 1);
    writePass("big.kss", 300'000, 2);
    const std::string archive = path("archive.sqlite");
    ASSERT_EQ(run({"--archive", archive, "--archive-add", path("a.kss")}), 0) << err_.str();
    // The summary taken before the interrupted add, for comparison after the kill.
    const std::string before = summaryOf(archive);

    QProcess adding;
    adding.start(QStringLiteral(TARVIK_DECODE_PROGRAM), addArgs(archive, path("big.kss")));
    ASSERT_TRUE(adding.waitForStarted());
    // Killed once the add has begun writing (or, on a fast machine, when it ends).
    const QFileInfo log(QString::fromStdString(archive + "-wal"));
    // Polls every 2 ms until the archive's -wal file, the SQLite write-ahead log, passes 4,000,000
    // bytes or the add ends. A fresh QFileInfo each time reads the current size rather than a
    // cached one.
    while (adding.state() == QProcess::Running && QFileInfo(log.filePath()).size() < 4'000'000) {
        QThread::msleep(2);
    }
    // kill() ends the process at once (SIGKILL on Unix), without letting it finish its
    // transaction.
    adding.kill();
    adding.waitForFinished(-1);

    // The archive opens and holds what it held (or the whole file, had it ended).
    const std::string afterKill = summaryOf(archive);
    // Only a killed add must leave the archive as it was; an add that ended first may have added
    // the whole file.
    if (adding.exitStatus() == QProcess::CrashExit) {
        EXPECT_EQ(afterKill, before);
    }
    // Adding big.kss again must complete with status 0 from whatever state the kill left behind.
    ASSERT_EQ(run({"--archive", archive, "--archive-add", path("big.kss"), "--station", "QS2AA"}),
              0)
        << err_.str();

    // A fresh archive built from a.kss and big.kss is the reference: equal summaries mean nothing
    // was lost and nothing was counted twice.
    const std::string whole = path("whole.sqlite");
    for (const char* file : {"a.kss", "big.kss"}) {
        ASSERT_EQ(run({"--archive", whole, "--archive-add", path(file), "--station", "QS2AA"}), 0);
    }
    EXPECT_EQ(summaryOf(archive), summaryOf(whole));
}

}  // namespace
}  // namespace tarvik
