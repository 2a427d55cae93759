// What every sender of a queue folder does alike: one program sends a folder
// at a time (a lock file in it; another program waits its turn), one request
// in flight, a deadline for its answer, and after a failure a growing pause
// (1 s doubling up to the sender's longest) before the next attempt. The
// sender of each kind of entry says what to send and what an answer means.
// Nothing here blocks.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

class QByteArray;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tarvik {

class QueueSender : public QObject {
    Q_OBJECT
  public:
    ~QueueSender() override;

    // Looks at the queue now (after enqueueing, or at start to resume it).
    void kick();

    const QString& lastError() const { return lastError_; }
    // Another program sends the folder: this one waits its turn.
    bool waitsForAnotherSender() const { return waitsForAnother_; }
    int pauseMs() const { return pauseMs_; }
    // How long one request may take before it counts as failed and is sent again.
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    int timeoutMs() const { return timeoutMs_; }
    // Requests that may wait for their answers at once (1 unless the sender says more).
    void setMostInFlight(int n) { mostInFlight_ = std::max(1, n); }
    int inFlight() const { return static_cast<int>(inFlight_.size()); }

    static constexpr int kFirstPauseMs = 1000;
    static constexpr int kDefaultTimeoutMs = 60000;

  signals:
    void stateChanged();
    // The queue ran empty.
    void drained();

  protected:
    QueueSender(QString folder, int longestPauseMs, QObject* parent);

    // Sends the next entry when there is one (else says drained); called by
    // kick() and after each pause, only while fewer than the most requests
    // allowed are in flight.
    virtual void sendNext() = 0;
    // An answer with an HTTP status; failures without one are handled here.
    virtual void answered(QNetworkReply& reply, int status) = 0;
    // A request that got no answer (before the pause that failure starts).
    virtual void unanswered(QNetworkReply& reply) { (void)reply; }

    // Whether this program sends the folder: taken now when free; when another
    // program holds it, the state says so and the next attempt waits.
    bool holdsFolder();
    bool holdingFolder() const { return lock_ != nullptr; }
    QNetworkReply* post(const QNetworkRequest& request, const QByteArray& body);
    // Nothing sent: the next attempt after the pause, which grows.
    void failed(const QString& reason);
    // An entry done with (taken or set aside): the pause starts again at its
    // shortest, with `error` (mostly none) as the last error.
    void succeeded(const QString& error = {});
    // The next attempt in `ms`, without counting a failure.
    void retryIn(int ms) { retry_.start(ms); }

  private:
    void finished(QNetworkReply* reply);
    QString timeoutText() const;

    struct Request {
        QNetworkReply* reply = nullptr;
        QTimer* deadline = nullptr;  // a child: gone later, as it may be firing
        bool timedOut = false;
    };

    QString folder_;
    int longestPauseMs_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<QLockFile> lock_;
    QTimer retry_;
    std::vector<Request> inFlight_;
    int mostInFlight_ = 1;
    bool waitsForAnother_ = false;
    int pauseMs_ = kFirstPauseMs;
    int timeoutMs_ = kDefaultTimeoutMs;
    QString lastError_;
};

// The first line of a refusal's body, cut at `longest` characters: it tells the user why.
QString firstAnswerLine(const QByteArray& body, qsizetype longest);

}  // namespace tarvik
