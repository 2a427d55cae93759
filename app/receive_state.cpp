// The reception's state beside the menus: its parts (the source, the
// recording, the submission, the dashboard feed), shortened to fit.
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QStringList>
#include <algorithm>

#include "main_window.h"
#include "receive_binding.h"
#include "sids_uploader.h"

namespace tarvik {

QString ReceiveBinding::recordingText() const {
    if (!recordingError_.isEmpty()) return recordingError_;
    return QStringLiteral("recording to %1").arg(QDir::toNativeSeparators(recordingPath_));
}

QList<std::pair<QString, QString>> ReceiveBinding::stateParts() const {
    QList<std::pair<QString, QString>> parts;
    if (source_) parts.append({source_->stateText(), source_->shortStateText()});
    if (audio_) parts.append({audio_->stateText(), audio_->shortStateText()});
    if (!recordingError_.isEmpty()) {
        parts.append({recordingError_, recording_ ? QStringLiteral("recording failed")
                                                  : QStringLiteral("not recording")});
    }
    if (station().enabled || uploader_->sent() > 0 || uploader_->queued() > 0) {
        parts.append(
            {uploader_->stateText(),
             QStringLiteral("%1 sent, %2 queued").arg(uploader_->sent()).arg(uploader_->queued())});
    }
    if (feedState_) {
        if (auto part = feedState_(); !part.first.isEmpty()) parts.append(part);
    }
    // What an output could not keep stays in sight until the next reception.
    if (const QStringList problems = outputProblems(); !problems.isEmpty()) {
        const std::uint64_t refused = pipeline_ ? pipeline_->refused() : lastRefused_;
        parts.append({problems.join(QStringLiteral("; ")),
                      QStringLiteral("%1 not kept").arg(refused)});
    }
    return parts;
}

QStringList ReceiveBinding::outputProblems() const {
    return pipeline_ ? pipeline_->problems() : lastProblems_;
}

QString ReceiveBinding::receptionStateText() const {
    return source_ ? source_->stateText() : QStringLiteral("not receiving");
}

QString ReceiveBinding::stateText() const {
    QStringList texts;
    for (const auto& part : stateParts()) texts << part.first;
    return texts.join(QStringLiteral("; "));
}

void ReceiveBinding::showState() {
    // Beside the menus there is room for a short state; the whole text is in
    // the tooltip and, on every change of connection, in the status line.
    // What does not fit is told in short forms, each given its share of the
    // room, so that no part (the connection, the recording, the submission)
    // hides another.
    constexpr int kStateWidth = 330;
    const QString separator = QStringLiteral("; ");
    const QFontMetrics metrics = state_->fontMetrics();
    const QString text = stateText();
    QString shown = text;
    const auto parts = stateParts();
    if (metrics.horizontalAdvance(text) > kStateWidth && !parts.isEmpty()) {
        int room =
            kStateWidth - metrics.horizontalAdvance(separator) * static_cast<int>(parts.size() - 1);
        // The narrowest first: what they leave goes to the wider ones.
        QList<int> order;
        for (int i = 0; i < parts.size(); ++i) order << i;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return metrics.horizontalAdvance(parts[a].second) <
                   metrics.horizontalAdvance(parts[b].second);
        });
        QStringList shortened(parts.size());
        for (int k = 0; k < order.size(); ++k) {
            const QString& part = parts[order[k]].second;
            const int share = room / static_cast<int>(order.size() - k);
            shortened[order[k]] = metrics.elidedText(part, Qt::ElideRight, share);
            room -= metrics.horizontalAdvance(shortened[order[k]]);
        }
        shown = shortened.join(separator);
    }
    state_->setText(shown);
    state_->setToolTip(text);
    window_.menuBar()->adjustSize();
}

}  // namespace tarvik
