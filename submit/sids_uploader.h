// Sends the queue's entries one after the other, oldest first, by HTTP POST.
// An entry leaves the queue after a 2xx answer, into the ledger of delivered
// frames. A refusal (a 4xx answer other than 408 and 429) moves it aside into
// rejected/ and the next one goes. Any other failure (no network, a refused
// connection, a server error, a slow server, a redirect that would turn the
// POST into a GET) leaves it there and the next attempt waits a growing pause,
// 1 s doubling up to 10 min. Nothing here blocks: the window and the readers
// go on meanwhile.
//
// Delivery is at least once: when the answer to a frame is lost (a timeout, a
// dropped connection), the frame is sent again and may reach the server twice.
#pragma once

#include <QString>
#include <QUrl>

#include "queue_sender.h"
#include "sids_queue.h"

namespace tarvik {

class SidsUploader : public QueueSender {
    Q_OBJECT
public:
    explicit SidsUploader(SidsQueue& queue, QObject* parent = nullptr);

    int sent() const { return sent_; }
    int refused() const { return refused_; }
    qsizetype queued() const { return queue_.size(); }
    // "submitted 12, queued 3, refused 1, last error: ..." for the window and standard error.
    QString stateText() const;

    static constexpr int kLongestPauseMs = 600000;
    // 307 and 308 answers followed for one frame, at most.
    static constexpr int kMostRedirects = 5;

  signals:
    // A frame was moved aside: "the server refused a frame (HTTP 400: ...); ...".
    // Said once for a run of refusals with the same answer.
    void frameRefused(const QString& text);

private:
    void sendNext() override;
    void answered(QNetworkReply& reply, int status) override;
    void post(const QUrl& url);

    SidsQueue& queue_;
    SidsQueue::Entry inFlightEntry_;
    int redirects_ = 0;
    int sent_ = 0;
    int refused_ = 0;
    QString lastRefusal_;
};

}  // namespace tarvik
