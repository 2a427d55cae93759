/*
 * Splits point text into entries of at most kMostPoints lines, each stored with its address in the
 * queue folder, and later joins the oldest entries for one address into a Batch. The caller sends
 * a Batch from nextBatch, then passes that same Batch to remove or reject.
 */
#include "point_queue.h"

#include <QStandardPaths>

namespace tarvik {

qsizetype pointCount(const QByteArray& points) { return points.count('\n'); }

PointQueue::PointQueue(QString folder) : entries_(std::move(folder), QStringLiteral(".points")) {}

QString PointQueue::defaultFolder() {
    // One queue for the window and the command-line tool alike.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarvik2/influx-queue");
}

qsizetype PointQueue::size() const { return entries_.entries().size(); }

bool PointQueue::enqueue(const QString& url, const QByteArray& points, QString* error) {
    qsizetype start = 0;
    while (start < points.size()) {
        // Up to kMostPoints whole lines.
        qsizetype end = start;
        // Each pass moves `end` past one line, so 12000 lines with no cap on the last give entries
        // of 5000, 5000 and 2000.
        for (qsizetype n = 0; n < kMostPoints && end < points.size(); ++n) {
            const qsizetype line = points.indexOf('\n', end);
            end = line < 0 ? points.size() : line + 1;
        }
        QByteArray part = points.mid(start, end - start);
        // A last line without a newline gets one, so pointCount counts it and joined entries keep
        // their lines apart.
        if (!part.endsWith('\n')) part += '\n';
        // A failure here returns false, but the parts stored before it stay in the queue.
        if (!entries_.store(url, part, {}, error)) return false;
        start = end;
    }
    return true;
}

std::optional<PointQueue::Batch> PointQueue::nextBatch(qsizetype mostPoints,
                                                       const QSet<QString>& passOver,
                                                       const QSet<QString>& busy) const {
    Batch batch;
    for (const QString& name : entries_.entries()) {
        // Full already: no entry is read only to be left.
        if (batch.points >= mostPoints) break;
        if (busy.contains(name)) continue;
        auto entry = entries_.read(name);
        if (!entry) continue;  // taken by another sender meanwhile, or half gone
        if (passOver.contains(entry->url)) continue;
        const qsizetype points = pointCount(entry->body);
        // Checked only once the batch has an entry, so an oldest entry larger than mostPoints
        // still goes out alone.
        if (!batch.files.isEmpty() &&
            (entry->url != batch.url || batch.points + points > mostPoints))
            break;
        if (batch.files.isEmpty()) {
            batch.url = entry->url;
            batch.body = std::move(entry->body);  // the first entry's text, not a copy of it
        } else {
            batch.body += entry->body;
        }
        batch.files << name;
        batch.points += points;
    }
    if (batch.files.isEmpty()) return std::nullopt;
    return batch;
}

bool PointQueue::remove(const Batch& batch) {
    bool all = true;
    // The call comes before `&& all`, so every file is tried even after a failure.
    for (const QString& name : batch.files) all = entries_.remove(name) && all;
    return all;
}

bool PointQueue::reject(const Batch& batch, const QString& answer, QString* error) {
    for (const QString& name : batch.files) {
        // Stops at the first failure; the files before it are already in rejected/.
        if (!entries_.reject(name, answer, error)) return false;
    }
    return true;
}

}  // namespace tarvik
