/*
 * Orders a selection case-insensitively, keeping input order for ties, and turns a path into the
 * file system's native form.
 */
#include "selection_order.h"

#include <QFile>
#include <algorithm>

namespace tarvik {

QStringList sortedSelection(QStringList paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return paths;
}

std::filesystem::path toFilesystemPath(const QString& path) {
#ifdef Q_OS_WIN
    // Windows takes wide-character names as they are.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

}  // namespace tarvik
