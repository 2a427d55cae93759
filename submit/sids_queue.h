// Submissions waiting on disk: one file per frame, written (through a
// temporary file and rename) before any attempt to send it and removed only
// once the server took it. Frames received while the network is down are so
// sent later, and a restart resumes where the last run stopped.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarvik {

class SidsQueue {
public:
    struct Entry {
        QString file;  // the entry's file name in the queue folder
        QString url;
        QByteArray body;
    };

    // The folder is created when missing.
    explicit SidsQueue(QString folder);

    // False, with the reason in `error`, when the entry could not be stored.
    bool enqueue(const QString& url, const QByteArray& body, QString* error = nullptr);
    // The oldest waiting entry; an unreadable entry file is skipped.
    std::optional<Entry> oldest() const;
    // After the server took it.
    bool remove(const Entry& entry);
    qsizetype size() const;
    const QString& folder() const { return folder_; }

    // The user's queue folder, beside the program's other data.
    static QString defaultFolder();

private:
    QStringList entries() const;
    QString folder_;
    quint64 next_ = 0;
};

}  // namespace tarvik
