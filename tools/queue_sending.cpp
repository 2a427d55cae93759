/*
 * Sends the submission queue by running the uploader inside a local event loop until the queue
 * drains or the timeout fires. Errors and refusals are reported on err as they happen, followed by
 * a summary line.
 */
#include "queue_sending.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <memory>

#include "queue_sender.h"
#include "sids_queue.h"
#include "sids_uploader.h"

namespace tarvik {
namespace {

constexpr const char* kProgram = "tarvik2-decode";

}  // namespace

void tellWaitsForAnotherSender(QueueSender& sender, const char* what, std::ostream& err) {
    // The flag is shared with the stored lambda, so a line is printed only when the waiting state
    // flips.
    auto waiting = std::make_shared<bool>(false);
    QObject::connect(&sender, &QueueSender::stateChanged, [&sender, what, &err, waiting] {
        if (sender.waitsForAnotherSender() == *waiting) return;
        *waiting = sender.waitsForAnotherSender();
        err << kProgram << ": " << what
            << (*waiting ? ": another program is sending the queue; waiting until it is done"
                         : ": the other program is done; sending the queue")
            << std::endl;
    });
}

int sendQueue(SidsQueue& queue, double timeoutSeconds, std::ostream& err) {
    SidsUploader uploader(queue);
    tellWaitsForAnotherSender(uploader, "submission", err);
    QObject::connect(&uploader, &SidsUploader::stateChanged, [&] {
        // Errors met while waiting for another sender are left to the wait message.
        if (!uploader.lastError().isEmpty() && !uploader.waitsForAnotherSender())
            err << kProgram << ": " << uploader.stateText().toStdString() << '\n';
    });
    QObject::connect(&uploader, &SidsUploader::frameRefused, [&](const QString& text) {
        err << kProgram << ": " << text.toStdString() << '\n';
    });
    QEventLoop loop;
    QObject::connect(&uploader, &SidsUploader::drained, &loop, &QEventLoop::quit);
    // For example, 2.5 seconds becomes 2500 ms. Whichever of drained or the timer comes first ends
    // the loop.
    QTimer::singleShot(static_cast<int>(timeoutSeconds * 1000), &loop, &QEventLoop::quit);
    uploader.kick();
    // kick may already empty the queue. Running the loop then would idle until the timeout.
    if (uploader.queued() > 0) loop.exec();
    const qsizetype left = uploader.queued();
    err << kProgram << ": submitted " << uploader.sent() << " frames";
    if (uploader.refused() > 0) {
        err << ", " << uploader.refused() << " refused by the server (moved to "
            << QFile::encodeName(queue.rejectedFolder()).toStdString() << ")";
    }
    if (left > 0) err << ", " << left << " left in the queue for the next run";
    err << '\n';
    return left == 0 && uploader.refused() == 0 ? 0 : 1;
}

}  // namespace tarvik
