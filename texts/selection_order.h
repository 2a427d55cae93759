// The order in which a selection of files is read, and the form in which
// the readers take their paths.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <vector>

namespace tarvik {

// Full paths in ascending order, letter case ignored (b.kss after A.kss);
// paths that differ only in case keep the order they came in.
QStringList sortedSelection(QStringList paths);
// The same order for paths kept as the system's bytes (the command-line tool
// opens them as they are; their text serves for the order alone).
std::vector<std::filesystem::path> sortedSelection(std::vector<std::filesystem::path> paths);

// Files named on a command line as full paths, so that they sort as the open
// commands' full paths do: relative names are taken from the current folder,
// and "." and ".." parts are dropped.
QStringList fullPaths(const QStringList& paths);
std::filesystem::path fullPath(const std::filesystem::path& path);

// A path as the readers open it: the file system's own encoding of the name.
std::filesystem::path toFilesystemPath(const QString& path);

}  // namespace tarvik
