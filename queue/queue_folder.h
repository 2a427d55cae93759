// Entries waiting on disk to be sent, one file each: "<address>\n<body>".
// An entry is written whole through a temporary file and a rename that never
// replaces, before any attempt to send it, and removed only once the peer took
// it, so a peer that is down loses nothing and a restart (even after a kill)
// resumes the queue. The window and any number of tool runs may add to one
// folder at once: names carry the time, the process and a sequence number.
// Entries the peer refused lie in rejected/ beside the peer's answer; moved
// back into the folder they are sent again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarvik {

class QueueFolder {
  public:
    struct Entry {
        QString file;  // its name in the folder
        QString url;
        QByteArray body;
    };

    // The folder is created when missing; temporary files that programs
    // killed while writing left behind go. Entries' names end with `suffix`.
    QueueFolder(QString folder, QString suffix);

    // Stores the entry under "<ms>-<process>-<sequence>[-<tag>]<suffix>": its
    // name, or nothing and the reason in `error`.
    std::optional<QString> store(const QString& url, const QByteArray& body,
                                 const QString& tag = {}, QString* error = nullptr);
    // Waiting entries' names, oldest first: the names begin with the time
    // they were stored (zero-padded numbers of earlier versions first).
    QStringList entries() const;
    // Nothing for an entry sent meanwhile or half written by hand.
    std::optional<Entry> read(const QString& name) const;
    bool remove(const QString& name);
    // Into rejected/, with `answer` in a file beside it (its name and ".answer").
    bool reject(const QString& name, const QString& answer, QString* error = nullptr);

    const QString& folder() const { return folder_; }
    QString rejectedFolder() const;
    // When some program last added, renamed or removed an entry (nanoseconds;
    // -1 when the folder cannot be read).
    qint64 lastChange() const;

  private:
    QString folder_;
    QString suffix_;
    qint64 lastMs_ = 0;
    quint64 sequence_ = 0;
};

}  // namespace tarvik
