/*
 * Checks how screenshots are named and taken. screenshotPath builds the bitmap name from a
 * directory and an input file name, and convertedName gives the PNG name that the status line
 * reports. The fixture builds a window whose client area shows a green label and red-painted B and
 * S widgets. ScreenshotExporter is handed the client, B, S and a set of hooks, which the fixture
 * swaps for recorders of status texts, started programs and message boxes. Setting startDetached
 * to nullptr makes the exporter start the converter itself.
 */
#include "screenshot_exporter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include "export_test_support.h"

namespace tarvik {
namespace {

struct ScreenshotPathCase {
    const char* directory;
    const char* input;
    const char* bitmap;
    const char* png;  // the name the status line gives after conversion
};

TEST(ScreenshotPathTest, TransformsTheFileNameOnly) {
    // Worked cases: "pass 12.kss" loses its space and ".kss" becomes ".bmp"; in "catalog.kss" the
    // inner "log" also becomes "bmp". Upper-case "KSS" is kept and ".bmp" appended, while a name
    // already ending in "BMP" gets nothing appended, and its PNG name keeps "BMP".
    const ScreenshotPathCase cases[] = {
        {"/shots/", "/sat data/pass 12.kss", "/shots/tarvik2_pass12.bmp",
         "/shots/tarvik2_pass12.png"},
        {"/shots/", "/data/server.log", "/shots/tarvik2_server.bmp", "/shots/tarvik2_server.png"},
        {"/shots/", "/data/catalog.kss", "/shots/tarvik2_catabmp.bmp",
         "/shots/tarvik2_catapng.png"},
        {"/shots/", "/data/PASS.KSS", "/shots/tarvik2_PASS.KSS.bmp", "/shots/tarvik2_PASS.KSS.png"},
        {"/shots/", "/data/name.txt", "/shots/tarvik2_name.txt.bmp", "/shots/tarvik2_name.txt.png"},
        {"/shots/", "/data/old.BMP", "/shots/tarvik2_old.BMP", "/shots/tarvik2_old.BMP"},
        {"/shots/", "", "/shots/tarvik2_.bmp", "/shots/tarvik2_.png"},
        // The bitmap's directory is never changed, whatever it holds; the status
        // line's PNG name has every "bmp" of the path replaced.
        {"/my kss logs/bmp/", "/data/a.kss", "/my kss logs/bmp/tarvik2_a.bmp",
         "/my kss logs/png/tarvik2_a.png"},
        {"/log.d/", "/data.kss/a b.log", "/log.d/tarvik2_ab.bmp", "/log.d/tarvik2_ab.png"},
        {"", "a.kss", "tarvik2_a.bmp", "tarvik2_a.png"},
    };
    for (const ScreenshotPathCase& c : cases) {
        const QString bitmap =
            screenshotPath(QString::fromUtf8(c.directory), QString::fromUtf8(c.input));
        EXPECT_EQ(bitmap, QString::fromUtf8(c.bitmap)) << c.directory << " " << c.input;
        // The PNG name comes from the computed bitmap path, not the expected one, so a wrong
        // bitmap name shows in both checks.
        EXPECT_EQ(convertedName(bitmap), QString::fromUtf8(c.png)) << c.directory << " " << c.input;
    }
}

// Only B and S are painted this red, so finding it in an image means one of them was captured.
const QColor kHiddenRed(255, 0, 0);
const QColor kLabelGreen(0, 200, 0);

bool containsColour(const QImage& image, const QColor& colour) {
    // Converting to RGB32 lets pixelColor be compared exactly whatever format the image was loaded
    // in; an empty image has no pixels and gives false.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (rgb.pixelColor(x, y) == colour) return true;
        }
    }
    return false;
}

// Sets PATH for one test and puts the old one back.
class PathVariable {
public:
    // The old value is read before the new one is set, so the destructor can put it back; copying
    // is deleted so only one object restores it.
    explicit PathVariable(const QByteArray& value) : old_(qgetenv("PATH")) {
        qputenv("PATH", value);
    }
    ~PathVariable() { qputenv("PATH", old_); }
    PathVariable(const PathVariable&) = delete;
    PathVariable& operator=(const PathVariable&) = delete;

private:
    QByteArray old_;
};

// A main window with a menu bar whose client area holds a green label and,
// painted red so that any trace of them shows, the "B" check box and the "S" button.
class ScreenshotExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.menuBar()->addMenu(QStringLiteral("File"));
        auto* client = new QWidget;
        window_.setCentralWidget(client);
        auto* label = new QLabel(QStringLiteral("value"), client);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, kLabelGreen);
        label->setPalette(palette);
        // The label covers 40..160 by 20..60 in client coordinates, clear of B at 250,150 and S at
        // 8,160, so hiding B and S removes every red pixel but no green one.
        label->setGeometry(40, 20, 120, 40);
        const QString red = QStringLiteral("background-color: rgb(255,0,0); color: rgb(255,0,0);");
        box_ = new QCheckBox(QStringLiteral("B"), client);
        box_->setChecked(true);
        box_->setStyleSheet(red);
        box_->setGeometry(250, 150, 40, 20);
        button_ = new QPushButton(QStringLiteral("S"), client);
        button_->setStyleSheet(red);
        button_->setGeometry(8, 160, 33, 21);
        // The window's size includes the menu bar, which lets the test tell a grab of the client
        // area from one of the whole window.
        window_.resize(320, 240);
        window_.show();
        QApplication::processEvents();
        client_ = client;
        // Red must show in a plain grab; otherwise its absence from the screenshot would prove
        // nothing.
        ASSERT_TRUE(containsColour(client_->grab().toImage(), kHiddenRed));
        // The trailing "/" is needed because the exporter joins directory and name as they are, as
        // the naming cases show.
        dir_ = scratch_.path() + u'/';
    }

    // converterStarts is what the recording startDetached returns, so a test picks a started or
    // failed converter without running any program; each start is kept as one list, program first.
    ScreenshotExporter::Hooks recordingHooks(bool converterStarts) {
        ScreenshotExporter::Hooks hooks;
        hooks.showStatus = [this](const QString& text) { statuses_ << text; };
        hooks.startDetached = [this, converterStarts](const QString& program,
                                                      const QStringList& args) {
            started_ << (QStringList{program} + args);
            return converterStarts;
        };
        hooks.showInformation = [this](const QString& title, const QString& text) {
            // Title and text are joined with "|" so one string holds both, as the
            // missing-converter test compares.
            messages_ << (title + u'|' + text);
        };
        return hooks;
    }

    // The exporter hides B and S only while it grabs; every test calls this after a screenshot to
    // check they are back.
    void expectBAndSShown() const {
        EXPECT_TRUE(box_->isVisible());
        EXPECT_TRUE(button_->isVisible());
    }

    QMainWindow window_;
    QWidget* client_ = nullptr;
    QCheckBox* box_ = nullptr;
    QPushButton* button_ = nullptr;
    QTemporaryDir scratch_;
    QString dir_;
    QStringList statuses_;
    QList<QStringList> started_;
    QStringList messages_;
};

TEST_F(ScreenshotExporterTest, SavesTheClientAreaWithoutBAndSAndStartsTheConverter) {
    ScreenshotExporter exporter(client_, box_, button_, recordingHooks(true));
    const ScreenshotResult result =
        exporter.takeScreenshot(dir_, QStringLiteral("/sat data/pass 12.kss"));

    const QString bitmap = dir_ + QStringLiteral("tarvik2_pass12.bmp");
    EXPECT_EQ(result.bitmapPath, bitmap);
    EXPECT_TRUE(result.saved);
    EXPECT_TRUE(result.converterStarted);
    // A BMP file starts with "BM", so this checks the format itself, not just the name.
    EXPECT_TRUE(testing::readBytes(bitmap).startsWith("BM"));
    const QImage saved(bitmap, "BMP");
    // The window is larger than the client area by the menu bar, so equal sizes mean only the
    // client area was saved.
    EXPECT_EQ(saved.size(), client_->size());
    EXPECT_NE(saved.size(), window_.size());
    EXPECT_TRUE(containsColour(saved, kLabelGreen));
    EXPECT_FALSE(containsColour(saved, kHiddenRed)) << "B or S in the screenshot";
    expectBAndSShown();

    EXPECT_EQ(started_, (QList<QStringList>{QStringList{QStringLiteral("nconvert")} +
                                            converterArguments(bitmap)}));
    // Two statuses in order: first the saved bitmap, then the PNG name from convertedName once the
    // converter has started.
    EXPECT_EQ(statuses_,
              (QStringList{bitmap + QStringLiteral(" saved"),
                           dir_ + QStringLiteral("tarvik2_pass12.png converted and saved")}));
    EXPECT_EQ(result.status, statuses_.last());
    EXPECT_TRUE(messages_.isEmpty());

    // The buffer follows the client area's size from one screenshot to the next.
    window_.resize(420, 300);
    QApplication::processEvents();
    ASSERT_TRUE(exporter.takeScreenshot(dir_, QString()).saved);
    EXPECT_EQ(QImage(dir_ + QStringLiteral("tarvik2_.bmp"), "BMP").size(), client_->size());
    EXPECT_EQ(exporter.buffer().size(), client_->size());
}

TEST_F(ScreenshotExporterTest, KeepsAHiddenScreenshotButtonHidden) {
    // Hidden before the exporter runs: the exporter must restore each widget's earlier visibility,
    // not simply show it.
    button_->hide();
    ScreenshotExporter exporter(client_, box_, button_, recordingHooks(true));
    ASSERT_TRUE(exporter.takeScreenshot(dir_, QStringLiteral("a.kss")).saved);
    EXPECT_TRUE(box_->isVisible());
    EXPECT_FALSE(button_->isVisible());
}

// The bitmap is one argument after the fixed options, and never one that
// reads as an option.
TEST(ConverterArgumentsTest, AreTheFixedOptionsThenTheBitmapAsOneArgument) {
    EXPECT_EQ(converterProgram(), QStringLiteral("nconvert"));
    // A relative path starting with "-" gets "./" in front so it cannot read as an option;
    // absolute paths, spaces and ";" pass unchanged, since each list item is one argument.
    const struct {
        const char* bitmap;
        const char* argument;
    } cases[] = {
        {"/my shots;x/tarvik2_a.bmp", "/my shots;x/tarvik2_a.bmp"},
        {"shots/tarvik2_a.bmp", "shots/tarvik2_a.bmp"},
        {"-x/tarvik2_a.bmp", "./-x/tarvik2_a.bmp"},
        {"--help/tarvik2_a.bmp", "./--help/tarvik2_a.bmp"},
        {"/-x/tarvik2_a.bmp", "/-x/tarvik2_a.bmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(converterArguments(QString::fromUtf8(c.bitmap)),
                  (QStringList{QStringLiteral("-out"), QStringLiteral("png"), QStringLiteral("-transpcolor"),
                               QStringLiteral("240"), QStringLiteral("240"), QStringLiteral("240"),
                               QStringLiteral("-colors"), QStringLiteral("256"), QStringLiteral("-quiet"),
                               QStringLiteral("-D"), QString::fromUtf8(c.argument)}))
            << c.bitmap;
    }
}

#ifdef Q_OS_UNIX
TEST_F(ScreenshotExporterTest, StartsTheNconvertFoundOnThePath) {
    // A stand-in converter that writes down its arguments, one per line.
    QTemporaryDir bin;
    const QString standIn = bin.filePath(QStringLiteral("nconvert"));
    // The script writes to a ".part" file and then renames it, so the test never reads a record
    // that is still being written.
    testing::writeBytes(standIn,
                        "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
                        "mv \"$0.part\" \"$0.args\"\n");
    ASSERT_TRUE(
        QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The script's directory goes first in PATH so it is found before any installed converter;
    // PATH is put back when the test ends.
    const PathVariable path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));

    // Spaces and a ";" in the directory must reach the converter as they are.
    const QString shots = dir_ + QStringLiteral("my shots; x/");
    ASSERT_TRUE(QDir().mkpath(shots));
    ScreenshotExporter::Hooks hooks = recordingHooks(true);
    hooks.startDetached = nullptr;  // the real start
    ScreenshotExporter exporter(client_, box_, button_, hooks);
    const ScreenshotResult result =
        exporter.takeScreenshot(shots, QStringLiteral("/data/pass.kss"));
    EXPECT_TRUE(result.converterStarted);
    EXPECT_EQ(result.status, shots + QStringLiteral("tarvik2_pass.png converted and saved"));

    // Nothing waits for the converter; the test has to.
    const QString record = standIn + QStringLiteral(".args");
    // Polls every 20 ms for up to 20 s; if the record never appears, readBytes records a failure
    // and returns nothing, so the comparison fails too.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(record) && !deadline.hasExpired()) QThread::msleep(20);
    const QByteArray args = testing::readBytes(record);
    // One line per argument: the directory's spaces and ";" must come back intact inside the last
    // argument.
    EXPECT_EQ(QString::fromLocal8Bit(args).split(u'\n', Qt::SkipEmptyParts),
              converterArguments(shots + QStringLiteral("tarvik2_pass.bmp")));
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(ScreenshotExporterTest, WithoutNconvertShowsTheMessageAndKeepsTheBitmap) {
    QTemporaryDir emptyBin;
    // PATH holds only an empty directory, so the converter cannot be found.
    const PathVariable path(QFile::encodeName(emptyBin.path()));
    ScreenshotExporter::Hooks hooks = recordingHooks(true);
    hooks.startDetached = nullptr;  // the real start, which finds nothing
    ScreenshotExporter exporter(client_, box_, button_, hooks);
    const ScreenshotResult result = exporter.takeScreenshot(dir_, QStringLiteral("pass.kss"));

    const QString bitmap = dir_ + QStringLiteral("tarvik2_pass.bmp");
    EXPECT_TRUE(result.saved);
    EXPECT_FALSE(result.converterStarted);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("Error|nconvert.exe not found")});
    // With no converter, the only status is the saved one, and the message box carries the error.
    EXPECT_EQ(result.status, bitmap + QStringLiteral(" saved"));
    EXPECT_EQ(statuses_, QStringList{result.status});
    EXPECT_TRUE(QFile::exists(bitmap));
    expectBAndSShown();
}
#endif

TEST_F(ScreenshotExporterTest, ABitmapThatCannotBeWrittenIsReportedAndNotConverted) {
    for (const testing::Blocker b : testing::kAllBlockers) {
        SCOPED_TRACE(testing::blockerName(b));
        // A fresh scratch directory for each blocker keeps one case's files from affecting the
        // next.
        QTemporaryDir scratch;
        const QString dir =
            testing::blockedDirectory(b, scratch, QStringLiteral("tarvik2_pass.bmp"));
        // Only the /proc case may be skipped, and only where /proc does not exist.
        if (!QDir(dir).exists() && b == testing::Blocker::ProcFileSystem)
            continue;  // no /proc here
        // Taken after the blocker is set up, so its own entries (the plain file or the directory)
        // do not count as left behind.
        const QStringList before = testing::entriesOf(scratch.path());
        // The recorders belong to the fixture and would still hold entries from the previous
        // blocker.
        started_.clear();
        statuses_.clear();

        ScreenshotExporter exporter(client_, box_, button_, recordingHooks(true));
        const ScreenshotResult result = exporter.takeScreenshot(dir, QStringLiteral("pass.kss"));
        EXPECT_FALSE(result.saved);
        EXPECT_FALSE(result.converterStarted);
        EXPECT_TRUE(started_.isEmpty());
        const QString prefix =
            QStringLiteral("screenshot failed: ") + dir + QStringLiteral("tarvik2_pass.bmp (");
        EXPECT_TRUE(result.status.startsWith(prefix) && result.status.endsWith(u')'))
            << result.status.toStdString();
        EXPECT_EQ(statuses_, QStringList{result.status});
        EXPECT_EQ(testing::entriesOf(scratch.path()), before) << "temporary file left behind";
        expectBAndSShown();
    }
}

}  // namespace
}  // namespace tarvik
