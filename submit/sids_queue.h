// Submissions waiting on disk: one file per frame, written (through a
// temporary file and a rename that never replaces) before any attempt to send
// it and removed only once the server took it. Frames received while the
// network is down are so sent later, and a restart resumes where the last run
// stopped. The window and any number of tool runs may add to one queue at
// once: entry names carry the time, the process and a sequence number, and an
// entry is never replaced by another program's.
//
// A frame is known by its bytes and reception time. One that waits already,
// or that this queue delivered in the last 30 days, is not queued again; one
// waiting with other settings (server, NORAD number, station) is replaced.
// Frames the server refused lie in rejected/ inside the queue folder, each
// beside the server's answer; moved back into the queue they are sent again.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "queue_folder.h"
#include "sids_ledger.h"

namespace tarvik {

class SidsQueue {
public:
    using Entry = QueueFolder::Entry;
    enum class Added {
        Queued,
        Known,  // waiting already, or delivered in the last 30 days
        Failed,
    };

    // The folder is created when missing.
    explicit SidsQueue(QString folder);

    // Failed, with the reason in `error`, when the entry could not be stored.
    Added enqueue(const QString& url, const QByteArray& body, QString* error = nullptr);
    // The oldest waiting entry; an unreadable entry file is skipped.
    std::optional<Entry> oldest() const;
    // After the server took it: first into the ledger, then out of the queue,
    // so that a kill between the two cannot send it again.
    bool delivered(const Entry& entry, QString* error = nullptr);
    // Delivered by an earlier run that ended before removing it.
    bool wasDelivered(const Entry& entry);
    bool remove(const Entry& entry);
    // After the server refused it: into rejected/, with `answer` in a file
    // beside it (the entry's name with ".answer").
    bool reject(const Entry& entry, const QString& answer, QString* error = nullptr);
    // Forgets deliveries older than 30 days; for the sender, which alone writes the ledger.
    bool pruneLedger(QString* error = nullptr) { return ledger_.prune(error); }

    qsizetype size() const;
    const QString& folder() const { return entries_.folder(); }
    QString rejectedFolder() const { return entries_.rejectedFolder(); }

    // The user's queue folder, beside the program's other data.
    static QString defaultFolder();
    // Sixteen hex digits from the form's frame and timestamp fields.
    static QByteArray frameKey(const QByteArray& body);

private:
    void refreshWaiting();
    QByteArray keyOf(const QString& name) const;

    QueueFolder entries_;
    SidsLedger ledger_;
    // Waiting entries by key, as last listed, and the folder's change time then.
    QHash<QByteArray, QStringList> waiting_;
    qint64 listedChange_ = -1;
};

}  // namespace tarvik
