#include "point_queue.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvik {
namespace {

const QString kSuffix = QStringLiteral(".points");
const QString kTempPrefix = QStringLiteral(".new-");
// A temporary entry this old belongs to a program that was killed while writing it.
constexpr qint64 kStaleTempSeconds = 3600;

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Renames `from` to `to` unless `to` exists: another program's entry is never replaced.
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
    // File systems without that rename: a hard link fails as well when the name is taken.
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

struct Entry {
    QString url;
    QByteArray body;
};

std::optional<Entry> readEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray content = file.readAll();
    const qsizetype end = content.indexOf('\n');
    if (end < 0) return std::nullopt;
    return Entry{QString::fromUtf8(content.left(end)), content.mid(end + 1)};
}

}  // namespace

qsizetype pointCount(const QByteArray& points) { return points.count('\n'); }

PointQueue::PointQueue(QString folder) : folder_(std::move(folder)) {
    QDir().mkpath(folder_);
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-kStaleTempSeconds);
    for (const QFileInfo& temp : QDir(folder_).entryInfoList(
             {kTempPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (temp.lastModified().toUTC() < staleBefore) QFile::remove(temp.filePath());
    }
}

QString PointQueue::defaultFolder() {
    // One queue for the window and the command-line tool alike.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarvik2/influx-queue");
}

QString PointQueue::rejectedFolder() const { return folder_ + QStringLiteral("/rejected"); }

QStringList PointQueue::entries() const {
    // The names begin with the time they were queued: they sort in the order the points came.
    return QDir(folder_).entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
}

qsizetype PointQueue::size() const { return entries().size(); }

bool PointQueue::enqueue(const QString& url, const QByteArray& points, QString* error) {
    qsizetype start = 0;
    while (start < points.size()) {
        // Up to kMostPoints whole lines.
        qsizetype end = start;
        for (qsizetype n = 0; n < kMostPoints && end < points.size(); ++n) {
            const qsizetype line = points.indexOf('\n', end);
            end = line < 0 ? points.size() : line + 1;
        }
        QByteArray part = points.mid(start, end - start);
        if (!part.endsWith('\n')) part += '\n';
        if (!store(url, part, error)) return false;
        start = end;
    }
    return true;
}

bool PointQueue::store(const QString& url, const QByteArray& points, QString* error) {
    // Written whole under a name no other program uses, then given its name in the queue.
    QFile temp;
    for (int attempt = 0; attempt < 100 && !temp.isOpen(); ++attempt) {
        temp.setFileName(folder_ + QLatin1Char('/') + kTempPrefix +
                         QStringLiteral("%1-%2.tmp").arg(::getpid()).arg(sequence_++));
        if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !temp.exists()) break;
    }
    if (!temp.isOpen()) {
        if (error) *error = temp.errorString();
        return false;
    }
    const QByteArray head = url.toUtf8() + '\n';
    const bool written = temp.write(head) == head.size() && temp.write(points) == points.size() &&
                         temp.flush() && ::fsync(temp.handle()) == 0;
    const QString writeError = temp.errorString();
    temp.close();
    const QByteArray from = QFile::encodeName(temp.fileName());
    if (!written) {
        if (error) *error = writeError;
        ::unlink(from.constData());
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A clock set back must not put new points before older ones of this program.
        lastMs_ = std::max(lastMs_, QDateTime::currentMSecsSinceEpoch());
        const QString name = QStringLiteral("%1-%2-%3")
                                 .arg(lastMs_, 13, 10, QLatin1Char('0'))
                                 .arg(::getpid())
                                 .arg(sequence_++, 9, 10, QLatin1Char('0')) +
                             kSuffix;
        if (renameWithoutReplacing(from, QFile::encodeName(folder_ + QLatin1Char('/') + name)))
            return true;
        if (errno != EEXIST) break;
    }
    if (error) *error = systemError();
    ::unlink(from.constData());
    return false;
}

std::optional<PointQueue::Batch> PointQueue::nextBatch(qsizetype mostPoints) const {
    Batch batch;
    for (const QString& name : entries()) {
        const auto entry = readEntry(folder_ + QLatin1Char('/') + name);
        if (!entry) continue;  // taken by another sender meanwhile, or half gone
        const qsizetype points = pointCount(entry->body);
        if (!batch.files.isEmpty() &&
            (entry->url != batch.url || batch.points + points > mostPoints))
            break;
        if (batch.files.isEmpty()) batch.url = entry->url;
        batch.files << name;
        batch.body += entry->body;
        batch.points += points;
    }
    if (batch.files.isEmpty()) return std::nullopt;
    return batch;
}

bool PointQueue::remove(const Batch& batch) {
    bool all = true;
    for (const QString& name : batch.files) {
        all = QFile::remove(folder_ + QLatin1Char('/') + name) && all;
    }
    return all;
}

bool PointQueue::reject(const Batch& batch, const QString& answer, QString* error) {
    const QString aside = rejectedFolder();
    if (!QDir().mkpath(aside)) {
        if (error) *error = QStringLiteral("cannot create %1").arg(aside);
        return false;
    }
    for (const QString& name : batch.files) {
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
    }
    return true;
}

}  // namespace tarvik
