/*
 * Reads and writes files for the export tests, reporting trouble as gtest failures rather than by
 * throwing. It also builds targets that cannot be written: blockedDirectory returns a directory
 * ending in "/", the caller appends the file name, and each Blocker makes that final path
 * impossible to create.
 */
#include "export_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace tarvik::testing {

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT_* only returns from writeBytes itself, so a caller such as blockedDirectory carries
    // on after a failed write.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray goldenBytes(const char* name) {
    return readBytes(QStringLiteral(TARVIK_GOLDEN_DIR "/") + QString::fromLatin1(name));
}

QStringList entriesOf(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

std::string blockerName(Blocker b) {
    switch (b) {
        case Blocker::ParentIsFile:
            return "ParentIsFile";
        case Blocker::DirectoryAtTarget:
            return "DirectoryAtTarget";
        case Blocker::ProcFileSystem:
            return "ProcFileSystem";
    }
    return "?";
}

QString blockedDirectory(Blocker b, const QTemporaryDir& scratch, const QString& name) {
    const QString dir = scratch.path() + QStringLiteral("/");
    switch (b) {
        case Blocker::ParentIsFile:
            writeBytes(dir + QStringLiteral("plain"), "not a folder");
            // Appending a name to this gives a path whose parent is a regular file, which nobody
            // can create.
            return dir + QStringLiteral("plain/");
        case Blocker::DirectoryAtTarget:
            EXPECT_TRUE(QDir(dir).mkdir(name));
            return dir;
        case Blocker::ProcFileSystem:
            return QStringLiteral("/proc/");
    }
    return dir;
}

}  // namespace tarvik::testing
