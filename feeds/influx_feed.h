// Records on their way to the database: turned into points and stored in
// the point queue, all at once for a store read from files, or gathered as
// they arrive and stored about once a second for live reception (the sender
// takes them from there).
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "line_protocol.h"
#include "point_queue.h"

namespace tarvik {

class InfluxFeed {
  public:
    // `writeUrl` as influxWriteUrl gives it.
    InfluxFeed(PointQueue& queue, QString writeUrl, std::string_view station, PointSource source);

    // Points carry the records' orbits from here on (see LineProtocolEncoder::setOrbits).
    void setOrbits(const RecordOrbits* orbits) { encoder_.setOrbits(orbits); }

    // Every record of the store, into the queue. False, with the reason, when
    // the queue could not take them.
    bool addStore(const RecordStore& store, QString* error = nullptr);
    // One record received live, kept until flush().
    void addRecord(const RecordStore& store, RecordGroup group, std::size_t n);
    // The records kept since the last flush, into the queue; they stay kept when it fails.
    bool flush(QString* error = nullptr);

    bool hasPending() const { return !pending_.empty(); }
    std::size_t untimed() const { return encoder_.untimed(); }
    std::size_t points() const { return encoder_.points(); }

  private:
    PointQueue& queue_;
    QString url_;
    LineProtocolEncoder encoder_;
    std::string pending_;
};

}  // namespace tarvik
