/*
 * Does the common work of sending one queue, for subclasses. holdsFolder takes a lock file so that
 * only one program sends a folder. post sends a request and arms a deadline timer recorded in
 * inFlight_. finished sorts every reply into timeout, network failure, or an HTTP status for the
 * subclass's answered. failed starts the retry timer and doubles the pause, and succeeded resets
 * it. The retry timer and kick both lead to sendNext, but only while fewer than mostInFlight_
 * requests wait.
 */
#include "queue_sender.h"

#include <QDir>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

namespace tarvik {

QString firstAnswerLine(const QByteArray& body, qsizetype longest) {
    // A body without a line end is its own first line.
    const qsizetype end = body.indexOf('\n');
    // The cut is in bytes, not characters: with longest 10, a 25-byte line becomes its first 10
    // bytes plus "...", 13 in all.
    QByteArray line = (end < 0 ? body : body.left(end)).trimmed();
    if (line.size() > longest) line = line.left(longest) + "...";
    return QString::fromUtf8(line);
}

QueueSender::QueueSender(QString folder, int longestPauseMs, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      longestPauseMs_(longestPauseMs),
      network_(std::make_unique<QNetworkAccessManager>()) {
    retry_.setSingleShot(true);
    // A pause that ends while the limit of requests is in flight sends nothing from here.
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (inFlight() < mostInFlight_) sendNext();
    });
    connect(network_.get(), &QNetworkAccessManager::finished, this, &QueueSender::finished);
}

QueueSender::~QueueSender() {
    // Signals are disconnected first, so the replies aborted below do not run finished on an
    // object being destroyed.
    network_->disconnect(this);
    for (Request& request : inFlight_) {
        request.reply->disconnect(this);
        request.reply->abort();
    }
}

void QueueSender::kick() {
    // A kick does not cut a running pause short: the retry timer sends when the pause ends.
    if (inFlight() >= mostInFlight_ || retry_.isActive()) return;
    sendNext();
}

QString QueueSender::timeoutText() const {
    // Whole seconds print as an integer and others with three significant digits in the user's
    // locale: 60000 gives 60, and 1500 gives 1.5 or 1,5.
    const QString seconds = timeoutMs_ % 1000 == 0
                                ? QString::number(timeoutMs_ / 1000)
                                : QLocale().toString(timeoutMs_ / 1000.0, 'g', 3);
    return QStringLiteral("no answer within %1 s").arg(seconds);
}

bool QueueSender::holdsFolder() {
    if (lock_) return true;
    // One sender per queue: a second program on it leaves the sending to the
    // first, so nothing goes out twice.
    auto lock = std::make_unique<QLockFile>(folder_ + QStringLiteral("/.sending.lock"));
    lock->setStaleLockTime(0);
    // tryLock(0) does not wait: a busy lock is answered at once and tried again after the pause.
    if (!lock->tryLock(0)) {
        // Only a lock another program holds means another sender; a folder
        // that cannot be written is said as such.
        switch (lock->error()) {
            case QLockFile::LockFailedError:
                waitsForAnother_ = true;
                lastError_ = QStringLiteral("another program is sending this queue");
                break;
            case QLockFile::PermissionError:
                lastError_ = QStringLiteral("cannot write the queue folder %1: Permission denied")
                                 .arg(QDir::toNativeSeparators(folder_));
                break;
            default:
                lastError_ = QStringLiteral("cannot write the queue folder %1")
                                 .arg(QDir::toNativeSeparators(folder_));
                break;
        }
        retry_.start(pauseMs_);
        emit stateChanged();
        return false;
    }
    lock_ = std::move(lock);
    // The state changes only when the wait for another sender ends; a lock taken without a wait
    // emits nothing.
    if (waitsForAnother_) {
        waitsForAnother_ = false;
        lastError_.clear();
        emit stateChanged();
    }
    return true;
}

QNetworkReply* QueueSender::post(const QNetworkRequest& request, const QByteArray& body) {
    QNetworkReply* reply = network_->post(request, body);
    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    // The reply is looked up again because it may have finished and left inFlight_ before the
    // timer fired; the abort then makes finished run with timedOut set.
    connect(deadline, &QTimer::timeout, this, [this, reply] {
        const auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                                     [reply](const Request& r) { return r.reply == reply; });
        if (it == inFlight_.end()) return;
        it->timedOut = true;
        reply->abort();
    });
    deadline->start(timeoutMs_);
    inFlight_.push_back({reply, deadline, false});
    return reply;
}

void QueueSender::failed(const QString& reason) {
    lastError_ = reason;
    // The retry waits for the current pause and only then does the pause double, giving 1000,
    // 2000, 4000 ms and so on up to longestPauseMs_.
    retry_.start(pauseMs_);
    pauseMs_ = std::min(pauseMs_ * 2, longestPauseMs_);
    emit stateChanged();
}

void QueueSender::succeeded(const QString& error) {
    pauseMs_ = kFirstPauseMs;
    lastError_ = error;
}

void QueueSender::finished(QNetworkReply* reply) {
    // The reply is deleted later because it is still in use while this signal runs; replies not in
    // inFlight_ are ignored.
    reply->deleteLater();
    const auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                                 [reply](const Request& r) { return r.reply == reply; });
    if (it == inFlight_.end()) return;
    const bool timedOut = it->timedOut;
    it->deadline->stop();
    it->deadline->deleteLater();
    inFlight_.erase(it);
    // An abort by the deadline and any other transport failure both count as no answer; status 0
    // means no HTTP status came back.
    if (timedOut) {
        unanswered(*reply);
        failed(timeoutText());
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        unanswered(*reply);
        failed(reply->errorString());
        return;
    }
    answered(*reply, status);
}

}  // namespace tarvik
