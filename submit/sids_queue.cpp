/*
 * Joins a QueueFolder of entry files with a SidsLedger; both go by a sixteen-hex-digit frame key.
 * enqueue() checks the ledger first, then a cached map of waiting entries by key, which is listed
 * again only when the folder's change time moves. It then stores the new entry and removes any it
 * replaces. The sender takes oldest() and then calls delivered() or reject(). frameKey() gives one
 * key for the same frame and timestamp whatever the other fields hold.
 */
#include "sids_queue.h"

#include <QCryptographicHash>
#include <QStandardPaths>
#include <algorithm>

namespace tarvik {
namespace {

const QString kSuffix = QStringLiteral(".sids");
constexpr int kKeyDigits = 16;

bool isKey(QStringView text) {
    // Only lower-case digits pass, as toHex writes them.
    if (text.size() != kKeyDigits) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

}  // namespace

SidsQueue::SidsQueue(QString folder)
    : entries_(folder, kSuffix), ledger_(folder + QStringLiteral("/delivered.log")) {}

QString SidsQueue::defaultFolder() {
    // One queue for the window and the command-line tool alike.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarvik2/submission-queue");
}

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
    // Without a frame field the whole body is hashed, so such an entry still has a key.
    const QByteArray known = frame.isEmpty() ? body : frame + '|' + time;
    // SHA-256 cut to its first 8 bytes, which toHex turns into 16 digits.
    return QCryptographicHash::hash(known, QCryptographicHash::Sha256).left(kKeyDigits / 2).toHex();
}

QByteArray SidsQueue::keyOf(const QString& name) const {
    // "<time>-<process>-<sequence>-<key>.sids"; an entry of an earlier version is read.
    const QStringView stem = QStringView(name).chopped(kSuffix.size());
    // The key comes from the name when its last 16 characters are hex after a '-'. Otherwise the
    // entry is read and hashed, and an unreadable entry files under the empty key.
    if (stem.size() > kKeyDigits && stem.at(stem.size() - kKeyDigits - 1) == QLatin1Char('-') &&
        isKey(stem.right(kKeyDigits))) {
        return stem.right(kKeyDigits).toLatin1();
    }
    const auto entry = entries_.read(name);
    return entry ? frameKey(entry->body) : QByteArray();
}

void SidsQueue::refreshWaiting() {
    // Listed again only when some program changed the folder since.
    const qint64 change = entries_.lastChange();
    // A negative change time never counts as unchanged, so the folder is listed again each time
    // its state is unknown.
    if (change == listedChange_ && change >= 0) return;
    listedChange_ = change;
    waiting_.clear();
    // Several names can share one key.
    for (const QString& name : entries_.entries()) waiting_[keyOf(name)].append(name);
}

SidsQueue::Added SidsQueue::enqueue(const QString& url, const QByteArray& body, QString* error) {
    const QByteArray key = frameKey(body);
    // The ledger comes first, so a delivered frame is not looked for among the waiting ones.
    if (ledger_.contains(key)) return Added::Known;
    refreshWaiting();
    QStringList replaced;
    for (const QString& name : waiting_.value(key)) {
        const auto entry = entries_.read(name);
        if (!entry) continue;  // sent meanwhile
        // The same url and body under this key means an identical entry is waiting already.
        if (entry->url == url && entry->body == body) return Added::Known;
        // The same frame under other settings is replaced once the new entry is stored.
        replaced << name;
    }
    const std::optional<QString> name = entries_.store(url, body, QString::fromLatin1(key), error);
    if (!name) return Added::Failed;
    // Old entries are removed only after the store succeeded, so a failure leaves the queue as it
    // was.
    for (const QString& old : replaced) entries_.remove(old);
    // This program's own change needs no new listing.
    waiting_[key] = QStringList{*name};
    listedChange_ = entries_.lastChange();
    return Added::Queued;
}

std::optional<SidsQueue::Entry> SidsQueue::oldest() const {
    for (const QString& name : entries_.entries()) {
        // The first readable name in the order entries() gives is returned.
        if (auto entry = entries_.read(name)) return entry;
    }
    return std::nullopt;
}

bool SidsQueue::delivered(const Entry& entry, QString* error) {
    // The key is hashed from the body again, so it matches the one enqueue checked.
    const bool noted = ledger_.add(frameKey(entry.body), error);
    // Out of the queue even when the ledger could not be written: the server has the frame.
    return remove(entry) && noted;
}

bool SidsQueue::wasDelivered(const Entry& entry) { return ledger_.contains(frameKey(entry.body)); }

bool SidsQueue::remove(const Entry& entry) { return entries_.remove(entry.file); }

bool SidsQueue::reject(const Entry& entry, const QString& answer, QString* error) {
    return entries_.reject(entry.file, answer, error);
}

// Counts the names as listed, unreadable entries included.
qsizetype SidsQueue::size() const { return entries_.entries().size(); }

}  // namespace tarvik
