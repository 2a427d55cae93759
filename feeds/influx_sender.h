// Sends the point queue to InfluxDB by HTTP POST, oldest points first, at
// most kRequestPoints points a request: one request at a time and at most one
// a second while the queue holds only what live reception gathers; while full
// requests wait (a catch-up), kMostInFlight requests at once, each next one
// sent as soon as one is answered, so the database is never left idle. A batch
// leaves the queue after a 2xx answer. A refusal of the points themselves (a
// 4xx answer other than 401, 403, 404, 408 and 429: a point the database
// cannot parse, a field of another type) moves the batch aside into rejected/
// and the next one goes. A database that does not exist yet or a wrong token
// (404, 401, 403) holds back the points of that address alone: they wait a
// growing pause of their own, 1 s doubling up to 1 min, while the points for
// other addresses go; the answer is told once. Anything else (no connection,
// a database that is down or starting, a slow answer) leaves the queue as it
// is and the next attempt waits the sender's growing pause. Nothing here blocks.
//
// The token goes into the Authorization header alone: never into the queue,
// an address or a message.
#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include "point_queue.h"
#include "queue_sender.h"

namespace tarvik {

// Where points go: the server's base address and either a 1.x database or a
// 2.x organisation and bucket.
struct InfluxTarget {
    QString url;  // "http://127.0.0.1:8086"
    QString database;
    QString organisation;
    QString bucket;
};

// The write address of the target: "<url>/write?db=…" (1.x) or
// "<url>/api/v2/write?org=…&bucket=…" (2.x); empty when neither a database nor
// a bucket is named, or the URL is not http(s).
QString influxWriteUrl(const InfluxTarget& target);

// Why a server URL is not taken, or empty: a password in it would be kept in
// every queue entry and shown with the address. The advice names the token
// file, where it belongs.
QString influxUrlPasswordProblem(const QString& url);

// The Authorization header's value for a write to `writeUrl` with the token
// file's content, or empty for none. A database (1.x's /write) with
// "user:password" gets HTTP Basic: 1.x servers before 1.8 refuse the
// "Token user:password" form, and 1.8+ and 2.x's 1.x write endpoint take
// Basic as well. A bucket (2.x), or a token without a colon, gets
// "Token <token>". The feed and the settings' probe both ask here, so the
// probe tells what the feed will meet.
QByteArray influxAuthorization(const QString& writeUrl, const QByteArray& token);

class InfluxSender : public QueueSender {
    Q_OBJECT
  public:
    explicit InfluxSender(PointQueue& queue, QObject* parent = nullptr);

    // The token file's content, sent as influxAuthorization() makes it;
    // empty: no header.
    void setToken(const QByteArray& token) { token_ = token; }

    qint64 sentPoints() const { return sentPoints_; }
    qint64 refusedPoints() const { return refusedPoints_; }
    qsizetype queued() const { return queue_.size(); }
    // "sent 12000 points, queued 3 batches, refused 10 points, last error: ..."
    QString stateText() const;

    static constexpr int kLeastGapMs = 1000;
    // Two entries' worth: the database takes large requests best.
    static constexpr qsizetype kRequestPoints = 2 * PointQueue::kMostPoints;
    static constexpr int kLongestPauseMs = 60000;
    // Requests at once while catching up: the database parses one while the
    // next arrives.
    static constexpr int kMostInFlight = 2;

  signals:
    // A batch was moved aside; said once for a run of refusals with the same answer.
    void pointsRefused(const QString& text);
    // The points for an address wait for the server's settings; said once
    // per address and answer.
    void pointsHeldBack(const QString& text);

  private:
    void sendNext() override;
    void answered(QNetworkReply& reply, int status) override;
    void unanswered(QNetworkReply& reply) override { inFlightBatches_.remove(&reply); }
    // The answer of an address still held back, or empty.
    QString heldBackAnswer() const;

    // An address whose points wait for the server's settings.
    struct HeldBack {
        QDeadlineTimer until;
        int pauseMs = 0;
        QString answer;
    };

    PointQueue& queue_;
    QByteArray token_;
    QElapsedTimer lastRequest_;
    bool catchingUp_ = false;  // the last batch taken was full: more waits, sent at once
    QHash<QNetworkReply*, PointQueue::Batch> inFlightBatches_;
    qint64 sentPoints_ = 0;
    qint64 refusedPoints_ = 0;
    QString lastRefusal_;
    QHash<QString, HeldBack> heldBack_;  // by write address
};

}  // namespace tarvik
