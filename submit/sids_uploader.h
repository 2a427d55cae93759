// Sends the queue's entries one after the other, oldest first, by HTTP POST.
// An entry leaves the queue only after a 2xx answer; any failure (no network,
// a refused connection, a server error, a slow server) leaves it there and
// the next attempt waits a growing pause, 1 s doubling up to 10 min. Nothing
// here blocks: the window and the readers go on meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "sids_queue.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace tarvik {

class SidsUploader : public QObject {
    Q_OBJECT
public:
    explicit SidsUploader(SidsQueue& queue, QObject* parent = nullptr);
    ~SidsUploader() override;

    // Looks at the queue now (after enqueueing, or at start to resume it).
    void kick();

    int sent() const { return sent_; }
    qsizetype queued() const { return queue_.size(); }
    const QString& lastError() const { return lastError_; }
    // "submitted 12, queued 3, last error: ..." for the window and standard error.
    QString stateText() const;
    int pauseMs() const { return pauseMs_; }
    // How long one request may take; slower answers count as failures.
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

    static constexpr int kFirstPauseMs = 1000;
    static constexpr int kLongestPauseMs = 600000;

signals:
    void stateChanged();
    // The queue ran empty.
    void drained();

private:
    void sendNext();
    void finished(QNetworkReply* reply);

    SidsQueue& queue_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<QLockFile> lock_;
    QTimer retry_;
    QNetworkReply* inFlight_ = nullptr;
    QString inFlightFile_;
    int sent_ = 0;
    int pauseMs_ = kFirstPauseMs;
    int timeoutMs_ = 30000;
    QString lastError_;
};

}  // namespace tarvik
