/*
 * Checks an InfluxDB target in two asynchronous steps. start sends GET /ping, and pinged reads its
 * status and version header, then posts an empty write to the feed's address. written judges the
 * answer to that write. Each reply passes through takeAnswer, and every end, the deadline's
 * included, passes through finish, which stops the timer, abandons any running reply and emits
 * answered.
 */
#include "influx_probe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "queue_sender.h"

namespace tarvik {

// Tries the JSON keys "error" then "message", taking the first non-blank one cut to 300
// characters; otherwise the body's first line, also at most 300.
QString influxAnswerReason(const QByteArray& body) {
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (json.isObject()) {
        for (const char* key : {"error", "message"}) {
            const QString reason = json.object().value(QLatin1String(key)).toString().trimmed();
            if (!reason.isEmpty()) return reason.left(300);
        }
    }
    return firstAnswerLine(body, 300);
}

InfluxProbe::InfluxProbe(QObject* parent) : QObject(parent) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // Whole seconds rounded up: a 1500 ms timeout reads "no answer within 2 s".
        const auto seconds = (timeout_.count() + 999) / 1000;
        finish(false, QStringLiteral("no answer within %1 s").arg(seconds));
    });
}

void InfluxProbe::start(const InfluxTarget& target, const QByteArray& token,
                        std::chrono::milliseconds timeout) {
    if (reply_) {
        // Disconnected before abort, so the old reply's finished signal cannot reach pinged or
        // written and answer for the new probe.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    target_ = target;
    token_ = token;
    timeout_ = timeout;
    server_ = QStringLiteral("InfluxDB");
    QUrl ping(target.url);
    QString path = ping.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    ping.setPath(path + QStringLiteral("/ping"));
    ping.setQuery(QString());
    // One deadline covers both requests; only finish stops it.
    deadline_.start(timeout);
    reply_ = send(ping, false);
    connect(reply_, &QNetworkReply::finished, this, &InfluxProbe::pinged);
}

QNetworkReply* InfluxProbe::send(const QUrl& url, bool write) {
    QNetworkRequest request(url);
    // As the feed writes: a redirect is not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!write) return network_.get(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/plain; charset=utf-8"));
    if (const QByteArray authorization =
            influxAuthorization(url.toString(QUrl::FullyEncoded), token_);
        !authorization.isEmpty()) {
        request.setRawHeader("Authorization", authorization);
    }
    return network_.post(request, QByteArray());
}

QString InfluxProbe::transportProblem(const QNetworkReply& reply) const {
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host %1 not found").arg(QUrl(target_.url).host());
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection without an answer");
    default:
        // Qt's own words; the address in them holds no password (refused
        // before a test) and the token is in no address.
        return reply.errorString();
    }
}

QNetworkReply* InfluxProbe::takeAnswer(int& status) {
    QNetworkReply* reply = reply_;
    // reply_ is cleared first so finish does not abort the reply being read; deleteLater keeps it
    // readable until control returns to the event loop.
    reply_ = nullptr;
    reply->deleteLater();
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0) return reply;
    // No HTTP answer at all: the connection's own problem ends the test.
    finish(false, transportProblem(*reply));
    return nullptr;
}

void InfluxProbe::pinged() {
    int status = 0;
    QNetworkReply* reply = takeAnswer(status);
    if (reply == nullptr) return;
    const QByteArray version = reply->rawHeader("X-Influxdb-Version");
    // The version, cut to 40 characters, joins the server name used by every later text.
    if (!version.isEmpty()) server_ += QLatin1Char(' ') + QString::fromUtf8(version).left(40);
    if (status < 200 || status >= 300) {
        // Not an InfluxDB server, or one that is not ready.
        const QString reason = influxAnswerReason(reply->readAll());
        finish(false, QStringLiteral("%1: /ping answered HTTP %2%3")
                          .arg(server_)
                          .arg(status)
                          .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        return;
    }
    reply_ = send(QUrl::fromEncoded(influxWriteUrl(target_).toUtf8()), true);
    connect(reply_, &QNetworkReply::finished, this, &InfluxProbe::written);
}

void InfluxProbe::written() {
    int status = 0;
    QNetworkReply* reply = takeAnswer(status);
    if (reply == nullptr) return;
    // A bucket selects the 2.x wording and lets the 400 answer below count as found.
    const bool bucket = !target_.bucket.isEmpty();
    const QString place = bucket ? QStringLiteral("bucket \"%1\"").arg(target_.bucket)
                                 : QStringLiteral("database \"%1\"").arg(target_.database);
    // Servers of 2.x before 2.0.9 refuse an empty write with 400, after they
    // checked the token and found the bucket.
    if ((status >= 200 && status < 300) || (bucket && status == 400)) {
        finish(true, QStringLiteral("%1: %2 found").arg(server_, place));
        return;
    }
    const QString reason = influxAnswerReason(reply->readAll());
    finish(false, reason.isEmpty()
                      ? QStringLiteral("%1: HTTP %2").arg(server_).arg(status)
                      : QStringLiteral("%1: %2 (HTTP %3)").arg(server_, reason).arg(status));
}

void InfluxProbe::finish(bool ok, const QString& text) {
    deadline_.stop();
    // Abandons a request still running, as when the deadline fires first; after takeAnswer reply_
    // is already null.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    emit answered(ok, text);
}

}  // namespace tarvik
