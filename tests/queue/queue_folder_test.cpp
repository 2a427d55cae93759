/*
 * Exercises QueueFolder on a temporary directory: leftover temporary files are cleaned up when a
 * folder is opened, and entries stored through two instances on the same directory are listed
 * oldest first, read back byte for byte and removed. A second test points the folder at a plain
 * file and checks that both store and reject fail with a message.
 */
#include "queue_folder.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tarvik {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // An ASSERT here returns only from this helper, so the calling test goes on after a failed
    // write.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Entries read back oldest first whole, tagged or not, by a second program
// on the folder as well; what a killed program was writing an hour ago goes,
// what one writes now stays.
TEST(QueueFolder, EntriesComeBackInOrderAndOnlyStaleHalfWrittenOnesGo) {
    QTemporaryDir dir;
    const QString stale = dir.filePath(QStringLiteral(".new-1-1.tmp"));
    const QString fresh = dir.filePath(QStringLiteral(".new-2-1.tmp"));
    writeFile(stale, "http://a/\nhalf");
    writeFile(fresh, "http://a/\nbeing written");
    // Both the access and modification times go back 3700 s, just over an hour; the other file
    // keeps the current time.
    const utimbuf hourAgo{::time(nullptr) - 3700, ::time(nullptr) - 3700};
    ASSERT_EQ(::utime(QFile::encodeName(stale).constData(), &hourAgo), 0);

    // By the time both instances exist, the stale temporary file is gone and the recent one is
    // left in place.
    QueueFolder first(dir.path(), QStringLiteral(".entry"));
    QueueFolder second(dir.path(), QStringLiteral(".entry"));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(fresh));
    static constexpr char kBody[] = "line one\nline two\n\xff\x00 bytes";
    // Dropping only the string terminator keeps the embedded zero byte and the 0xff byte in the
    // body.
    const QByteArray body(kBody, sizeof kBody - 1);  // the zero byte too
    QStringList stored;
    for (int n = 0; n < 3; ++n) {
        // The second entry is stored through the other instance, so ordering must hold across
        // instances.
        QueueFolder& folder = n == 1 ? second : first;
        const auto name = folder.store(QStringLiteral("http://a/%1").arg(n), body + char('0' + n),
                                       n == 2 ? QStringLiteral("00ff") : QString());
        ASSERT_TRUE(name);
        stored << *name;
    }
    EXPECT_TRUE(stored.at(2).endsWith(QStringLiteral("-00ff.entry")));
    const QStringList waiting = second.entries();
    ASSERT_EQ(waiting.size(), 3);
    for (int n = 0; n < 3; ++n) {
        const auto entry = first.read(waiting.at(n));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->url, QStringLiteral("http://a/%1").arg(n));
        EXPECT_EQ(entry->body, body + char('0' + n));
    }
    // A removal through one instance is seen by the other, and the remaining list is the tail of
    // the old one.
    EXPECT_TRUE(second.remove(waiting.at(0)));
    EXPECT_FALSE(first.read(waiting.at(0)));
    EXPECT_EQ(first.entries(), waiting.mid(1));
}

TEST(QueueFolder, AnEntryThatCannotBeStoredSaysWhy) {
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    writeFile(notAFolder, "x");
    // The path names a regular file, so nothing can be written beneath it.
    QueueFolder folder(notAFolder, QStringLiteral(".entry"));
    QString error;
    EXPECT_FALSE(folder.store(QStringLiteral("http://a/"), "body", {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(folder.entries().isEmpty());
    QString rejectError;
    EXPECT_FALSE(
        folder.reject(QStringLiteral("none.entry"), QStringLiteral("HTTP 400"), &rejectError));
    EXPECT_FALSE(rejectError.isEmpty());
}

}  // namespace
}  // namespace tarvik
