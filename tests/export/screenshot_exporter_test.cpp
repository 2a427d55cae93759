#include "screenshot_exporter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <utility>

#include "export_test_support.h"

namespace tarvik {
namespace {

struct ScreenshotPathCase {
    const char* directory;
    const char* input;
    const char* bitmap;
    const char* png;  // the PNG picture beside the bitmap
};

TEST(ScreenshotPathTest, TransformsTheFileNameOnly) {
    const ScreenshotPathCase cases[] = {
        {"/shots/", "/sat data/pass 12.kss", "/shots/tarvik2_pass12.bmp",
         "/shots/tarvik2_pass12.png"},
        {"/shots/", "/data/server.log", "/shots/tarvik2_server.bmp", "/shots/tarvik2_server.png"},
        {"/shots/", "/data/catalog.kss", "/shots/tarvik2_catabmp.bmp",
         "/shots/tarvik2_catapng.png"},
        {"/shots/", "/data/PASS.KSS", "/shots/tarvik2_PASS.KSS.bmp", "/shots/tarvik2_PASS.KSS.png"},
        {"/shots/", "/data/name.txt", "/shots/tarvik2_name.txt.bmp", "/shots/tarvik2_name.txt.png"},
        {"/shots/", "/data/old.BMP", "/shots/tarvik2_old.BMP", "/shots/tarvik2_old.BMP.png"},
        {"/shots/", "", "/shots/tarvik2_.bmp", "/shots/tarvik2_.png"},
        // The directory is never changed, whatever it holds: both files go there.
        {"/my kss logs/bmp/", "/data/a.kss", "/my kss logs/bmp/tarvik2_a.bmp",
         "/my kss logs/bmp/tarvik2_a.png"},
        {"/log.d/", "/data.kss/a b.log", "/log.d/tarvik2_ab.bmp", "/log.d/tarvik2_ab.png"},
        {"", "a.kss", "tarvik2_a.bmp", "tarvik2_a.png"},
    };
    for (const ScreenshotPathCase& c : cases) {
        const QString bitmap =
            screenshotPath(QString::fromUtf8(c.directory), QString::fromUtf8(c.input));
        EXPECT_EQ(bitmap, QString::fromUtf8(c.bitmap)) << c.directory << " " << c.input;
        EXPECT_EQ(convertedName(bitmap), QString::fromUtf8(c.png)) << c.directory << " " << c.input;
    }
}

const QColor kHiddenRed(255, 0, 0);
const QColor kLabelGreen(0, 200, 0);

bool containsColour(const QImage& image, const QColor& colour) {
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
        label->setGeometry(40, 20, 120, 40);
        const QString red = QStringLiteral("background-color: rgb(255,0,0); color: rgb(255,0,0);");
        box_ = new QCheckBox(QStringLiteral("B"), client);
        box_->setChecked(true);
        box_->setStyleSheet(red);
        box_->setGeometry(250, 150, 40, 20);
        button_ = new QPushButton(QStringLiteral("S"), client);
        button_->setStyleSheet(red);
        button_->setGeometry(8, 160, 33, 21);
        window_.resize(320, 240);
        window_.show();
        QApplication::processEvents();
        client_ = client;
        ASSERT_TRUE(containsColour(client_->grab().toImage(), kHiddenRed));
        dir_ = scratch_.path() + u'/';
    }

    ScreenshotExporter::Hooks recordingHooks() {
        ScreenshotExporter::Hooks hooks;
        hooks.showStatus = [this](const QString& text) { statuses_ << text; };
        return hooks;
    }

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
};

TEST_F(ScreenshotExporterTest, SavesTheClientAreaWithoutBAndSAsBitmapAndPng) {
    // No outside converter is needed: nothing on the search path at all.
    QTemporaryDir emptyBin;
    const PathVariable path(QFile::encodeName(emptyBin.path()));
    ScreenshotExporter exporter(client_, box_, button_, recordingHooks());
    const ScreenshotResult result =
        exporter.takeScreenshot(dir_, QStringLiteral("/sat data/pass 12.kss"));

    const QString bitmap = dir_ + QStringLiteral("tarvik2_pass12.bmp");
    const QString png = dir_ + QStringLiteral("tarvik2_pass12.png");
    EXPECT_EQ(result.bitmapPath, bitmap);
    EXPECT_EQ(result.pngPath, png);
    EXPECT_TRUE(result.saved);
    EXPECT_TRUE(result.pngSaved);
    EXPECT_TRUE(testing::readBytes(bitmap).startsWith("BM"));
    EXPECT_TRUE(testing::readBytes(png).startsWith("\x89PNG"));
    for (const auto& [file, format] : {std::pair{bitmap, "BMP"}, std::pair{png, "PNG"}}) {
        SCOPED_TRACE(format);
        const QImage saved(file, format);
        EXPECT_EQ(saved.size(), client_->size());
        EXPECT_NE(saved.size(), window_.size());
        EXPECT_TRUE(containsColour(saved, kLabelGreen));
        EXPECT_FALSE(containsColour(saved, kHiddenRed)) << "B or S in the screenshot";
    }
    expectBAndSShown();

    EXPECT_EQ(statuses_, (QStringList{bitmap + QStringLiteral(" saved"),
                                      png + QStringLiteral(" converted and saved")}));
    EXPECT_EQ(result.status, statuses_.last());
    EXPECT_EQ(QDir(dir_).entryList(QDir::Files),
              (QStringList{QStringLiteral("tarvik2_pass12.bmp"), QStringLiteral("tarvik2_pass12.png")}))
        << "temporary file left behind";

    // The buffer follows the client area's size from one screenshot to the next.
    window_.resize(420, 300);
    QApplication::processEvents();
    ASSERT_TRUE(exporter.takeScreenshot(dir_, QString()).pngSaved);
    EXPECT_EQ(QImage(dir_ + QStringLiteral("tarvik2_.bmp"), "BMP").size(), client_->size());
    EXPECT_EQ(QImage(dir_ + QStringLiteral("tarvik2_.png"), "PNG").size(), client_->size());
    EXPECT_EQ(exporter.buffer().size(), client_->size());
}

TEST_F(ScreenshotExporterTest, KeepsAHiddenScreenshotButtonHidden) {
    button_->hide();
    ScreenshotExporter exporter(client_, box_, button_, recordingHooks());
    ASSERT_TRUE(exporter.takeScreenshot(dir_, QStringLiteral("a.kss")).saved);
    EXPECT_TRUE(box_->isVisible());
    EXPECT_FALSE(button_->isVisible());
}

// The window's background colour becomes transparent in the PNG, and only it.
TEST(PictureForPngTest, MakesOnlyTheBackgroundColourTransparent) {
    const struct {
        QRgb pixel;
        int alpha;
    } cases[] = {
        {qRgb(240, 240, 240), 0},
        {qRgb(239, 240, 240), 255},
        {qRgb(240, 240, 241), 255},
        {qRgb(0, 200, 0), 255},
        {qRgb(0, 0, 0), 255},
    };
    for (const auto& c : cases) {
        QImage capture(2, 1, QImage::Format_RGB32);
        capture.setPixel(0, 0, c.pixel);
        capture.setPixel(1, 0, qRgb(1, 2, 3));
        const QImage picture = pictureForPng(capture);
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), c.alpha) << std::hex << c.pixel;
        if (c.alpha != 0) {
            EXPECT_EQ(picture.pixel(0, 0) & 0xffffffu, c.pixel & 0xffffffu);
        }
        EXPECT_EQ(picture.pixel(1, 0), qRgb(1, 2, 3));
    }
}

TEST_F(ScreenshotExporterTest, APngThatCannotBeWrittenLeavesTheBitmap) {
    // A folder in the PNG's place: the picture cannot be renamed into it.
    ASSERT_TRUE(QDir(dir_).mkdir(QStringLiteral("tarvik2_pass.png")));
    ScreenshotExporter exporter(client_, box_, button_, recordingHooks());
    const ScreenshotResult result = exporter.takeScreenshot(dir_, QStringLiteral("pass.kss"));
    const QString bitmap = dir_ + QStringLiteral("tarvik2_pass.bmp");
    EXPECT_TRUE(result.saved);
    EXPECT_FALSE(result.pngSaved);
    EXPECT_TRUE(QFile::exists(bitmap));
    const QString prefix = bitmap + QStringLiteral(" saved; screenshot failed: ") + dir_ +
                           QStringLiteral("tarvik2_pass.png (");
    EXPECT_TRUE(result.status.startsWith(prefix) && result.status.endsWith(u')'))
        << result.status.toStdString();
    EXPECT_EQ(QDir(dir_).entryList(QDir::Files), QStringList{QStringLiteral("tarvik2_pass.bmp")})
        << "temporary file left behind";
    expectBAndSShown();
}

TEST_F(ScreenshotExporterTest, ABitmapThatCannotBeWrittenIsReportedAndNoPngMade) {
    for (const testing::Blocker b : testing::kAllBlockers) {
        SCOPED_TRACE(testing::blockerName(b));
        QTemporaryDir scratch;
        const QString dir =
            testing::blockedDirectory(b, scratch, QStringLiteral("tarvik2_pass.bmp"));
        if (!QDir(dir).exists() && b == testing::Blocker::ProcFileSystem)
            continue;  // no /proc here
        const QStringList before = testing::entriesOf(scratch.path());
        statuses_.clear();

        ScreenshotExporter exporter(client_, box_, button_, recordingHooks());
        const ScreenshotResult result = exporter.takeScreenshot(dir, QStringLiteral("pass.kss"));
        EXPECT_FALSE(result.saved);
        EXPECT_FALSE(result.pngSaved);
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
