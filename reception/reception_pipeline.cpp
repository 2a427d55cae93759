/*
 * Takes each frame the live stream reports through Listener and passes it on: to the archiving,
 * the note callback and the submission queue. For kept frames it also hands the record store's new
 * records and bulletins to every record output. Queue writes run on an output thread created at
 * first use, and each returns an error text that reaches this object's thread through answers_ and
 * takeAnswers. written and refuse turn failures into per-output counts in problems_, and a signal
 * goes out only when a reason changes.
 */
#include "reception_pipeline.h"

#include <QMetaObject>

#include "live_archiving.h"
#include "output_thread.h"
#include "sids_queue.h"

namespace tarvik {

namespace {
// This name is also the key by which written() recognises a submission answer and emits queued().
constexpr const char* kSubmission = "submission queue";
}  // namespace

class ReceptionPipeline::Listener : public ReadListener {
  public:
    explicit Listener(ReceptionPipeline& pipeline) : pipeline_(pipeline) {}
    void satelliteFrame(std::span<const std::uint8_t> frame, std::string_view timestamp,
                        bool kept) override {
        pipeline_.satelliteFrame(frame, timestamp, kept);
    }
    bool watchesFrames() const override { return true; }

  private:
    ReceptionPipeline& pipeline_;
};

ReceptionPipeline::ReceptionPipeline(RecordStore& received, QObject* parent)
    : QObject(parent),
      received_(received),
      listener_(std::make_unique<Listener>(*this)),
      stream_(std::make_unique<LiveStream>(received, *listener_)) {}

ReceptionPipeline::~ReceptionPipeline() {
    // The output thread writes what it holds before it ends: handed over, a
    // frame counts as received.
    output_.reset();
}

void ReceptionPipeline::setRecording(RecordingSink* recording, std::string station) {
    stream_->setRecording(recording, std::move(station));
}

void ReceptionPipeline::setSubmission(const SidsStation& station, const QString& folder) {
    submission_ = station;
    // The queue is shared so that jobs already handed over keep the queue they captured even when
    // a later call replaces it.
    queue_ = std::make_shared<SidsQueue>(folder);
}

void ReceptionPipeline::write(std::string output, std::string unit,
                              std::function<std::string()> job) {
    if (!output_) output_ = std::make_unique<OutputThread>();
    output_->post([this, output = std::move(output), unit = std::move(unit), job = std::move(job)] {
        // An empty string from the job means success.
        Answer answer{std::move(output), std::move(unit), job()};
        // The answer goes back to the receiving thread under our own lock, so
        // that it is handed over whatever the event loop does; the queued
        // call only wakes that thread.
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(answersLock_);
            // Only the answer that finds the list empty queues a takeAnswers call, so three
            // answers that arrive before the event loop runs are all taken by that one call.
            first = answers_.empty();
            answers_.push_back(std::move(answer));
        }
        if (first) {
            QMetaObject::invokeMethod(this, [this] { takeAnswers(); }, Qt::QueuedConnection);
        }
    });
}

void ReceptionPipeline::takeAnswers() {
    std::vector<Answer> taken;
    {
        const std::lock_guard<std::mutex> lock(answersLock_);
        // The answers are swapped out under the lock and reported after it is released, so signals
        // emitted from refuse never hold the output thread back.
        taken.swap(answers_);
    }
    for (const Answer& answer : taken) written(answer.output, answer.unit, answer.error);
}

void ReceptionPipeline::satelliteFrame(std::span<const std::uint8_t> frame,
                                       std::string_view timestamp, bool kept) {
    if (archiving_) archiving_->frameReceived(frame, timestamp);
    if (note_) note_(timestamp);
    if (queue_ && submission_.ready()) {
        // A frame whose timestamp sidsTimestamp cannot read is not submitted.
        if (const auto time = sidsTimestamp(timestamp)) {
            write(kSubmission, "frames",
                  [queue = queue_, url = submission_.url,
                   body = sidsForm(submission_, *time, frame)]() -> std::string {
                QString error;
                if (queue->enqueue(url, body, &error) != SidsQueue::Added::Failed) return {};
                return QStringLiteral("cannot write the queue folder %1: %2")
                    .arg(queue->folder(), error.isEmpty() ? QStringLiteral("unknown error") : error)
                    .toStdString();
            });
        }
    }
    if (!kept) return;
    // With writesFirst_ set, every job handed over so far finishes before records are handed on.
    if (writesFirst_) drain();
    handOnRecords();
}

void ReceptionPipeline::handOnRecords() {
    std::string error;
    for (RecordGroup group : kAllGroups) {
        const int g = static_cast<int>(group);
        // handed_ counts the group's records already given out and restarts at 0 after
        // recordsTaken, while positions_ runs on: after five records and a recordsTaken, the next
        // record goes out as number 1 at position 6.
        for (; handed_[g] < received_.count(group); ++handed_[g]) {
            ++positions_[g];
            for (const RecordOutput& output : recordOutputs_) {
                if (output.record &&
                    !output.record(received_, group, handed_[g] + 1, positions_[g], error)) {
                    refuse(output.name, "records", error);
                }
            }
        }
    }
    // Each bulletin ends in CR LF; outputs get its text without them.
    const std::string& bulletins = received_.bulletins();
    while (bulletinsHanded_ < bulletins.size()) {
        const std::size_t end = bulletins.find("\r\n", bulletinsHanded_);
        // A bulletin whose CR LF has not arrived yet waits for a later call.
        if (end == std::string::npos) break;
        const std::string_view text =
            std::string_view(bulletins).substr(bulletinsHanded_, end - bulletinsHanded_);
        for (const RecordOutput& output : recordOutputs_) {
            if (output.bulletin && !output.bulletin(text, received_.currentTimestamp(), error)) {
                refuse(output.name, "bulletins", error);
            }
        }
        bulletinsHanded_ = end + 2;
    }
}

void ReceptionPipeline::recordsTaken() {
    std::fill(std::begin(handed_), std::end(handed_), 0);
    bulletinsHanded_ = 0;
}

void ReceptionPipeline::written(const std::string& output, const std::string& unit,
                                const std::string& error) {
    if (!error.empty()) {
        refuse(output, unit, error);
    } else if (output == kSubmission) {
        emit queued();
    }
}

void ReceptionPipeline::refuse(const std::string& output, const std::string& unit,
                               const std::string& reason) {
    // Every refusal is counted, but a signal goes out only when the reason differs from the last
    // one for that output, so a failure that keeps repeating is reported once.
    Problem& problem = problems_[output];
    ++problem.refused;
    problem.unit = unit;
    if (problem.reason == reason) return;
    problem.reason = reason;
    emit problemAppeared(QStringLiteral("%1 cannot keep %2 (%3)")
                             .arg(QString::fromStdString(output), QString::fromStdString(unit),
                                  QString::fromStdString(reason)));
}

std::uint64_t ReceptionPipeline::refused() const {
    std::uint64_t total = 0;
    for (const auto& [name, problem] : problems_) total += problem.refused;
    return total;
}

QStringList ReceptionPipeline::problems() const {
    QStringList lines;
    for (const auto& [name, problem] : problems_) {
        // For example, "submission queue: 3 frames not kept (reason)".
        lines << QStringLiteral("%1: %2 %3 not kept (%4)")
                     .arg(QString::fromStdString(name))
                     .arg(problem.refused)
                     .arg(QString::fromStdString(problem.unit), QString::fromStdString(problem.reason));
    }
    return lines;
}

// This is zero until the first write creates the output thread.
std::size_t ReceptionPipeline::waiting() const { return output_ ? output_->waiting() : 0; }

// With deliver false, the answers wait for the takeAnswers call already queued.
void ReceptionPipeline::drain(bool deliver) {
    if (!output_) return;
    output_->drain();
    // The answers of the last entries: taken now.
    if (deliver) takeAnswers();
}

}  // namespace tarvik
