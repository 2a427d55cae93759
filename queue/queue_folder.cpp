/*
 * Keeps a folder of queued entries, each a file holding an address line and then a body. store
 * writes an entry to a hidden temporary file, fsyncs it, and moves it under a time-ordered name
 * with a rename that never replaces, so a program listing the folder sees only whole entries.
 * entries lists those names in order, and read splits a file back into address and body. remove
 * ends an entry's stay, and reject moves it into rejected/ beside a note. The constructor removes
 * temporaries left by killed writers, and sequence_ numbers both the temporary and the final names
 * of one object.
 */
#include "queue_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "rename_without_replacing.h"

namespace tarvik {
namespace {

// Temporary names start with a dot, so entries(), which lists without QDir::Hidden, never shows
// them; the constructor and store both build on this prefix.
const QString kTempPrefix = QStringLiteral(".new-");
// A temporary entry this old belongs to a program that was killed while writing it.
constexpr qint64 kStaleTempSeconds = 3600;

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

QueueFolder::QueueFolder(QString folder, QString suffix)
    : folder_(std::move(folder)), suffix_(std::move(suffix)) {
    QDir().mkpath(folder_);
    // Only temporaries untouched for an hour are removed, so a file that a live program is still
    // writing stays.
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-kStaleTempSeconds);
    for (const QFileInfo& temp : QDir(folder_).entryInfoList(
             {kTempPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (temp.lastModified().toUTC() < staleBefore) QFile::remove(temp.filePath());
    }
}

QString QueueFolder::rejectedFolder() const { return folder_ + QStringLiteral("/rejected"); }

QStringList QueueFolder::entries() const {
    // Name order is time order because store pads the milliseconds to 13 digits: a 12-digit count
    // gets one leading zero and sorts before any 13-digit one.
    return QDir(folder_).entryList({QStringLiteral("*") + suffix_}, QDir::Files, QDir::Name);
}

qint64 QueueFolder::lastChange() const {
    struct stat st {};
    if (::stat(QFile::encodeName(folder_).constData(), &st) != 0) return -1;
    // The folder's own modification time changes whenever a name in it is created, renamed or
    // removed, so comparing two results tells whether the queue changed; seconds are scaled by
    // 10^9 and the nanoseconds added.
    return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::optional<QString> QueueFolder::store(const QString& url, const QByteArray& body,
                                          const QString& tag, QString* error) {
    // Written whole under a name no other program uses, then given its name in the queue.
    QFile temp;
    // Up to 100 names are tried. When NewOnly fails because the name is taken, the file exists and
    // the next sequence number is tried. A failure with no file there ends the search at once.
    for (int attempt = 0; attempt < 100 && !temp.isOpen(); ++attempt) {
        temp.setFileName(folder_ + QLatin1Char('/') + kTempPrefix +
                         QStringLiteral("%1-%2.tmp").arg(::getpid()).arg(sequence_++));
        // The user's alone: an entry's address may name a user or a database.
        if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
            !temp.exists())
            break;
    }
    if (!temp.isOpen()) {
        if (error) *error = temp.errorString();
        return std::nullopt;
    }
    const QByteArray head = url.toUtf8() + '\n';
    // Each step runs only if the one before succeeded; fsync puts the bytes on disk before the
    // rename can make the entry visible.
    const bool written = temp.write(head) == head.size() && temp.write(body) == body.size() &&
                         temp.flush() && ::fsync(temp.handle()) == 0;
    const QString writeError = temp.errorString();
    temp.close();
    const QByteArray from = QFile::encodeName(temp.fileName());
    // The partial temporary is removed here rather than left until the constructor's hour has
    // passed.
    if (!written) {
        if (error) *error = writeError;
        ::unlink(from.constData());
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A clock set back must not put new entries before older ones of this program.
        lastMs_ = std::max(lastMs_, QDateTime::currentMSecsSinceEpoch());
        // For example 0001234567890-4321-000000007-tag followed by the suffix. A taken name
        // (EEXIST) bumps sequence_ and tries again, and any other failure stops.
        QString name = QStringLiteral("%1-%2-%3")
                           .arg(lastMs_, 13, 10, QLatin1Char('0'))
                           .arg(::getpid())
                           .arg(sequence_++, 9, 10, QLatin1Char('0'));
        if (!tag.isEmpty()) name += QLatin1Char('-') + tag;
        name += suffix_;
        if (renameWithoutReplacing(
                from.constData(), QFile::encodeName(folder_ + QLatin1Char('/') + name).constData()))
            return name;
        if (errno != EEXIST) break;
    }
    if (error) *error = systemError();
    ::unlink(from.constData());
    return std::nullopt;
}

std::optional<QueueFolder::Entry> QueueFolder::read(const QString& name) const {
    QFile file(folder_ + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray content = file.readAll();
    const qsizetype end = content.indexOf('\n');
    // Without a line end the address is incomplete, so such a file is not treated as an entry.
    if (end < 0) return std::nullopt;
    QString url = QString::fromUtf8(content.left(end));
    // Dropping the address moves where the body begins, not the body itself.
    content.remove(0, end + 1);
    return Entry{name, std::move(url), std::move(content)};
}

bool QueueFolder::remove(const QString& name) {
    return QFile::remove(folder_ + QLatin1Char('/') + name);
}

bool QueueFolder::reject(const QString& name, const QString& answer, QString* error) {
    const QString aside = rejectedFolder();
    if (!QDir().mkpath(aside)) {
        if (error) *error = QStringLiteral("cannot create %1").arg(aside);
        return false;
    }
    // The note is written first and committed through QSaveFile, so an entry found in rejected/
    // always has its answer beside it.
    QSaveFile note(aside + QLatin1Char('/') + name + QStringLiteral(".answer"));
    const QByteArray text = answer.toUtf8() + '\n';
    if (!note.open(QIODevice::WriteOnly) || note.write(text) != text.size() || !note.commit()) {
        if (error) *error = note.errorString();
        return false;
    }
    const QByteArray from = QFile::encodeName(folder_ + QLatin1Char('/') + name);
    const QByteArray to = QFile::encodeName(aside + QLatin1Char('/') + name);
    if (::rename(from.constData(), to.constData()) != 0) {
        if (error) *error = systemError();
        return false;
    }
    return true;
}

}  // namespace tarvik
