/*
 * Writes test files into the fixture's temporary folder and opens them through the window by
 * queueing a scripted dialog answer before calling the window's open command.
 */
#include "window_fixture.h"

#include <QFile>
#include <QScrollBar>

namespace tarvik::testing {

QString WindowTest::write(const QString& name, const Bytes& bytes) const {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

QString WindowTest::writeText(const QString& name, const std::string& text) const {
    return write(name, Bytes(text.begin(), text.end()));
}

void WindowTest::openKiss(const QStringList& paths) {
    // The answer has to be queued before the call, because the window asks the dialog from inside
    // openKissFiles, and an empty script cancels.
    dialog->answers.push_back(chosen(paths));
    window->openKissFiles();
}

void WindowTest::openLog(const QStringList& paths) {
    dialog->answers.push_back(chosen(paths));
    window->openServerLogs();
}

void WindowTest::scrollTo(int position) { w().navigator->setValue(position); }

}  // namespace tarvik::testing
