#include "sids_uploader.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

namespace tarvik {
namespace {

// The first line of a refusal's body tells the user why (a wrong NORAD number ...).
QString firstLine(const QByteArray& body) {
    constexpr qsizetype kLongest = 200;
    QByteArray line = body.left(body.indexOf('\n')).trimmed();
    if (line.size() > kLongest) line = line.left(kLongest) + "...";
    return QString::fromUtf8(line);
}

}  // namespace

SidsUploader::SidsUploader(SidsQueue& queue, QObject* parent)
    : QObject(parent), queue_(queue), network_(std::make_unique<QNetworkAccessManager>()) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &SidsUploader::sendNext);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (!inFlight_) return;
        timedOut_ = true;
        inFlight_->abort();
    });
    connect(network_.get(), &QNetworkAccessManager::finished, this, &SidsUploader::finished);
}

SidsUploader::~SidsUploader() {
    if (inFlight_) {
        inFlight_->disconnect(this);
        network_->disconnect(this);
        inFlight_->abort();
    }
}

QString SidsUploader::stateText() const {
    QString text = QStringLiteral("submitted %1, queued %2").arg(sent_).arg(queued());
    if (refused_ > 0) text += QStringLiteral(", refused %1").arg(refused_);
    if (!lastError_.isEmpty()) text += QStringLiteral(", last error: %1").arg(lastError_);
    return text;
}

QString SidsUploader::timeoutText() const {
    const QString seconds = timeoutMs_ % 1000 == 0
                                ? QString::number(timeoutMs_ / 1000)
                                : QLocale().toString(timeoutMs_ / 1000.0, 'g', 3);
    return QStringLiteral("no answer within %1 s").arg(seconds);
}

void SidsUploader::kick() {
    if (inFlight_ || retry_.isActive()) return;
    sendNext();
}

void SidsUploader::sendNext() {
    if (inFlight_) return;
    // One sender per queue: a second program on the same queue leaves the
    // sending to the first, so no frame goes out twice.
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
        // The sender alone writes the ledger.
        queue_.pruneLedger();
    }
    std::optional<SidsQueue::Entry> entry;
    while ((entry = queue_.oldest())) {
        // An earlier run that ended between noting a delivery and removing the entry.
        if (!queue_.wasDelivered(*entry)) break;
        if (!queue_.remove(*entry)) break;
    }
    if (!entry) {
        emit stateChanged();
        emit drained();
        return;
    }
    inFlightEntry_ = *entry;
    redirects_ = 0;
    post(QUrl(entry->url));
}

void SidsUploader::post(const QUrl& url) {
    QNetworkRequest request{url};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // Redirects are ours to follow: an automatic one turns the POST of a 301,
    // 302 or 303 into a GET, whose 200 would count the frame as delivered.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    timedOut_ = false;
    inFlight_ = network_->post(request, inFlightEntry_.body);
    deadline_.start(timeoutMs_);
}

void SidsUploader::failed(const QString& reason) {
    lastError_ = reason;
    retry_.start(pauseMs_);
    pauseMs_ = std::min(pauseMs_ * 2, kLongestPauseMs);
    emit stateChanged();
}

void SidsUploader::finished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != inFlight_) return;
    inFlight_ = nullptr;
    deadline_.stop();
    if (timedOut_) {
        failed(timeoutText());
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        failed(reply->errorString());
        return;
    }
    if (status >= 200 && status < 300) {
        QString ledgerError;
        queue_.delivered(inFlightEntry_, &ledgerError);
        ++sent_;
        pauseMs_ = kFirstPauseMs;
        lastError_ = ledgerError;
        emit stateChanged();
        sendNext();
        return;
    }
    if (status >= 300 && status < 400) {
        const QByteArray location = reply->rawHeader("Location");
        if (location.isEmpty()) {
            failed(QStringLiteral("HTTP %1 without a Location").arg(status));
            return;
        }
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(location));
        const QString targetText = target.toDisplayString();
        const bool keepsMethod = status == 307 || status == 308;
        const bool downgrade = reply->url().scheme() == QLatin1String("https") &&
                               target.scheme() != QLatin1String("https");
        if (keepsMethod && !downgrade && target.isValid() && redirects_ < kMostRedirects) {
            // The same POST, body and all, to the new address; the queue keeps the old one.
            ++redirects_;
            post(target);
            return;
        }
        if (!keepsMethod) {
            failed(
                QStringLiteral("HTTP %1: the server moved this address to %2; submit to that URL")
                    .arg(status)
                    .arg(targetText));
        } else if (downgrade) {
            failed(QStringLiteral("HTTP %1 to %2 without https: not followed")
                       .arg(status)
                       .arg(targetText));
        } else {
            failed(QStringLiteral("HTTP %1: more than %2 redirects, the last to %3")
                       .arg(status)
                       .arg(kMostRedirects)
                       .arg(targetText));
        }
        return;
    }
    if (status >= 400 && status < 500 && status != 408 && status != 429) {
        // The server will not take this frame, however often it comes: aside
        // with the answer, and on with the next.
        const QString line = firstLine(reply->readAll());
        const QString answer = line.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                              : QStringLiteral("HTTP %1: %2").arg(status).arg(line);
        QString error;
        if (!queue_.reject(inFlightEntry_, answer, &error)) {
            failed(QStringLiteral("%1; the frame could not be moved aside: %2").arg(answer, error));
            return;
        }
        ++refused_;
        pauseMs_ = kFirstPauseMs;
        lastError_.clear();
        if (answer != lastRefusal_) {
            lastRefusal_ = answer;
            emit frameRefused(QStringLiteral("the server refused a frame (%1); it was moved to %2")
                                  .arg(answer, queue_.rejectedFolder()));
        }
        emit stateChanged();
        sendNext();
        return;
    }
    // 408, 429, 5xx: the server may take it later.
    failed(QStringLiteral("HTTP %1").arg(status));
}

}  // namespace tarvik
