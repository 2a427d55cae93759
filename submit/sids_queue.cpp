#include "sids_queue.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace tarvik {
namespace {

const QString kSuffix = QStringLiteral(".sids");
constexpr int kNameDigits = 20;

}  // namespace

SidsQueue::SidsQueue(QString folder) : folder_(std::move(folder)) {
    QDir().mkpath(folder_);
    const QStringList existing = entries();
    if (!existing.isEmpty()) next_ = existing.last().chopped(kSuffix.size()).toULongLong() + 1;
}

QString SidsQueue::defaultFolder() {
    // One queue for the window and the command-line tool alike.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarvik2/submission-queue");
}

QStringList SidsQueue::entries() const {
    // Zero-padded sequence numbers: the names sort in the order the frames came.
    return QDir(folder_).entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
}

bool SidsQueue::enqueue(const QString& url, const QByteArray& body, QString* error) {
    const QString name = QStringLiteral("%1").arg(next_, kNameDigits, 10, QLatin1Char('0')) + kSuffix;
    QSaveFile file(folder_ + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(url.toUtf8() + '\n' + body);
        if (file.commit()) {
            ++next_;
            return true;
        }
    }
    if (error) *error = file.errorString();
    return false;
}

std::optional<SidsQueue::Entry> SidsQueue::oldest() const {
    for (const QString& name : entries()) {
        QFile file(folder_ + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray content = file.readAll();
        const qsizetype end = content.indexOf('\n');
        if (end < 0) continue;
        return Entry{name, QString::fromUtf8(content.left(end)), content.mid(end + 1)};
    }
    return std::nullopt;
}

bool SidsQueue::remove(const Entry& entry) { return QFile::remove(folder_ + QLatin1Char('/') + entry.file); }

qsizetype SidsQueue::size() const { return entries().size(); }

}  // namespace tarvik
