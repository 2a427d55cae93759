// The screenshot button "S": saves the window's client area as a Windows
// bitmap in the screenshot directory and beside it as a PNG picture.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace tarvik {

// The bitmap's path: the screenshot directory as it stands, then the name
// "tarvik2_" + the input file's name with every space removed and every "kss"
// and "log" replaced by "bmp" (exact case), then ".bmp" unless the name already
// ends so in any letter case. The directory is never changed.
QString screenshotPath(const QString& screenshotDirectory, const QString& inputPath);

// The PNG picture's path: beside the bitmap, every "bmp" of the bitmap's file
// name replaced by "png". Folder names are left alone: the picture goes where
// the bitmap went. A name without "bmp" gets ".png" appended.
QString convertedName(const QString& bitmapPath);

// The PNG picture of a capture: the window's background colour (RGB 240 240
// 240) made transparent, as screenshots have always been converted.
QImage pictureForPng(const QImage& capture);

struct ScreenshotResult {
    QString bitmapPath;
    QString pngPath;
    bool saved = false;     // the bitmap file was written
    bool pngSaved = false;  // the PNG picture was written too
    QString status;         // the status line's text at the end
};

class ScreenshotExporter {
public:
    // Seams to the outside; each one left empty takes the real thing.
    struct Hooks {
        // Writes the status line; called whenever its text changes.
        std::function<void(const QString& text)> showStatus;
    };

    // `clientArea` is captured; `chartTypeBox` ("B") and `screenshotButton`
    // ("S") are hidden while it is.
    ScreenshotExporter(QWidget* clientArea, QWidget* chartTypeBox, QWidget* screenshotButton,
                       Hooks hooks = {});

    // The whole command. Hides "B" and "S", lets pending events run once so the
    // window repaints, draws the client area into the buffer, saves it as a BMP
    // at screenshotPath(...) and as a PNG at convertedName(...), each through a
    // temporary file, and shows "B" and "S" as they were. The PNG is written by
    // the program itself: no outside converter has to be installed. When the
    // bitmap cannot be written no PNG is made either.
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
