// Asks an InfluxDB server whether the feed's settings would work, without
// writing a point: GET /ping for its reachability and version, then the
// write the feed would make (same address, same Authorization header) with
// an empty body. The server checks the credentials and the database or
// bucket before it reads the body, so its answer tells "found", "database
// not found", "authorization failed" in its own words. Asynchronous: nothing
// here blocks the caller's thread; one answer per start().
//
// The token goes into the Authorization header alone: never into an answer.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>

#include "influx_sender.h"


namespace tarvik {

class InfluxProbe : public QObject {
    Q_OBJECT
  public:
    explicit InfluxProbe(QObject* parent = nullptr);

    // Starts asking; a probe still running is abandoned without an answer.
    // The answer comes at the latest after `timeout`.
    void start(const InfluxTarget& target, const QByteArray& token,
               std::chrono::milliseconds timeout);
    bool running() const { return reply_ != nullptr; }

  signals:
    // ok: the feed could write. text: "InfluxDB 1.8.10: database \"tlm\" found",
    // "InfluxDB 1.8.10: database not found: \"x\" (HTTP 404)", "connection refused",
    // "no answer within 10 s" …
    void answered(bool ok, const QString& text);

  private:
    // The finished reply and its HTTP status; null (the test ended) when
    // the server gave no HTTP answer.
    QNetworkReply* takeAnswer(int& status);
    void pinged();
    void written();
    void finish(bool ok, const QString& text);
    // What a reply without an HTTP answer means to the user.
    QString transportProblem(const QNetworkReply& reply) const;
    QNetworkReply* send(const QUrl& url, bool write);

    QNetworkAccessManager network_;
    QTimer deadline_;
    QPointer<QNetworkReply> reply_;
    InfluxTarget target_;
    QByteArray token_;
    QString server_;  // "InfluxDB 1.8.10", from the ping's answer
    std::chrono::milliseconds timeout_{0};
};

// The server's own reason in an error answer's body: 1.x's {"error": …},
// 2.x's {"message": …}, else its first line; empty when it has none.
QString influxAnswerReason(const QByteArray& body);

}  // namespace tarvik
