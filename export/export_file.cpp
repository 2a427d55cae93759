#include "export_file.h"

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

QString saveFileSafely(const QString& path, const std::function<QString(QIODevice&)>& fill) {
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
