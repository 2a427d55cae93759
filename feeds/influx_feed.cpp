/*
 * Turns records into points through the encoder and stores them in the point queue under the one
 * write address. addStore queues them in batches of at most PointQueue::kMostPoints points, while
 * addRecord gathers them in pending_ until flush.
 */
#include "influx_feed.h"

namespace tarvik {

InfluxFeed::InfluxFeed(PointQueue& queue, QString writeUrl, std::string_view station,
                       PointSource source)
    : queue_(queue), url_(std::move(writeUrl)), encoder_(station, source) {}

bool InfluxFeed::addStore(const RecordStore& store, QString* error) {
    // Entries of one request's points each.
    std::string text;
    std::size_t points = 0;
    bool stored = true;
    // fromRawData borrows text's bytes without copying, so text is cleared only after enqueue has
    // returned.
    const auto put = [&] {
        stored = queue_.enqueue(
            url_, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())), error);
        text.clear();
        points = 0;
        return stored;
    };
    for (RecordGroup group : kAllGroups) {
        const std::size_t count = store.count(group);
        // Records are numbered from 1 to count; one the encoder does not append adds nothing to
        // the batch count.
        for (std::size_t n = 1; n <= count; ++n) {
            if (encoder_.appendPoint(text, store, group, n)) ++points;
            if (points == static_cast<std::size_t>(PointQueue::kMostPoints) && !put()) return false;
        }
    }
    return text.empty() || put();
}

void InfluxFeed::addRecord(const RecordStore& store, RecordGroup group, std::size_t n) {
    encoder_.appendPoint(pending_, store, group, n);
}

bool InfluxFeed::flush(QString* error) {
    if (pending_.empty()) return true;
    // pending_ is cleared only after the queue took it, so a failed flush keeps every point for
    // the next try.
    if (!queue_.enqueue(url_, QByteArray::fromStdString(pending_), error)) return false;
    pending_.clear();
    return true;
}

}  // namespace tarvik
