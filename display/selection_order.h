// The order in which a selection of files is read, and the form in which
// the readers take their paths.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

namespace tarvik {

// Full paths in ascending order, letter case ignored (b.kss after A.kss);
// paths that differ only in case keep the order they came in.
QStringList sortedSelection(QStringList paths);

// A path as the readers open it: the file system's own encoding of the name.
std::filesystem::path toFilesystemPath(const QString& path);

}  // namespace tarvik
