#include "sids_uploader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>

namespace tarvik {

SidsUploader::SidsUploader(SidsQueue& queue, QObject* parent)
    : QObject(parent), queue_(queue), network_(std::make_unique<QNetworkAccessManager>()) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &SidsUploader::sendNext);
    connect(network_.get(), &QNetworkAccessManager::finished, this, &SidsUploader::finished);
}

SidsUploader::~SidsUploader() {
    if (inFlight_) {
        inFlight_->disconnect(this);
        inFlight_->abort();
    }
}

QString SidsUploader::stateText() const {
    QString text = QStringLiteral("submitted %1, queued %2").arg(sent_).arg(queued());
    if (!lastError_.isEmpty()) text += QStringLiteral(", last error: %1").arg(lastError_);
    return text;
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
    }
    const std::optional<SidsQueue::Entry> entry = queue_.oldest();
    if (!entry) {
        emit stateChanged();
        emit drained();
        return;
    }
    QNetworkRequest request{QUrl(entry->url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timeoutMs_);
    inFlightFile_ = entry->file;
    inFlight_ = network_->post(request, entry->body);
}

void SidsUploader::finished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != inFlight_) return;
    inFlight_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        queue_.remove({inFlightFile_, {}, {}});
        ++sent_;
        pauseMs_ = kFirstPauseMs;
        lastError_.clear();
        emit stateChanged();
        sendNext();
        return;
    }
    lastError_ = status != 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
    retry_.start(pauseMs_);
    pauseMs_ = std::min(pauseMs_ * 2, kLongestPauseMs);
    emit stateChanged();
}

}  // namespace tarvik
