#include "decode_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "channel_catalogue.h"
#include "main_window.h"
#include "frame_builder.h"
#include "kiss_reader.h"
#include "selection_order.h"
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

// What a pass was built from, record by record: the values handed to the
// frame builder and the timestamp each record must carry. This is the
// expectation the golden file and the CSV are checked against, so that
// neither is only compared with the tool's own output.
struct BuiltRecord {
    RecordGroup group;
    std::string timestamp;
    Bytes frame;
    ChannelValues values;
};
struct BuiltPass {
    Bytes capture;
    std::vector<BuiltRecord> records;
    std::string bulletins;
};

// A small pass with every kind of packet and text worth checking in the output.
BuiltPass mixedPass(double firstCharge) {
    BuiltPass pass;
    auto add = [&pass](RecordGroup group, const std::string& timestamp, const ChannelValues& v) {
        const Bytes frame = testing::packetFrame(group, v);
        testing::append(pass.capture, testing::kissEncode(frame));
        pass.records.push_back({group, timestamp, frame, v});
    };
    const std::string stamp = "2017-03-04 10:15:00 UTC";
    testing::append(pass.capture, testing::kissTimestamp(stamp + ";GS1"));
    ChannelValues beacon{};
    beacon[0] = 30; beacon[2] = 90061; beacon[3] = 3697619640; beacon[4] = 75;
    beacon[5] = firstCharge; beacon[7] = 40000; beacon[8] = -120; beacon[9] = 22.5; beacon[20] = -3.5;
    add(RecordGroup::Beacon, stamp, beacon);
    ChannelValues mem{};
    mem[21] = 30; mem[23] = 1;
    add(RecordGroup::Mem, stamp, mem);
    ChannelValues adcs{};
    adcs[31] = 1; adcs[40] = 0.1; adcs[41] = std::numeric_limits<double>::quiet_NaN();
    adcs[42] = -std::numeric_limits<double>::infinity(); adcs[86] = 50000;
    add(RecordGroup::Adcs, stamp, adcs);
    pass.records.back().values[40] = static_cast<double>(0.1f);  // a 32-bit float field
    testing::append(pass.capture, testing::kissEncode(testing::bulletinFrame("Gr\xFC\xDF" "e from QS1GS")));
    pass.bulletins = "Gr\xFC\xDF" "e from QS1GS\r\n";
    testing::append(pass.capture, testing::kissTimestamp("local time"));  // no "UTC": no timestamp
    beacon[5] = 50; beacon[4] = 192;
    add(RecordGroup::Beacon, "", beacon);
    return pass;
}

Bytes mixedCapture(double firstCharge) { return mixedPass(firstCharge).capture; }

// Both files as the tool reads them (A.kss sorts before b.kss): every beacon,
// then every MEM and every ADCS record, files in order within each list.
BuiltPass bothFiles() {
    const BuiltPass a = mixedPass(11);
    const BuiltPass b = mixedPass(87);
    BuiltPass out;
    for (RecordGroup g : kAllGroups) {
        for (const BuiltPass* p : {&a, &b}) {
            for (const BuiltRecord& r : p->records) {
                if (r.group == g) out.records.push_back(r);
            }
        }
    }
    out.bulletins = a.bulletins + b.bulletins;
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

// The committed golden file holds what the pass was built from, checked
// without the tool: a regenerated file that drifts from it fails here.
TEST(MixedGoldenFile, HoldsThePassAsBuilt) {
    const QByteArray golden = readAll(QStringLiteral(TARVIK_GOLDEN_DIR "/mixed.jsonl"));
    const QList<QByteArray> lines = golden.split('\n');
    const BuiltPass pass = bothFiles();
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(pass.records.size() + 2));  // bulletins, final newline
    EXPECT_TRUE(lines.back().isEmpty());
    std::size_t position = 0;
    for (std::size_t i = 0; i < pass.records.size(); ++i) {
        const BuiltRecord& r = pass.records[i];
        SCOPED_TRACE("line " + std::to_string(i + 1));
        const auto line = nlohmann::json::parse(lines[static_cast<qsizetype>(i)].toStdString());
        position = i > 0 && pass.records[i - 1].group == r.group ? position + 1 : 1;
        const char* const groups[] = {"beacon", "mem", "adcs"};
        EXPECT_EQ(line.at("group"), groups[static_cast<int>(r.group)]);
        EXPECT_EQ(line.at("position"), position);
        EXPECT_EQ(line.at("timestamp"), r.timestamp);
        std::string hex;  // the information field: the frame from its 17th byte on
        for (std::size_t k = 16; k < r.frame.size(); ++k) {
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02X ", r.frame[k]);
            hex += pair;
        }
        EXPECT_EQ(line.at("hex"), hex);
        const auto& values = line.at("values");
        ASSERT_EQ(values.size(), static_cast<std::size_t>(kChannelCount));
        for (int c = 0; c < kChannelCount; ++c) {
            const double v = r.values[static_cast<std::size_t>(c)];
            const auto& got = values[static_cast<std::size_t>(c)];
            if (std::isnan(v)) {
                EXPECT_EQ(got, "NaN") << "channel " << c;
            } else if (std::isinf(v)) {
                EXPECT_EQ(got, v > 0 ? "Infinity" : "-Infinity") << "channel " << c;
            } else {
                EXPECT_TRUE(got.is_number() && got.get<double>() == v) << "channel " << c << ": " << got;
                // Whole numbers are written as integers.
                EXPECT_EQ(got.is_number_integer(), v == std::trunc(v)) << "channel " << c;
            }
        }
    }
    const auto last = nlohmann::json::parse(lines[lines.size() - 2].toStdString());
    EXPECT_EQ(last.at("bulletins"), latin1ToUtf8(pass.bulletins));
}

// The CSV as a reader of the file expects it, built without the exporter:
// the catalogue's names, then every beacon's 105 values with two decimals
// and the German decimal comma, each field followed by ";", lines in CR LF.
QByteArray expectedCsv(const BuiltPass& pass) {
    QByteArray csv;
    for (const ChannelSpec& row : ChannelCatalogue::all()) {
        csv.append(row.name.data(), static_cast<qsizetype>(row.name.size()));
        csv.append(';');
    }
    csv.append("\r\n");
    for (const BuiltRecord& r : pass.records) {
        if (r.group != RecordGroup::Beacon) continue;
        for (double v : r.values) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f;", v);
            csv.append(QByteArray(text).replace('.', ','));
        }
        csv.append("\r\n");
    }
    return csv;
}

TEST_F(DecodeCommand, CsvAndTlmAsTheWindowWritesThem) {
    const QString csv = path("tool.csv");
    const QString tlm = path("tool.tlm");
    ASSERT_EQ(run({"--csv", csv.toStdString(), "--tlm", tlm.toStdString(), "--position", "2",
                   path("b.kss").toStdString(), path("A.kss").toStdString()}),
              0)
        << err_.str();
    EXPECT_TRUE(out_.str().empty());  // no JSON unless asked for
    EXPECT_EQ(readAll(csv), expectedCsv(bothFiles()));

    MainWindow window;
    window.openFiles({path("b.kss"), path("A.kss")});
    window.widgets().navigator->setValue(2);
    QStringList texts;
    for (int box = 0; box <= 105; ++box) texts << window.valueBoxText(box);
    ASSERT_TRUE(TlmExporter::write(window.inputPath(), texts).written);
    EXPECT_EQ(readAll(tlm), readAll(path("b.tlm")));  // named after the last file read
    EXPECT_TRUE(readAll(tlm).contains("04.03.2017 12:34"));  // the locale's dates
}

TEST_F(DecodeCommand, BadUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                   // no file
        {"--bogus", "a.kss"},                 // unknown option
        {"--position", "0", "--tlm", "x", "a.kss"},
        {"--position", "many", "a.kss"},
        {"--csv", "", "a.kss"},  // an unset shell variable is no "not given"
        {"--tlm", "", "--position", "999", "a.kss"},
        {"--csv"},                            // option without its value
    };
    // The problem in one line and where to read more; not the whole help.
    const std::string hint = "Try 'tarvik2-decode --help' for more information.\n";
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "" : args[0]);
        EXPECT_EQ(run(args), 2);
        const std::string err = err_.str();
        EXPECT_TRUE(err.starts_with("tarvik2-decode: ")) << err;
        EXPECT_TRUE(err.ends_with("\n" + hint)) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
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

// A damaged input says what was thrown away, one line per file, and does not
// pass for a short one; a whole file adds no line.
TEST_F(DecodeCommand, DroppedBytesAndLinesAreToldPerFile) {
    Bytes damaged = {'n', 'o', 'i', 's', 'e'};
    testing::append(damaged, mixedCapture(11));
    testing::append(damaged, {0xC0, 0x00, 0xDB, 0x41});  // a bad escape
    Bytes longFrame = testing::emptyFrame(1, 2, 600);
    testing::append(damaged, testing::kissEncode(longFrame));
    writeBytes(path("damaged.kss"), damaged);
    QFile log(path("station.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("# heading\r\n");
    log.write(testing::serverLogLine("2017-03-04 10:15:00", testing::beaconWithCharge(5)).c_str());
    log.close();

    EXPECT_EQ(run({"--csv", path("out.csv").toStdString(), path("damaged.kss").toStdString(),
                   path("A.kss").toStdString()}),
              0);
    EXPECT_EQ(err_.str(), "tarvik2-decode: " + path("damaged.kss").toStdString() +
                              ": dropped 5 bytes before the first frame, 1 bad escape, 89 bytes "
                              "past the 512th byte of a frame\n");
    EXPECT_EQ(readAll(path("out.csv")).count("\r\n"), 5);  // header, 2 + 2 beacons

    EXPECT_EQ(run({"--serverlog", path("station.log").toStdString()}), 0);
    EXPECT_EQ(err_.str(),
              "tarvik2-decode: " + path("station.log").toStdString() + ": dropped 1 unreadable line\n");
    EXPECT_NE(out_.str().find("\"group\":\"beacon\""), std::string::npos);
}

// An output that would overwrite an input, or two outputs into one file, is
// refused before anything is read or written; files are compared, not texts.
TEST_F(DecodeCommand, OutputsNamingAnInputOrEachOtherAreBadUsage) {
    const QByteArray capture = readAll(path("A.kss"));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(QFile::link(path("A.kss"), path("link.kss")));
    ASSERT_EQ(::link(QFile::encodeName(path("A.kss")).constData(), QFile::encodeName(path("hard.kss")).constData()), 0);
    writeBytes(path("x.csv"), {});
    ASSERT_TRUE(QFile::link(path("x.csv"), path("x-link.csv")));
    const std::string a = path("A.kss").toStdString();
    const std::string d = dir_.path().toStdString();
    const std::vector<std::vector<std::string>> cases = {
        {"--csv", a, a},
        {"--tlm", d + "/./A.kss", a},
        {"--csv", d + "/sub/../A.kss", a},
        {"--csv", d + "/link.kss", a},
        {"--csv", d + "/hard.kss", a},
        {"--csv", a, path("b.kss").toStdString(), d + "/link.kss"},
        {"--csv", d + "/o.csv", "--tlm", d + "/./o.csv", a},
        {"--csv", d + "/o.csv", "--tlm", d + "/sub/../o.csv", a},
        {"--csv", d + "/x.csv", "--tlm", d + "/x-link.csv", a},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(run(args), 2) << args[1] << " " << args[2];
        EXPECT_FALSE(err_.str().empty());
    }
    EXPECT_EQ(readAll(path("A.kss")), capture);
    EXPECT_EQ(readAll(path("x.csv")), QByteArray());
    EXPECT_FALSE(QFile::exists(path("o.csv")));
    // Different files in one folder are fine.
    EXPECT_EQ(run({"--csv", d + "/A.csv", "--tlm", d + "/A.tlm", a}), 0) << err_.str();
}

// Files named relatively are read in the order of their full paths, in the
// tool as in the window started with the same names.
TEST_F(DecodeCommand, RelativeNamesSortAsFullPaths) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    const std::vector<std::vector<std::string>> cases = {
        {"./b.kss", "A.kss"},
        {"b.kss", "./A.kss"},
        {"sub/../b.kss", "A.kss"},
        {path("b.kss").toStdString(), "sub/../A.kss"},
    };
    for (const auto& names : cases) {
        SCOPED_TRACE(names[0] + " " + names[1]);
        EXPECT_EQ(run({"--csv", "tool.csv", names[0], names[1]}), 0) << err_.str();
        EXPECT_EQ(readAll(path("tool.csv")), expectedCsv(bothFiles()));

        QStringList given;
        for (const std::string& n : names) given << QString::fromStdString(n);
        MainWindow window;
        window.openFiles(fullPaths(given));
        std::vector<double> charges;
        for (std::size_t n = 1; n <= window.store().count(RecordGroup::Beacon); ++n) {
            charges.push_back(window.store().valueAt(RecordGroup::Beacon, n, 5));
        }
        EXPECT_EQ(charges, (std::vector<double>{11, 50, 87, 50}));
    }
    QDir::setCurrent(before);
}

// The tool run as its own process, its standard output and error in files or
// a pipe; the arguments and the environment as the system's bytes.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

enum class Output { File, DevFull, ClosedPipe };

Finished runTool(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 Output output, const QTemporaryDir& dir) {
    const std::string outPath = dir.filePath(QStringLiteral("stdout")).toStdString();
    const std::string errPath = dir.filePath(QStringLiteral("stderr")).toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeEnds[2] = {-1, -1};
    if (output == Output::ClosedPipe) {
        EXPECT_EQ(::pipe(pipeEnds), 0);
        ::close(pipeEnds[0]);  // nobody will ever read
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                         output == Output::DevFull ? "/dev/full" : outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv{TARVIK_DECODE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<std::string> env = environment;
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // An ignored SIGPIPE stays ignored in the child, as under a shell that ignores it.
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    pid_t pid = 0;
    Finished done;
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        done.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    std::signal(SIGPIPE, oldPipe);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    done.out = readAll(QString::fromStdString(outPath)).toStdString();
    done.err = readAll(QString::fromStdString(errPath)).toStdString();
    return done;
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What does not reach standard output is a failure, told on standard error.
TEST_F(DecodeCommand, FailedWritesToStandardOutputAreReported) {
    const struct {
        const char* name;
        Output output;
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {"JSON to a full device", Output::DevFull, {}, "No space left on device"},
        {"JSON to a closed pipe", Output::ClosedPipe, {}, "Broken pipe"},
        {"CSV to /dev/stdout, a full device", Output::DevFull, {"--csv", "/dev/stdout"}, "No space left on device"},
        {"CSV to /dev/stdout, a closed pipe", Output::ClosedPipe, {"--csv", "/dev/stdout"}, "Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.push_back(path("A.kss").toStdString());
        const Finished done = runTool(args, {}, c.output, dir_);
        EXPECT_EQ(done.status, 1);
        EXPECT_NE(done.err.find(c.reason), std::string::npos) << done.err;
    }
}

// /dev/stdout reaches standard output, whether it is a file or a pipe.
TEST_F(DecodeCommand, CsvToStandardOutput) {
    const Finished done = runTool({"--csv", "/dev/stdout", path("b.kss").toStdString(), path("A.kss").toStdString()},
                                  {}, Output::File, dir_);
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(QByteArray::fromStdString(done.out).count("\r\n"), 5);  // header and four beacons
}

// A file name that is no valid UTF-8 is opened by its bytes, under the C
// locale and under a UTF-8 one.
TEST_F(DecodeCommand, FileNamesAreTheSystemsBytes) {
    const std::string name = dir_.path().toStdString() + "/pass\xE9.kss";
    {
        const Bytes capture = mixedCapture(11);
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(capture.data()), static_cast<std::streamsize>(capture.size()));
    }
    const std::string csv = dir_.path().toStdString() + "/out.csv";
    for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
        SCOPED_TRACE(locale);
        const Finished json = runTool({name}, {locale}, Output::File, dir_);
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(QByteArray::fromStdString(json.out).count("\"group\":\"beacon\""), 2);
        const Finished exported = runTool({"--csv", csv, name}, {locale}, Output::File, dir_);
        EXPECT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(readAll(QString::fromStdString(csv)).count("\r\n"), 3);
    }
}

// Output names are the system's bytes as well: each output lands in the
// file named, and a name that is no valid UTF-8 never becomes another file,
// least of all an input whose name reads the same once decoded.
TEST_F(DecodeCommand, OutputNamesAreTheSystemsBytes) {
    const std::string d = dir_.path().toStdString() + "/";
    const std::string input = d + "in_\xEF\xBF\xBD.kss";  // "in_" U+FFFD ".kss"
    const Bytes capture = mixedCapture(11);
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(capture.data()),
               static_cast<std::streamsize>(capture.size()));
    const std::string before = contentOf(input);
    const auto entries = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path().toStdString())) {
            names.insert(e.path().filename().string());
        }
        return names;
    };
    std::set<std::string> inputs = entries();
    inputs.insert({"stdout", "stderr"});  // the tool's own, see runTool
    for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
        SCOPED_TRACE(locale);
        const Finished done =
            runTool({"--csv", d + "in_\xE9.kss", input}, {locale}, Output::File, dir_);
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(contentOf(input), before);
        EXPECT_EQ(QByteArray::fromStdString(contentOf(d + "in_\xE9.kss")).count("\r\n"), 3);
        std::filesystem::remove(d + "in_\xE9.kss");

        const Finished all =
            runTool({"--csv", d + "o_\xE9.csv", "--tlm", d + "o_\xE9.tlm", "--kiss-out",
                     d + "o_\xE9.kss", "--frames-out", d + "o_\xE9.txt", input},
                    {locale}, Output::File, dir_);
        EXPECT_EQ(all.status, 0) << all.err;
        std::set<std::string> written = entries();
        for (const std::string& name : inputs) written.erase(name);
        EXPECT_EQ(written,
                  (std::set<std::string>{"o_\xE9.csv", "o_\xE9.kss", "o_\xE9.tlm", "o_\xE9.txt"}));
        for (const std::string& name : written) {
            EXPECT_FALSE(contentOf(d + name).empty()) << name;
            std::filesystem::remove(d + name);
        }
    }
}

TEST(Latin1ToUtf8, EveryByteIsItsCharacter) {
    EXPECT_EQ(latin1ToUtf8("Gr\xFC\xDF" "e \xB5T"), "Gr\xC3\xBC\xC3\x9F" "e \xC2\xB5T");
    EXPECT_EQ(latin1ToUtf8(std::string("\0\x7F\x80\xFF", 4)), std::string("\0\x7F\xC2\x80\xC3\xBF", 6));
}

}  // namespace
}  // namespace tarvik
