#include "influx_sender.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tarvik {

QString influxWriteUrl(const InfluxTarget& target) {
    QUrl url(target.url);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return {};
    }
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    // Every byte of a name but letters, digits and "-._~" percent-encoded: the
    // server reads '+' as a blank and "%41" as "A", as forms are read.
    const auto item = [](const char* key, const QString& value) {
        return QLatin1String(key) + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QString query;
    if (!target.bucket.isEmpty()) {
        url.setPath(path + QStringLiteral("/api/v2/write"));
        query = item("org", target.organisation) + QLatin1Char('&') + item("bucket", target.bucket);
    } else if (!target.database.isEmpty()) {
        url.setPath(path + QStringLiteral("/write"));
        query = item("db", target.database);
    } else {
        return {};
    }
    url.setQuery(query + QStringLiteral("&precision=ns"), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

InfluxSender::InfluxSender(PointQueue& queue, QObject* parent)
    : QueueSender(queue.folder(), kLongestPauseMs, parent), queue_(queue) {}

QString InfluxSender::stateText() const {
    QString text =
        QStringLiteral("sent %1 points, queued %2 batches").arg(sentPoints_).arg(queued());
    if (refusedPoints_ > 0) text += QStringLiteral(", refused %1 points").arg(refusedPoints_);
    if (!lastError().isEmpty()) text += QStringLiteral(", last error: %1").arg(lastError());
    return text;
}

void InfluxSender::sendNext() {
    // At most one request a second: the database takes many points at once
    // more easily than many requests.
    if (lastRequest_.isValid() && lastRequest_.elapsed() < kLeastGapMs) {
        retryIn(static_cast<int>(kLeastGapMs - lastRequest_.elapsed()));
        return;
    }
    if (!holdsFolder()) return;
    std::optional<PointQueue::Batch> batch = queue_.nextBatch(PointQueue::kMostPoints);
    if (!batch) {
        emit stateChanged();
        emit drained();
        return;
    }
    inFlightBatch_ = std::move(*batch);
    QNetworkRequest request{QUrl::fromEncoded(inFlightBatch_.url.toUtf8())};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/plain; charset=utf-8"));
    if (!token_.isEmpty()) request.setRawHeader("Authorization", "Token " + token_);
    // A redirect of a write is not followed: the points wait for a corrected address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    lastRequest_.start();
    post(request, inFlightBatch_.body);
}

void InfluxSender::answered(QNetworkReply& reply, int status) {
    // The first line of a refusal's body tells the user why.
    const QString line = firstAnswerLine(reply.readAll(), 300);
    const QString answer = line.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                          : QStringLiteral("HTTP %1: %2").arg(status).arg(line);
    if (status >= 200 && status < 300) {
        queue_.remove(inFlightBatch_);
        sentPoints_ += inFlightBatch_.points;
        succeeded();
        emit stateChanged();
        sendNext();
        return;
    }
    const bool settingsOrLoad =
        status == 401 || status == 403 || status == 404 || status == 408 || status == 429;
    if (status >= 400 && status < 500 && !settingsOrLoad) {
        // The database will not take these points, however often they come:
        // aside with the answer, and on with the next.
        QString error;
        if (!queue_.reject(inFlightBatch_, answer, &error)) {
            failed(
                QStringLiteral("%1; the points could not be moved aside: %2").arg(answer, error));
            return;
        }
        refusedPoints_ += inFlightBatch_.points;
        succeeded();
        if (answer != lastRefusal_) {
            lastRefusal_ = answer;
            emit pointsRefused(
                QStringLiteral("the database refused points (%1); they were moved to %2")
                    .arg(answer, queue_.rejectedFolder()));
        }
        emit stateChanged();
        sendNext();
        return;
    }
    // Redirects, wrong settings, a busy or failing server: the points wait.
    failed(answer);
}

}  // namespace tarvik
