// The frames a queue delivered in the last 30 days, so that reading the same
// capture again, or receiving a frame twice, does not send it a second time.
// One line per frame: the frame's key (from its bytes and reception time)
// and the time of delivery. Only the queue's sender appends (it holds the
// queue's lock); any program reads it, taking what was appended since.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace tarvik {

class SidsLedger {
public:
    explicit SidsLedger(QString path);

    // Delivered within the last kKeepDays days.
    bool contains(const QByteArray& key);
    // Appends the key, delivered now; false with the reason in `error`.
    bool add(const QByteArray& key, QString* error = nullptr);
    // Rewrites the ledger without lines older than kKeepDays days (through a
    // temporary file and rename). For the sender, which alone writes.
    bool prune(QString* error = nullptr);

    const QString& path() const { return path_; }

    static constexpr qint64 kKeepDays = 30;

private:
    void refresh();
    void take(const QByteArray& lines);
    static qint64 now();

    QString path_;
    QHash<QByteArray, qint64> delivered_;  // key -> seconds since 1970
    // What was read: the file (device, inode) and how far.
    quint64 device_ = 0;
    quint64 inode_ = 0;
    qint64 readUpTo_ = 0;
};

}  // namespace tarvik
