#include "sids_queue.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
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

const QString kSuffix = QStringLiteral(".sids");
const QString kTempPrefix = QStringLiteral(".new-");
constexpr int kKeyDigits = 16;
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

// When the folder last changed (an entry added, renamed or removed), in nanoseconds.
qint64 folderChange(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return -1;
    return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool isKey(QStringView text) {
    if (text.size() != kKeyDigits) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

}  // namespace

SidsQueue::SidsQueue(QString folder)
    : folder_(std::move(folder)), ledger_(folder_ + QStringLiteral("/delivered.log")) {
    QDir dir;
    dir.mkpath(folder_);
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-kStaleTempSeconds);
    for (const QFileInfo& temp : QDir(folder_).entryInfoList(
             {kTempPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (temp.lastModified().toUTC() < staleBefore) QFile::remove(temp.filePath());
    }
}

QString SidsQueue::defaultFolder() {
    // One queue for the window and the command-line tool alike.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarvik2/submission-queue");
}

QString SidsQueue::rejectedFolder() const { return folder_ + QStringLiteral("/rejected"); }

QByteArray SidsQueue::frameKey(const QByteArray& body) {
    QByteArray frame;
    QByteArray time;
    for (const QByteArray& field : body.split('&')) {
        const qsizetype equals = field.indexOf('=');
        if (equals < 0) continue;
        const QByteArray name = field.left(equals);
        if (name == "frame")
            frame = QByteArray::fromPercentEncoding(field.mid(equals + 1)).toUpper();
        if (name == "timestamp") time = QByteArray::fromPercentEncoding(field.mid(equals + 1));
    }
    const QByteArray known = frame.isEmpty() ? body : frame + '|' + time;
    return QCryptographicHash::hash(known, QCryptographicHash::Sha256).left(kKeyDigits / 2).toHex();
}

QStringList SidsQueue::entries() const {
    // The names begin with the time they were queued: they sort in the order
    // the frames came (the zero-padded numbers of earlier versions first).
    return QDir(folder_).entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
}

std::optional<SidsQueue::Entry> SidsQueue::read(const QString& name) const {
    QFile file(folder_ + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray content = file.readAll();
    const qsizetype end = content.indexOf('\n');
    if (end < 0) return std::nullopt;
    return Entry{name, QString::fromUtf8(content.left(end)), content.mid(end + 1)};
}

QByteArray SidsQueue::keyOf(const QString& name) const {
    // "<time>-<process>-<sequence>-<key>.sids"; an entry of an earlier version is read.
    const QStringView stem = QStringView(name).chopped(kSuffix.size());
    if (stem.size() > kKeyDigits && stem.at(stem.size() - kKeyDigits - 1) == QLatin1Char('-') &&
        isKey(stem.right(kKeyDigits))) {
        return stem.right(kKeyDigits).toLatin1();
    }
    const auto entry = read(name);
    return entry ? frameKey(entry->body) : QByteArray();
}

void SidsQueue::refreshWaiting() {
    // Listed again only when some program changed the folder since.
    const qint64 change = folderChange(folder_);
    if (change == listedChange_ && change >= 0) return;
    listedChange_ = change;
    waiting_.clear();
    for (const QString& name : entries()) waiting_[keyOf(name)].append(name);
}

QString SidsQueue::newName(const QByteArray& key) {
    // A clock set back must not put new frames before older ones of this program.
    lastMs_ = std::max(lastMs_, QDateTime::currentMSecsSinceEpoch());
    return QStringLiteral("%1-%2-%3-%4")
               .arg(lastMs_, 13, 10, QLatin1Char('0'))
               .arg(::getpid())
               .arg(sequence_++, 6, 10, QLatin1Char('0'))
               .arg(QString::fromLatin1(key)) +
           kSuffix;
}

SidsQueue::Added SidsQueue::enqueue(const QString& url, const QByteArray& body, QString* error) {
    const QByteArray key = frameKey(body);
    if (ledger_.contains(key)) return Added::Known;
    refreshWaiting();
    QStringList replaced;
    for (const QString& name : waiting_.value(key)) {
        const auto entry = read(name);
        if (!entry) continue;  // sent meanwhile
        if (entry->url == url && entry->body == body) return Added::Known;
        replaced << name;
    }

    // Written whole under a name no other program uses, then given its name in the queue.
    QFile temp;
    for (int attempt = 0; attempt < 100 && !temp.isOpen(); ++attempt) {
        temp.setFileName(folder_ + QLatin1Char('/') + kTempPrefix +
                         QStringLiteral("%1-%2.tmp").arg(::getpid()).arg(sequence_++));
        if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !temp.exists()) break;
    }
    if (!temp.isOpen()) {
        if (error) *error = temp.errorString();
        return Added::Failed;
    }
    const QByteArray content = url.toUtf8() + '\n' + body;
    const bool written =
        temp.write(content) == content.size() && temp.flush() && ::fsync(temp.handle()) == 0;
    const QString writeError = temp.errorString();
    temp.close();
    const QByteArray from = QFile::encodeName(temp.fileName());
    if (!written) {
        if (error) *error = writeError;
        ::unlink(from.constData());
        return Added::Failed;
    }
    QString name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = newName(key);
        if (renameWithoutReplacing(from,
                                   QFile::encodeName(folder_ + QLatin1Char('/') + candidate))) {
            name = candidate;
            break;
        }
        if (errno != EEXIST) break;
    }
    if (name.isEmpty()) {
        if (error) *error = systemError();
        ::unlink(from.constData());
        return Added::Failed;
    }
    for (const QString& old : replaced) QFile::remove(folder_ + QLatin1Char('/') + old);
    // This program's own change needs no new listing.
    waiting_[key] = QStringList{name};
    listedChange_ = folderChange(folder_);
    return Added::Queued;
}

std::optional<SidsQueue::Entry> SidsQueue::oldest() const {
    for (const QString& name : entries()) {
        if (auto entry = read(name)) return entry;
    }
    return std::nullopt;
}

bool SidsQueue::delivered(const Entry& entry, QString* error) {
    const bool noted = ledger_.add(frameKey(entry.body), error);
    // Out of the queue even when the ledger could not be written: the server has the frame.
    return remove(entry) && noted;
}

bool SidsQueue::wasDelivered(const Entry& entry) { return ledger_.contains(frameKey(entry.body)); }

bool SidsQueue::remove(const Entry& entry) {
    return QFile::remove(folder_ + QLatin1Char('/') + entry.file);
}

bool SidsQueue::reject(const Entry& entry, const QString& answer, QString* error) {
    const QString aside = rejectedFolder();
    if (!QDir().mkpath(aside)) {
        if (error) *error = QStringLiteral("cannot create %1").arg(aside);
        return false;
    }
    QSaveFile note(aside + QLatin1Char('/') + entry.file + QStringLiteral(".answer"));
    const QByteArray text = answer.toUtf8() + '\n';
    if (!note.open(QIODevice::WriteOnly) || note.write(text) != text.size() || !note.commit()) {
        if (error) *error = note.errorString();
        return false;
    }
    const QByteArray from = QFile::encodeName(folder_ + QLatin1Char('/') + entry.file);
    const QByteArray to = QFile::encodeName(aside + QLatin1Char('/') + entry.file);
    if (::rename(from.constData(), to.constData()) != 0) {
        if (error) *error = systemError();
        return false;
    }
    return true;
}

qsizetype SidsQueue::size() const { return entries().size(); }

}  // namespace tarvik
