#include "sids_uploader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace tarvik {

SidsUploader::SidsUploader(SidsQueue& queue, QObject* parent)
    : QueueSender(queue.folder(), kLongestPauseMs, parent), queue_(queue) {}

QString SidsUploader::stateText() const {
    QString text = QStringLiteral("submitted %1, queued %2").arg(sent_).arg(queued());
    if (refused_ > 0) text += QStringLiteral(", refused %1").arg(refused_);
    if (!lastError().isEmpty()) text += QStringLiteral(", last error: %1").arg(lastError());
    return text;
}

void SidsUploader::sendNext() {
    const bool newlyHeld = !holdingFolder();
    if (!holdsFolder()) return;
    // The sender alone writes the ledger.
    if (newlyHeld) queue_.pruneLedger();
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
    QueueSender::post(request, inFlightEntry_.body);
}

void SidsUploader::answered(QNetworkReply& reply, int status) {
    if (status >= 200 && status < 300) {
        QString ledgerError;
        queue_.delivered(inFlightEntry_, &ledgerError);
        ++sent_;
        succeeded(ledgerError);
        emit stateChanged();
        sendNext();
        return;
    }
    if (status >= 300 && status < 400) {
        const QByteArray location = reply.rawHeader("Location");
        if (location.isEmpty()) {
            failed(QStringLiteral("HTTP %1 without a Location").arg(status));
            return;
        }
        const QUrl target = reply.url().resolved(QUrl::fromEncoded(location));
        const QString targetText = target.toDisplayString();
        const bool keepsMethod = status == 307 || status == 308;
        const bool downgrade = reply.url().scheme() == QLatin1String("https") &&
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
        // with the answer, and on with the next. The first line of the answer
        // tells the user why (a wrong NORAD number ...).
        const QString line = firstAnswerLine(reply.readAll(), 200);
        const QString answer = line.isEmpty() ? QStringLiteral("HTTP %1").arg(status)
                                              : QStringLiteral("HTTP %1: %2").arg(status).arg(line);
        QString error;
        if (!queue_.reject(inFlightEntry_, answer, &error)) {
            failed(QStringLiteral("%1; the frame could not be moved aside: %2").arg(answer, error));
            return;
        }
        ++refused_;
        succeeded();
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
