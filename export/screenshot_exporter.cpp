#include "screenshot_exporter.h"

#include <QCoreApplication>
#include <QImageWriter>

#include "export_file.h"

namespace tarvik {
namespace {

constexpr QLatin1StringView kPrefix("tarvik2_");

// Hides a widget for the capture and puts it back as it was.
class HiddenWhileCapturing {
public:
    explicit HiddenWhileCapturing(QWidget* w) : widget_(w), wasHidden_(w && w->isHidden()) {
        if (widget_) widget_->hide();
    }
    ~HiddenWhileCapturing() {
        if (widget_) widget_->setHidden(wasHidden_);
    }
    HiddenWhileCapturing(const HiddenWhileCapturing&) = delete;
    HiddenWhileCapturing& operator=(const HiddenWhileCapturing&) = delete;

private:
    QPointer<QWidget> widget_;
    bool wasHidden_;
};

}  // namespace

QString screenshotPath(const QString& screenshotDirectory, const QString& inputPath) {
    QString name = kPrefix + inputPath.mid(fileNameStart(inputPath));
    name.remove(u' ');
    name.replace(QStringLiteral("kss"), QStringLiteral("bmp"));
    name.replace(QStringLiteral("log"), QStringLiteral("bmp"));
    // Without it image viewers would not know the file.
    if (!name.endsWith(u".bmp", Qt::CaseInsensitive)) name += u".bmp";
    return screenshotDirectory + name;
}

QString convertedName(const QString& bitmapPath) {
    const qsizetype name = fileNameStart(bitmapPath);
    QString png = bitmapPath.left(name) +
                  bitmapPath.mid(name).replace(QStringLiteral("bmp"), QStringLiteral("png"));
    // A name without a lower-case "bmp" (old.BMP) would put the picture over the bitmap.
    if (png == bitmapPath) png += QStringLiteral(".png");
    return png;
}

QImage pictureForPng(const QImage& capture) {
    QImage picture = capture.convertToFormat(QImage::Format_ARGB32);
    const QRgb background = qRgb(240, 240, 240);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (line[x] == background) line[x] = qRgba(240, 240, 240, 0);
        }
    }
    return picture;
}

ScreenshotExporter::ScreenshotExporter(QWidget* clientArea, QWidget* chartTypeBox,
                                       QWidget* screenshotButton, Hooks hooks)
    : clientArea_(clientArea),
      chartTypeBox_(chartTypeBox),
      screenshotButton_(screenshotButton),
      hooks_(std::move(hooks)) {
    if (!hooks_.showStatus) hooks_.showStatus = [](const QString&) {};
}

void ScreenshotExporter::capture() {
    if (buffer_.size() != clientArea_->size()) {
        buffer_ = QImage(clientArea_->size(), QImage::Format_RGB32);
    }
    buffer_.fill(clientArea_->palette().color(QPalette::Window));
    // Drawing the widget, not copying the screen: a covered or off-screen
    // window still gives its own pixels.
    clientArea_->render(&buffer_);
}

void ScreenshotExporter::setStatus(ScreenshotResult& result, const QString& text) const {
    result.status = text;
    hooks_.showStatus(text);
}

ScreenshotResult ScreenshotExporter::takeScreenshot(const QString& screenshotDirectory,
                                                    const QString& inputPath) {
    ScreenshotResult result;
    result.bitmapPath = screenshotPath(screenshotDirectory, inputPath);
    QString failure;
    {
        const HiddenWhileCapturing hideBox(chartTypeBox_);
        const HiddenWhileCapturing hideButton(screenshotButton_);
        QCoreApplication::processEvents();
        if (!clientArea_) return result;  // the window went away while events ran
        capture();
        failure = saveFileSafely(result.bitmapPath, [this](QIODevice& file) {
            QImageWriter writer(&file, "bmp");
            return writer.write(buffer_) ? QString() : writer.errorString();
        });
    }
    if (!failure.isEmpty()) {
        setStatus(result, QStringLiteral("screenshot failed: ") + result.bitmapPath +
                              QStringLiteral(" (") + failure + QStringLiteral(")"));
        return result;
    }
    result.saved = true;
    setStatus(result, result.bitmapPath + QStringLiteral(" saved"));

    result.pngPath = convertedName(result.bitmapPath);
    const QImage picture = pictureForPng(buffer_);
    failure = saveFileSafely(result.pngPath, [&picture](QIODevice& file) {
        QImageWriter writer(&file, "png");
        return writer.write(picture) ? QString() : writer.errorString();
    });
    if (!failure.isEmpty()) {
        // The bitmap stays; only the picture is missing.
        setStatus(result, result.bitmapPath + QStringLiteral(" saved; ") +
                              QStringLiteral("screenshot failed: ") + result.pngPath +
                              QStringLiteral(" (") + failure + QStringLiteral(")"));
        return result;
    }
    result.pngSaved = true;
    setStatus(result, result.pngPath + QStringLiteral(" converted and saved"));
    return result;
}

}  // namespace tarvik
