#include "export_file.h"

#include <sys/stat.h>

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace tarvik {

QString noInputFileText() { return QStringLiteral("no input file"); }

qsizetype fileNameStart(QStringView path) {
    qsizetype last = path.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    last = std::max(last, path.lastIndexOf(u'\\'));
#endif
    return last + 1;
}

QString exportPathFor(const QString& inputPath, QStringView extension) {
    const qsizetype dot = inputPath.indexOf(u'.', fileNameStart(inputPath));
    QString path = dot < 0 ? inputPath : inputPath.left(dot);
    path += extension;
    return path;
}

namespace {

// A target that exists and is not a regular file (after following links): a
// FIFO, a terminal, /dev/stdout, a device.
bool isSpecialFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

// Such a target cannot be replaced by a renamed file without losing what it
// is (a reader waiting on a FIFO, a device node), so it is written directly.
QString writeDirectly(const QString& path, const std::function<QString(QIODevice&)>& fill) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (QString reason = fill(file); !reason.isEmpty()) return reason;
    // Buffered bytes may fail only now (a full device, a closed pipe).
    if (!file.flush()) return file.errorString();
    file.close();
    if (file.error() != QFileDevice::NoError) return file.errorString();
    return {};
}

}  // namespace

QString saveFileSafely(const QString& path, const std::function<QString(QIODevice&)>& fill) {
    if (isSpecialFile(path)) return writeDirectly(path, fill);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (QString reason = fill(file); !reason.isEmpty()) {
        file.cancelWriting();
        return reason;
    }
    // A failed write is remembered by the save file and reported here.
    if (!file.commit()) return file.errorString();
    return {};
}

QString writtenText(const QString& path) { return path + QStringLiteral(" has been written"); }

QString exportFailedText(const QString& path, const QString& reason) {
    return QStringLiteral("export failed: ") + path + QStringLiteral(" (") + reason +
           QStringLiteral(")");
}

}  // namespace tarvik
