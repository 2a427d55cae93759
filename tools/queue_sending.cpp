#include "queue_sending.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "sids_queue.h"
#include "sids_uploader.h"

namespace tarvik {
namespace {

constexpr const char* kProgram = "tarvik2-decode";

}  // namespace

int sendQueue(SidsQueue& queue, double timeoutSeconds, std::ostream& err) {
    SidsUploader uploader(queue);
    QObject::connect(&uploader, &SidsUploader::stateChanged, [&] {
        if (!uploader.lastError().isEmpty())
            err << kProgram << ": " << uploader.stateText().toStdString() << '\n';
    });
    QObject::connect(&uploader, &SidsUploader::frameRefused, [&](const QString& text) {
        err << kProgram << ": " << text.toStdString() << '\n';
    });
    QEventLoop loop;
    QObject::connect(&uploader, &SidsUploader::drained, &loop, &QEventLoop::quit);
    QTimer::singleShot(static_cast<int>(timeoutSeconds * 1000), &loop, &QEventLoop::quit);
    uploader.kick();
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
