/*
 * Keeps an append-only file of delivered frame keys with their delivery times, mirrored in a map.
 * contains() first catches up by reading only the bytes appended since the last read, and reads
 * from the start when the file was replaced or shrank. add() appends one line with an append-mode
 * write and fdatasync. prune() rewrites the file through QSaveFile without expired or unparsable
 * lines; the rename gives it a new inode, which readers notice.
 */
#include "sids_ledger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvik {
namespace {

constexpr qint64 kSecondsPerDay = 86400;

// "0123456789abcdef 1488622500": a key and a time; nothing for a torn or foreign line.
bool parseLine(const QByteArray& line, QByteArray& key, qint64& seconds) {
    const qsizetype blank = line.indexOf(' ');
    // A line with no space, or one starting with a space, is rejected, so an empty key is never
    // stored.
    if (blank <= 0) return false;
    bool ok = false;
    // Everything after the first space must convert as a number, else the line is skipped.
    seconds = line.mid(blank + 1).toLongLong(&ok);
    if (!ok) return false;
    key = line.left(blank);
    return true;
}

QString systemError(const char* what) {
    return QString::fromLocal8Bit(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

SidsLedger::SidsLedger(QString path) : path_(std::move(path)) {}

qint64 SidsLedger::now() { return QDateTime::currentSecsSinceEpoch(); }

bool SidsLedger::contains(const QByteArray& key) {
    refresh();
    const auto it = delivered_.constFind(key);
    // Expired deliveries count as absent even before prune() drops them: with kKeepDays 30, a key
    // delivered 2,592,001 seconds ago is not contained.
    return it != delivered_.constEnd() && *it >= now() - kKeepDays * kSecondsPerDay;
}

void SidsLedger::take(const QByteArray& lines) {
    for (const QByteArray& line : lines.split('\n')) {
        QByteArray key;
        qint64 seconds = 0;
        if (!parseLine(line, key, seconds)) continue;
        // operator[] inserts 0 for a new key, and max keeps the latest time when a key appears on
        // several lines.
        qint64& known = delivered_[key];
        known = std::max(known, seconds);
    }
}

void SidsLedger::refresh() {
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    // No file means nothing delivered, and the next file found is read from its start.
    if (::stat(name.constData(), &st) != 0) {
        delivered_.clear();
        device_ = inode_ = 0;
        readUpTo_ = 0;
        return;
    }
    // A pruned ledger is a new file: read it whole. Otherwise only what was appended.
    if (st.st_dev != device_ || st.st_ino != inode_ || st.st_size < readUpTo_) {
        delivered_.clear();
        device_ = st.st_dev;
        inode_ = st.st_ino;
        readUpTo_ = 0;
    }
    if (st.st_size == readUpTo_) return;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(readUpTo_)) return;
    const QByteArray added = file.readAll();
    // A line being written is read next time, whole.
    const qsizetype complete = added.lastIndexOf('\n') + 1;
    take(added.left(complete));
    readUpTo_ += complete;
}

bool SidsLedger::add(const QByteArray& key, QString* error) {
    const qint64 seconds = now();
    QByteArray line = key + ' ' + QByteArray::number(seconds) + '\n';
    const QByteArray name = QFile::encodeName(path_);
    // O_APPEND makes every write land at the file's current end, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = systemError(name.constData());
        return false;
    }
    // A line torn by a kill or a full disk stays alone on its line.
    struct stat st {};
    // A newline by default, so an empty file or a failed read adds no extra separator.
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
        last != '\n') {
        line.prepend('\n');
    }
    const ssize_t written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    // Success needs the whole line written and synced, so a key reported as noted is on disk.
    const bool ok = written == line.size() && ::fdatasync(fd) == 0;
    if (!ok && error) {
        *error = written >= 0 && written < line.size()
                     ? QStringLiteral("%1: No space left on device").arg(path_)
                     : systemError(name.constData());
    }
    ::close(fd);
    // readUpTo_ is left alone, so the next refresh reads this line back, and max() keeps the same
    // time.
    if (ok) delivered_[key] = seconds;
    return ok;
}

bool SidsLedger::prune(QString* error) {
    QFile file(path_);
    // A missing or unreadable ledger counts as pruned.
    if (!file.open(QIODevice::ReadOnly)) return true;  // nothing delivered yet
    const QByteArray all = file.readAll();
    file.close();
    const qint64 oldest = now() - kKeepDays * kSecondsPerDay;
    QByteArray kept;
    bool dropped = false;
    for (const QByteArray& line : all.split('\n')) {
        if (line.isEmpty()) continue;
        QByteArray key;
        qint64 seconds = 0;
        // Unparsable lines are dropped along with expired ones.
        if (parseLine(line, key, seconds) && seconds >= oldest) {
            kept += line + '\n';
        } else {
            dropped = true;
        }
    }
    // The file is rewritten only when a line goes, so an unchanged ledger keeps its inode and the
    // readers' offsets.
    if (!dropped) return true;
    QSaveFile out(path_);
    // QSaveFile writes a temporary file and renames it on commit, so a reader sees either the old
    // file or the new one whole.
    if (out.open(QIODevice::WriteOnly) && out.write(kept) == kept.size() && out.commit())
        return true;
    if (error) *error = out.errorString();
    return false;
}

}  // namespace tarvik
