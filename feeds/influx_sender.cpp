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

QString influxUrlPasswordProblem(const QString& url) {
    if (QUrl(url).password().isEmpty()) return {};
    return QStringLiteral(
        "the InfluxDB URL must not hold a password (it would be kept in the queue and shown): "
        "put it in the token file (\"user:password\" for InfluxDB 1.x) or $INFLUX_TOKEN");
}

QByteArray influxAuthorization(const QString& writeUrl, const QByteArray& token) {
    if (token.isEmpty()) return {};
    const bool bucket = QUrl(writeUrl).path().endsWith(QLatin1String("/api/v2/write"));
    if (!bucket && token.contains(':')) return "Basic " + token.toBase64();
    return "Token " + token;
}

InfluxSender::InfluxSender(PointQueue& queue, QObject* parent)
    : QueueSender(queue.folder(), kLongestPauseMs, parent), queue_(queue) {
    setMostInFlight(kMostInFlight);
}

QString InfluxSender::stateText() const {
    QString text =
        QStringLiteral("sent %1 points, queued %2 batches").arg(sentPoints_).arg(queued());
    if (refusedPoints_ > 0) text += QStringLiteral(", refused %1 points").arg(refusedPoints_);
    if (!lastError().isEmpty()) text += QStringLiteral(", last error: %1").arg(lastError());
    return text;
}

QString InfluxSender::heldBackAnswer() const {
    return heldBack_.isEmpty() ? QString() : heldBack_.cbegin()->answer;
}

void InfluxSender::sendNext() {
    // Live records trickling in go one request at a time and at most one a
    // second: the database takes many points at once more easily than many requests.
    if (inFlight() >= (catchingUp_ ? kMostInFlight : 1)) return;
    if (!catchingUp_ && lastRequest_.isValid() && lastRequest_.elapsed() < kLeastGapMs) {
        retryIn(static_cast<int>(kLeastGapMs - lastRequest_.elapsed()));
        return;
    }
    if (!holdsFolder()) return;
    QSet<QString> passOver;
    qint64 soonestMs = -1;
    for (auto it = heldBack_.cbegin(); it != heldBack_.cend(); ++it) {
        if (it->until.hasExpired()) continue;
        passOver.insert(it.key());
        const qint64 left = it->until.remainingTime();
        soonestMs = soonestMs < 0 ? left : std::min(soonestMs, left);
    }
    QSet<QString> busy;
    for (const PointQueue::Batch& sending : std::as_const(inFlightBatches_)) {
        for (const QString& file : sending.files) busy.insert(file);
    }
    std::optional<PointQueue::Batch> batch = queue_.nextBatch(kRequestPoints, passOver, busy);
    if (!batch) {
        if (inFlight() > 0) return;  // its answer sends the next
        catchingUp_ = false;
        emit stateChanged();
        if (passOver.isEmpty()) {
            emit drained();
        } else {
            retryIn(static_cast<int>(soonestMs) + 1);  // only held-back points wait
        }
        return;
    }
    catchingUp_ = batch->points >= PointQueue::kMostPoints;
    QNetworkRequest request{QUrl::fromEncoded(batch->url.toUtf8())};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/plain; charset=utf-8"));
    if (const QByteArray authorization = influxAuthorization(batch->url, token_);
        !authorization.isEmpty()) {
        request.setRawHeader("Authorization", authorization);
    }
    // A redirect of a write is not followed: the points wait for a corrected address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    lastRequest_.start();
    QNetworkReply* reply = post(request, batch->body);
    inFlightBatches_.insert(reply, std::move(*batch));
    if (catchingUp_ && inFlight() < kMostInFlight) sendNext();
}

void InfluxSender::answered(QNetworkReply& reply, int status) {
    const PointQueue::Batch batch = inFlightBatches_.take(&reply);
    // The first line of a refusal's body tells the user why.
    const QString line = firstAnswerLine(reply.readAll(), 300);
    const QString answer = line.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                          : QStringLiteral("HTTP %1: %2").arg(status).arg(line);
    if (status >= 200 && status < 300) {
        queue_.remove(batch);
        sentPoints_ += batch.points;
        heldBack_.remove(batch.url);
        succeeded(heldBackAnswer());
        emit stateChanged();
        sendNext();
        return;
    }
    if (status == 401 || status == 403 || status == 404) {
        // The server's settings (a database not made yet, a wrong token) hold
        // back this address's points; the others go on.
        HeldBack& held = heldBack_[batch.url];
        held.pauseMs =
            held.pauseMs == 0 ? kFirstPauseMs : std::min(held.pauseMs * 2, kLongestPauseMs);
        held.until = QDeadlineTimer(held.pauseMs);
        if (held.answer != answer) {
            held.answer = answer;
            emit pointsHeldBack(QStringLiteral("the points for %1 wait: %2")
                                    .arg(QUrl(batch.url).toDisplayString(), answer));
        }
        succeeded(answer);
        emit stateChanged();
        sendNext();
        return;
    }
    const bool load = status == 408 || status == 429;
    if (status >= 400 && status < 500 && !load) {
        // The database will not take these points, however often they come:
        // aside with the answer, and on with the next.
        QString error;
        if (!queue_.reject(batch, answer, &error)) {
            failed(
                QStringLiteral("%1; the points could not be moved aside: %2").arg(answer, error));
            return;
        }
        refusedPoints_ += batch.points;
        succeeded(heldBackAnswer());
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
