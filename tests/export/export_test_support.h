// Helpers of the export tests: file contents, and targets that cannot be
// written even by root (the tests may run as root, where permission bits are
// ignored).
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace tarvik::testing {

QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray goldenBytes(const char* name);
// The names in a directory, for checking that no temporary file was left behind.
QStringList entriesOf(const QString& dir);

// Ways to make `directory + name` unwritable for anyone.
enum class Blocker {
    ParentIsFile,       // the directory is a regular file
    DirectoryAtTarget,  // a directory sits at the target path
    ProcFileSystem,     // /proc takes no new files
};
std::string blockerName(Blocker b);
inline const std::vector<Blocker> kAllBlockers{Blocker::ParentIsFile, Blocker::DirectoryAtTarget,
                                               Blocker::ProcFileSystem};

// A directory (ending in "/") inside `scratch` (or /proc/) in which the file
// `name` cannot be written in the way `b` describes.
QString blockedDirectory(Blocker b, const QTemporaryDir& scratch, const QString& name);

}  // namespace tarvik::testing
