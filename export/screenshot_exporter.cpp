#include "screenshot_exporter.h"

#include <QCoreApplication>
#include <QImageWriter>
#include <QMessageBox>
#include <QProcess>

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
    // Without it the converter and image viewers would not know the file.
    if (!name.endsWith(u".bmp", Qt::CaseInsensitive)) name += u".bmp";
    return screenshotDirectory + name;
}

QString convertedName(const QString& bitmapPath) {
    // Every "bmp" of the path, as the status line has always named it.
    return QString(bitmapPath).replace(QStringLiteral("bmp"), QStringLiteral("png"));
}

QString converterProgram() { return QStringLiteral("nconvert"); }

QStringList converterArguments(const QString& bitmapPath) {
    // A relative path that begins with "-" (a screenshot folder named so) would
    // be taken for an option: "./" in front names the same file.
    const QString file = bitmapPath.startsWith(u'-') ? QStringLiteral("./") + bitmapPath : bitmapPath;
    // 240 240 240 is the window's background colour, made transparent.
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-D"),
            file};
}

ScreenshotExporter::ScreenshotExporter(QWidget* clientArea, QWidget* chartTypeBox,
                                       QWidget* screenshotButton, Hooks hooks)
    : clientArea_(clientArea),
      chartTypeBox_(chartTypeBox),
      screenshotButton_(screenshotButton),
      hooks_(std::move(hooks)) {
    if (!hooks_.showStatus) hooks_.showStatus = [](const QString&) {};
    if (!hooks_.startDetached) {
        hooks_.startDetached = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
    if (!hooks_.showInformation) {
        hooks_.showInformation = [area = clientArea_](const QString& title, const QString& text) {
            QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok,
                            area ? area->window() : nullptr);
            box.exec();
        };
    }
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

    if (hooks_.startDetached(converterProgram(), converterArguments(result.bitmapPath))) {
        result.converterStarted = true;
        setStatus(result,
                  convertedName(result.bitmapPath) + QStringLiteral(" converted and saved"));
    } else {
        hooks_.showInformation(QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"));
    }
    return result;
}

}  // namespace tarvik
