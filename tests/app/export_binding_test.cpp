#include "export_binding.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>

#include "form1.h"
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
              QByteArray(reinterpret_cast<const char*>(capture.data()), static_cast<qsizetype>(capture.size())));

    Form1 window;
    bindExports(window, {.programDirectory = dir.path()});
    window.WriteCSVFile->trigger();
    EXPECT_EQ(window.statusText(), QStringLiteral("no input file"));

    window.openFiles({dir.filePath(QStringLiteral("pass.kss"))});
    window.WriteCSVFile->trigger();
    EXPECT_EQ(window.statusText(), dir.filePath(QStringLiteral("pass.csv")) + QStringLiteral(" has been written"));
    window.WriteTLMFile->trigger();
    EXPECT_EQ(window.statusText(), dir.filePath(QStringLiteral("pass.tlm")) + QStringLiteral(" has been written"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("pass.tlm"))));

    // The folder does not exist: the bitmap cannot be written, and "B" and "S" come back.
    window.show();
    window.widgets().Command1->click();
    EXPECT_TRUE(window.statusText().startsWith(QStringLiteral("screenshot failed: ") + shots))
        << window.statusText().toStdString();
    EXPECT_TRUE(window.widgets().Command1->isVisible());
    EXPECT_TRUE(window.widgets().Check1->isVisible());
}

TEST(ExportBinding, OpenCommandsWaitForARunningExport) {
    QTemporaryDir dir;
    const auto capture = testing::syntheticCapture({});
    writeFile(dir.filePath(QStringLiteral("pass.kss")),
              QByteArray(reinterpret_cast<const char*>(capture.data()), static_cast<qsizetype>(capture.size())));
    Form1 window;
    window.setExportRunning(true);
    window.openFiles({dir.filePath(QStringLiteral("pass.kss"))});
    EXPECT_EQ(window.statusText(), exportInProgressText());
    EXPECT_EQ(window.store().count(RecordGroup::Beacon), 0u);
    window.setExportRunning(false);
    window.openFiles({dir.filePath(QStringLiteral("pass.kss"))});
    EXPECT_GT(window.store().count(RecordGroup::Beacon), 0u);
}

// "Write CSV File" chosen while a file is read (from inside a yield) says
// why it waits; once the read is done it writes the whole selection.
TEST(ExportBinding, WriteCsvFileDuringAReadSaysWhyItWaits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray many;
    const auto capture = testing::syntheticCapture({});
    for (int i = 0; i < 20; ++i) {
        many.append(reinterpret_cast<const char*>(capture.data()), static_cast<qsizetype>(capture.size()));
    }
    const QString path = dir.filePath(QStringLiteral("pass.kss"));
    writeFile(path, many);
    Form1 window;
    bindExports(window, {.programDirectory = dir.path()});
    window.setReadYieldInterval(0);
    QString statusDuringRead;
    QTimer poke;
    poke.setInterval(0);
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (!window.isReading() || window.store().count(RecordGroup::Beacon) == 0) return;
        poke.stop();
        window.WriteCSVFile->trigger();
        statusDuringRead = window.statusText();
    });
    poke.start();
    window.openFiles({path});
    EXPECT_EQ(statusDuringRead, csvWaitsForReadText());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pass.csv"))));
    window.WriteCSVFile->trigger();
    EXPECT_EQ(window.statusText(), dir.filePath(QStringLiteral("pass.csv")) + QStringLiteral(" has been written"));
}

// The CSV file is written aside from the window's thread; the status line
// still tells the outcome: written, or failed with the reason.
TEST(ExportBinding, WriteCsvFileReportsTheOutcomeOfItsWrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto capture = testing::syntheticCapture({});
    const QByteArray bytes(reinterpret_cast<const char*>(capture.data()), static_cast<qsizetype>(capture.size()));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("gone")));
    const QString kept = dir.filePath(QStringLiteral("pass.kss"));
    const QString gone = dir.filePath(QStringLiteral("gone/pass.kss"));
    writeFile(kept, bytes);
    writeFile(gone, bytes);
    Form1 window;
    bindExports(window, {.programDirectory = dir.path()});

    window.openFiles({kept});
    window.WriteCSVFile->trigger();
    EXPECT_EQ(window.statusText(), dir.filePath(QStringLiteral("pass.csv")) + QStringLiteral(" has been written"));
    EXPECT_FALSE(window.isExportRunning());

    // The folder of the input goes away after reading: the file cannot be written.
    window.openFiles({gone});
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("gone"))).removeRecursively());
    window.WriteCSVFile->trigger();
    EXPECT_TRUE(window.statusText().startsWith(QStringLiteral("export failed: ") +
                                               dir.filePath(QStringLiteral("gone/pass.csv"))))
        << window.statusText().toStdString();
    EXPECT_FALSE(window.isExportRunning());
}

// Installed, the program's folder is read-only: "S" saves into the user's
// Pictures folder, made when missing, and writes nothing beside the program.
TEST(ExportBinding, ScreenshotsOfAnInstalledProgramGoToPictures) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("bin")));
    const QString pictures = dir.filePath(QStringLiteral("home/Pictures"));
    Form1 window;
    bindExports(window, {.programDirectory = dir.filePath(QStringLiteral("bin")),
                         .programDirectoryWritable = false,
                         .userConfigDirectory = dir.filePath(QStringLiteral("home/.config")),
                         .picturesDirectory = pictures});
    window.show();
    window.widgets().Command1->click();
    EXPECT_EQ(window.statusText(),
              pictures + QStringLiteral("/tarvik2_.png converted and saved"));
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files),
              (QStringList{QStringLiteral("tarvik2_.bmp"), QStringLiteral("tarvik2_.png")}));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("bin"))).isEmpty());
}

TEST(ExportBinding, ConfIniCanHideTheButton) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("conf.ini")), "Screenshot=no\r\n");
    Form1 window;
    bindExports(window, {.programDirectory = dir.path()});
    window.show();
    EXPECT_FALSE(window.widgets().Command1->isVisible());
}

}  // namespace
}  // namespace tarvik
