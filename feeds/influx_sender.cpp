#include "influx_sender.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace tarvik {
namespace {

// The first line of a refusal's body tells the user why.
QString firstLine(const QByteArray& body) {
    constexpr qsizetype kLongest = 300;
    QByteArray line = body.left(body.indexOf('\n')).trimmed();
    if (line.size() > kLongest) line = line.left(kLongest) + "...";
    return QString::fromUtf8(line);
}

}  // namespace

QString influxWriteUrl(const InfluxTarget& target) {
    QUrl url(target.url);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return {};
    }
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    QUrlQuery query;
    if (!target.bucket.isEmpty()) {
        url.setPath(path + QStringLiteral("/api/v2/write"));
        query.addQueryItem(QStringLiteral("org"), target.organisation);
        query.addQueryItem(QStringLiteral("bucket"), target.bucket);
    } else if (!target.database.isEmpty()) {
        url.setPath(path + QStringLiteral("/write"));
        query.addQueryItem(QStringLiteral("db"), target.database);
    } else {
        return {};
    }
    query.addQueryItem(QStringLiteral("precision"), QStringLiteral("ns"));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

InfluxSender::InfluxSender(PointQueue& queue, QObject* parent)
    : QObject(parent), queue_(queue), network_(std::make_unique<QNetworkAccessManager>()) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &InfluxSender::sendNext);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (!inFlight_) return;
        timedOut_ = true;
        inFlight_->abort();
    });
    connect(network_.get(), &QNetworkAccessManager::finished, this, &InfluxSender::finished);
}

InfluxSender::~InfluxSender() {
    if (inFlight_) {
        inFlight_->disconnect(this);
        network_->disconnect(this);
        inFlight_->abort();
    }
}

QString InfluxSender::stateText() const {
    QString text =
        QStringLiteral("sent %1 points, queued %2 batches").arg(sentPoints_).arg(queued());
    if (refusedPoints_ > 0) text += QStringLiteral(", refused %1 points").arg(refusedPoints_);
    if (!lastError_.isEmpty()) text += QStringLiteral(", last error: %1").arg(lastError_);
    return text;
}

void InfluxSender::kick() {
    if (inFlight_ || retry_.isActive()) return;
    sendNext();
}

void InfluxSender::sendNext() {
    if (inFlight_) return;
    // At most one request a second: the database takes many points at once
    // more easily than many requests.
    if (lastRequest_.isValid() && lastRequest_.elapsed() < kLeastGapMs) {
        retry_.start(static_cast<int>(kLeastGapMs - lastRequest_.elapsed()));
        return;
    }
    // One sender per queue: a second program on it leaves the sending to the first.
    if (!lock_) {
        auto lock = std::make_unique<QLockFile>(queue_.folder() + QStringLiteral("/.sending.lock"));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            lastError_ = QStringLiteral("another program is sending this queue");
            retry_.start(pauseMs_);
            emit stateChanged();
            return;
        }
        lock_ = std::move(lock);
    }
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
    timedOut_ = false;
    lastRequest_.start();
    inFlight_ = network_->post(request, inFlightBatch_.body);
    deadline_.start(timeoutMs_);
}

void InfluxSender::failed(const QString& reason) {
    lastError_ = reason;
    retry_.start(pauseMs_);
    pauseMs_ = std::min(pauseMs_ * 2, kLongestPauseMs);
    emit stateChanged();
}

void InfluxSender::finished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != inFlight_) return;
    inFlight_ = nullptr;
    deadline_.stop();
    if (timedOut_) {
        failed(QStringLiteral("no answer within %1 s").arg(timeoutMs_ / 1000.0));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        failed(reply->errorString());
        return;
    }
    const QString line = firstLine(reply->readAll());
    const QString answer = line.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                          : QStringLiteral("HTTP %1: %2").arg(status).arg(line);
    if (status >= 200 && status < 300) {
        queue_.remove(inFlightBatch_);
        sentPoints_ += inFlightBatch_.points;
        pauseMs_ = kFirstPauseMs;
        lastError_.clear();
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
        pauseMs_ = kFirstPauseMs;
        lastError_.clear();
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
