// The screenshot button "S": saves the window's client area as a Windows
// bitmap in the screenshot directory and starts the outside converter
// nconvert on it to make a PNG picture.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace tarvik {

// The bitmap's path: the screenshot directory as it stands, then the name
// "tarvik2_" + the input file's name with every space removed and every "kss"
// and "log" replaced by "bmp" (exact case), then ".bmp" unless the name already
// ends so in any letter case. The directory is never changed.
QString screenshotPath(const QString& screenshotDirectory, const QString& inputPath);

// The PNG name the status line reports: every "bmp" of the bitmap path
// replaced by "png".
QString convertedName(const QString& bitmapPath);

// The converter's program name and its arguments for one bitmap.
QString converterProgram();
QStringList converterArguments(const QString& bitmapPath);

struct ScreenshotResult {
    QString bitmapPath;
    bool saved = false;             // the bitmap file was written
    bool converterStarted = false;  // nconvert was started (nothing waits for it)
    QString status;                 // the status line's text at the end
};

class ScreenshotExporter {
public:
    // Seams to the outside; each one left empty takes the real thing.
    struct Hooks {
        // Writes the status line; called whenever its text changes.
        std::function<void(const QString& text)> showStatus;
        // Starts a program detached, without a shell; false when it cannot be started.
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
        // An information box with an OK button; returns when the user closed it.
        std::function<void(const QString& title, const QString& text)> showInformation;
    };

    // `clientArea` is captured; `chartTypeBox` ("B") and `screenshotButton`
    // ("S") are hidden while it is.
    ScreenshotExporter(QWidget* clientArea, QWidget* chartTypeBox, QWidget* screenshotButton,
                       Hooks hooks = {});

    // The whole command. Hides "B" and "S", lets pending events run once so the
    // window repaints, draws the client area into the buffer, saves it as a BMP
    // at screenshotPath(...) through a temporary file, shows "B" and "S" as
    // they were, and starts nconvert without waiting for it. When the converter
    // cannot be started the information box "nconvert.exe not found" (title
    // "Error") is shown and the bitmap stays. When the bitmap cannot be
    // written the converter is not started.
    ScreenshotResult takeScreenshot(const QString& screenshotDirectory, const QString& inputPath);

    // The hidden screenshot buffer: the last capture, the client area's size.
    const QImage& buffer() const { return buffer_; }

private:
    void capture();
    void setStatus(ScreenshotResult& result, const QString& text) const;

    QPointer<QWidget> clientArea_;
    QPointer<QWidget> chartTypeBox_;
    QPointer<QWidget> screenshotButton_;
    Hooks hooks_;
    QImage buffer_;
};

}  // namespace tarvik
