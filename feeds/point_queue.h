// Points for the database waiting on disk, in a queue folder as the
// submission queue keeps its frames: each entry is a run of points and the
// address they go to. Nothing is kept to tell points apart: a point sent
// twice replaces itself in the database (same series, same time).
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "queue_folder.h"

namespace tarvik {

class PointQueue {
  public:
    // Points of one or more entries, oldest first, to one address.
    struct Batch {
        QString url;
        QStringList files;  // the entries' file names in the queue folder
        QByteArray body;    // their points, line after line
        qsizetype points = 0;
    };

    // Points a request carries at most, and so an entry.
    static constexpr qsizetype kMostPoints = 5000;

    // The folder is created when missing.
    explicit PointQueue(QString folder);

    // Stores whole lines of points for `url`, in entries of at most
    // kMostPoints points. False, with the reason in `error`, when they could not be stored.
    bool enqueue(const QString& url, const QByteArray& points, QString* error = nullptr);
    // The oldest entries that go to the same address, up to `mostPoints` points
    // (the oldest alone when it has more), passing over those for the addresses
    // in `passOver` and the entries in `busy` (in flight already); nothing when none waits.
    std::optional<Batch> nextBatch(qsizetype mostPoints = kMostPoints,
                                   const QSet<QString>& passOver = {},
                                   const QSet<QString>& busy = {}) const;
    // After the database took them.
    bool remove(const Batch& batch);
    // After the database refused them: into rejected/, each with `answer` in
    // a file beside it (the entry's name with ".answer").
    bool reject(const Batch& batch, const QString& answer, QString* error = nullptr);

    qsizetype size() const;
    const QString& folder() const { return entries_.folder(); }
    QString rejectedFolder() const { return entries_.rejectedFolder(); }

    // The user's queue folder, beside the program's other data.
    static QString defaultFolder();

  private:
    QueueFolder entries_;
};

// Points in a text of whole lines.
qsizetype pointCount(const QByteArray& points);

}  // namespace tarvik
