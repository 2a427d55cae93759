#include "export_binding.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <vector>

#include "csv_exporter.h"
#include "main_window.h"
#include "sample_capture.h"

namespace tarvik {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The menu items and the button reach the exporters, and conf.ini is honoured.
TEST(ExportBinding, MenuCommandsAndButtonWriteTheirFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shots = dir.filePath(QStringLiteral("shots"));
    writeFile(dir.filePath(QStringLiteral("conf.ini")),
              ("# screenshots elsewhere\r\nimage_path = " + shots + "\r\n").toLocal8Bit());
    const auto capture = testing::syntheticCapture({});
    writeFile(dir.filePath(QStringLiteral("pass.kss")),
              QByteArray(reinterpret_cast<const char*>(capture.data()),
                         static_cast<qsizetype>(capture.size())));

    MainWindow window;
    bindExports(window, {.programDirectory = dir.path()});
    window.writeCsvAction->trigger();
    EXPECT_EQ(window.statusText(), QStringLiteral("no input file"));

    window.openFiles({dir.filePath(QStringLiteral("pass.kss"))});
    window.writeCsvAction->trigger();
    EXPECT_EQ(window.statusText(),
              dir.filePath(QStringLiteral("pass.csv")) + QStringLiteral(" has been written"));
    window.writeTlmAction->trigger();
    EXPECT_EQ(window.statusText(),
              dir.filePath(QStringLiteral("pass.tlm")) + QStringLiteral(" has been written"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("pass.tlm"))));

    // The folder does not exist: the bitmap cannot be written, and "B" and "S" come back.
    window.show();
    window.widgets().screenshotButton->click();
    EXPECT_TRUE(window.statusText().startsWith(QStringLiteral("screenshot failed: ") + shots))
        << window.statusText().toStdString();
    EXPECT_TRUE(window.widgets().screenshotButton->isVisible());
    EXPECT_TRUE(window.widgets().barFormBox->isVisible());
}

void writeCapture(const QString& path, const testing::PassOptions& options) {
    const auto capture = testing::syntheticCapture(options);
    writeFile(path, QByteArray(reinterpret_cast<const char*>(capture.data()),
                               static_cast<qsizetype>(capture.size())));
}

// An open command chosen while "Write CSV File" runs (from the export's own
// event-loop runs) waits: the store the export walks stays as it is, and the
// file comes out whole.
TEST(ExportBinding, OpenCommandsWaitForARunningExport) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.kss"));
    const QString small = dir.filePath(QStringLiteral("small.kss"));
    writeCapture(big, {.frames = 100'000});  // a CSV file that takes a good while to write
    writeCapture(small, {.frames = 10});
    MainWindow window;
    bindExports(window, {.programDirectory = dir.path()});
    window.openFiles({big});
    const std::size_t beacons = window.store().count(RecordGroup::Beacon);
    ASSERT_GT(beacons, 4 * CsvExporter::kLinesPerProgress);

    bool tried = false;
    bool exportWasRunning = false;
    QString statusWhenTried;
    std::size_t beaconsAfterTry = 0;
    // Runs at the export's first event-loop run.
    QTimer::singleShot(0, &window, [&] {
        tried = true;
        exportWasRunning = window.isExportRunning();
        window.openFiles({small});
        statusWhenTried = window.statusText();
        beaconsAfterTry = window.store().count(RecordGroup::Beacon);
    });
    window.writeCsvAction->trigger();
    ASSERT_TRUE(tried);
    EXPECT_TRUE(exportWasRunning);
    EXPECT_EQ(statusWhenTried, exportInProgressText());
    EXPECT_EQ(beaconsAfterTry, beacons);
    EXPECT_EQ(window.inputPath(), big);
    const QString csv = dir.filePath(QStringLiteral("big.csv"));
    EXPECT_EQ(window.statusText(), csv + QStringLiteral(" has been written"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\r\n"), static_cast<qsizetype>(beacons + 1));

    // Once the export is done the command runs.
    window.openFiles({small});
    EXPECT_EQ(window.inputPath(), small);
    EXPECT_LT(window.store().count(RecordGroup::Beacon), beacons);
}

// Sets PATH for one test and puts the old one back.
class PathVariable {
  public:
    explicit PathVariable(const QByteArray& value) : old_(qgetenv("PATH")) {
        qputenv("PATH", value);
    }
    ~PathVariable() { qputenv("PATH", old_); }
    PathVariable(const PathVariable&) = delete;
    PathVariable& operator=(const PathVariable&) = delete;

  private:
    QByteArray old_;
};

bool containsColour(const QImage& image, const QColor& colour) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (rgb.pixelColor(x, y) == colour) return true;
        }
    }
    return false;
}

// The screenshot of the real window leaves out the "B" box and the "S"
// button, which are painted in a colour found nowhere else so any trace shows.
TEST(ExportBinding, TheScreenshotLeavesOutBAndS) {
    QTemporaryDir dir;
    const QString shots = dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(shots));
    writeFile(dir.filePath(QStringLiteral("conf.ini")),
              ("image_path = " + shots + "\r\n").toLocal8Bit());
    writeCapture(dir.filePath(QStringLiteral("pass.kss")), {});
    // A converter that does nothing, so that no "not found" box waits for a click.
    QTemporaryDir bin;
    writeFile(bin.filePath(QStringLiteral("nconvert")), "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(bin.filePath(QStringLiteral("nconvert")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const PathVariable path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));

    MainWindow window;
    bindExports(window, {.programDirectory = dir.path()});
    window.openFiles({dir.filePath(QStringLiteral("pass.kss"))});
    const QColor marker(255, 0, 255);
    const QString paint =
        QStringLiteral("background-color: rgb(255,0,255); color: rgb(255,0,255);");
    window.widgets().barFormBox->setStyleSheet(paint);
    window.widgets().screenshotButton->setStyleSheet(paint);
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(containsColour(window.clientArea()->grab().toImage(), marker));

    window.widgets().screenshotButton->click();
    const QString bitmap = shots + QStringLiteral("/tarvik2_pass.bmp");
    EXPECT_EQ(window.statusText(),
              QStringLiteral("/tarvik2_pass.png converted and saved").prepend(shots));
    const QImage saved(bitmap);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), window.clientArea()->size());
    EXPECT_FALSE(containsColour(saved, marker));
    EXPECT_TRUE(window.widgets().screenshotButton->isVisible());
    EXPECT_TRUE(window.widgets().barFormBox->isVisible());
}

// "Write CSV File" chosen while a file is read (from inside a yield) says
// why it waits; once the read is done it writes the whole selection.
TEST(ExportBinding, WriteCsvFileDuringAReadSaysWhyItWaits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray many;
    const auto capture = testing::syntheticCapture({});
    for (int i = 0; i < 20; ++i) {
        many.append(reinterpret_cast<const char*>(capture.data()),
                    static_cast<qsizetype>(capture.size()));
    }
    const QString path = dir.filePath(QStringLiteral("pass.kss"));
    writeFile(path, many);
    MainWindow window;
    bindExports(window, {.programDirectory = dir.path()});
    window.setReadYieldInterval(0);
    QString statusDuringRead;
    QTimer poke;
    poke.setInterval(0);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (window.beaconsBeingRead() == 0) return;
        poke.stop();
        window.writeCsvAction->trigger();
        statusDuringRead = window.statusText();
    });
    poke.start();
    window.openFiles({path});
    EXPECT_EQ(statusDuringRead, csvWaitsForReadText());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pass.csv"))));
    window.writeCsvAction->trigger();
    EXPECT_EQ(window.statusText(),
              dir.filePath(QStringLiteral("pass.csv")) + QStringLiteral(" has been written"));
}

// The CSV file is written aside from the window's thread; the status line
// still tells the outcome: written, or failed with the reason.
TEST(ExportBinding, WriteCsvFileReportsTheOutcomeOfItsWrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto capture = testing::syntheticCapture({});
    const QByteArray bytes(reinterpret_cast<const char*>(capture.data()),
                           static_cast<qsizetype>(capture.size()));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("gone")));
    const QString kept = dir.filePath(QStringLiteral("pass.kss"));
    const QString gone = dir.filePath(QStringLiteral("gone/pass.kss"));
    writeFile(kept, bytes);
    writeFile(gone, bytes);
    MainWindow window;
    bindExports(window, {.programDirectory = dir.path()});

    window.openFiles({kept});
    window.writeCsvAction->trigger();
    EXPECT_EQ(window.statusText(),
              dir.filePath(QStringLiteral("pass.csv")) + QStringLiteral(" has been written"));
    EXPECT_FALSE(window.isExportRunning());

    // The folder of the input goes away after reading: the file cannot be written.
    window.openFiles({gone});
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("gone"))).removeRecursively());
    window.writeCsvAction->trigger();
    EXPECT_TRUE(window.statusText().startsWith(QStringLiteral("export failed: ") +
                                               dir.filePath(QStringLiteral("gone/pass.csv"))))
        << window.statusText().toStdString();
    EXPECT_FALSE(window.isExportRunning());
}

// An input whose folder cannot be written still has a way out: the "As…"
// commands write the same files where the user chooses.
TEST(ExportBinding, WriteAsCommandsWriteWhereTheUserChooses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto capture = testing::syntheticCapture({});
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("gone")));
    const QString gone = dir.filePath(QStringLiteral("gone/pass.kss"));
    writeFile(gone, QByteArray(reinterpret_cast<const char*>(capture.data()),
                               static_cast<qsizetype>(capture.size())));
    struct Asked {
        QString title;
        QString suggested;
        QString filter;
    };
    std::vector<Asked> asked;
    QString answer;
    MainWindow window;
    bindExports(window, {.programDirectory = dir.path()},
                [&](const QString& title, const QString& suggested, const QString& filter) {
                    asked.push_back({title, suggested, filter});
                    return answer;
                });

    // Nothing read: nothing to write, nothing asked.
    window.writeCsvAsAction->trigger();
    window.writeTlmAsAction->trigger();
    EXPECT_EQ(window.statusText(), QStringLiteral("no input file"));
    EXPECT_TRUE(asked.empty());

    window.openFiles({gone});
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("gone"))).removeRecursively());
    window.writeCsvAction->trigger();
    ASSERT_TRUE(window.statusText().startsWith(QStringLiteral("export failed: ")))
        << window.statusText().toStdString();

    const struct {
        QAction* command;
        const char* title;
        const char* name;
        const char* pattern;
    } commands[] = {
        {window.writeCsvAsAction, "Write CSV File As", "chosen.csv", "*.csv"},
        {window.writeTlmAsAction, "Write TLM File As", "chosen.tlm", "*.tlm"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.title);
        asked.clear();
        // The user cancels: nothing is written, the status line stays.
        answer.clear();
        const QString before = window.statusText();
        c.command->trigger();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(asked[0].suggested,
                  dir.filePath(QStringLiteral("gone/pass") + QString::fromUtf8(c.name).mid(6)));
        EXPECT_TRUE(asked[0].filter.contains(QString::fromUtf8(c.pattern)));
        EXPECT_EQ(window.statusText(), before);

        answer = dir.filePath(QString::fromUtf8(c.name));
        c.command->trigger();
        EXPECT_EQ(window.statusText(), answer + QStringLiteral(" has been written"));
        EXPECT_GT(QFileInfo(answer).size(), 0);
        EXPECT_FALSE(window.isExportRunning());
    }
    // The CSV file holds every beacon record below its header line.
    QFile csv(dir.filePath(QStringLiteral("chosen.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count("\r\n"),
              static_cast<qsizetype>(window.store().count(RecordGroup::Beacon)) + 1);
}

// Installed, the program's folder is read-only: "S" saves into the user's
// Pictures folder, made when missing, and writes nothing beside the program.
TEST(ExportBinding, ScreenshotsOfAnInstalledProgramGoToPictures) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("bin")));
    const QString pictures = dir.filePath(QStringLiteral("home/Pictures"));
    MainWindow window;
    bindExports(window, {.programDirectory = dir.filePath(QStringLiteral("bin")),
                         .programDirectoryWritable = false,
                         .userConfigDirectory = dir.filePath(QStringLiteral("home/.config")),
                         .picturesDirectory = pictures});
    window.show();
    window.widgets().screenshotButton->click();
    EXPECT_EQ(window.statusText(), pictures + QStringLiteral("/tarvik2_.png converted and saved"));
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files),
              (QStringList{QStringLiteral("tarvik2_.bmp"), QStringLiteral("tarvik2_.png")}));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("bin"))).isEmpty());
}

TEST(ExportBinding, ConfIniCanHideTheButton) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("conf.ini")), "Screenshot=no\r\n");
    MainWindow window;
    bindExports(window, {.programDirectory = dir.path()});
    window.show();
    EXPECT_FALSE(window.widgets().screenshotButton->isVisible());
}

}  // namespace
}  // namespace tarvik
