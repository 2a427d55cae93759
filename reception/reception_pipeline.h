// One reception, whatever its source: the frames a TNC or the soundmodem
// delivers go through the live stream (recording, framer, decoder) and each
// satellite frame, record and bulletin is handed to every output that is on:
// the archive, the submission queue, the dashboard feeds, the tool's lines.
// The window and the tool only choose the outputs; neither hands a frame on
// by itself, so both give the same records, positions and counts.
//
// Outputs report by return value. An output that cannot take a frame or a
// record is told at once (problemAppeared) and counted; nothing it refuses
// is dropped in silence. Disk work of the submission queue runs on an output
// thread, never on the receiving thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "live_stream.h"
#include "record_store.h"
#include "sids_frame.h"

namespace tarvik {

class LiveArchiving;
class OutputThread;
class SidsQueue;

// Where records and bulletins go besides the store. Each call returns false,
// with the reason in `error`, when the output could not keep what it was given.
struct RecordOutput {
    std::string name;  // "MQTT spool", "standard output" …: said with its problems
    // n: the record's place in the store; position: its place in the whole reception.
    std::function<bool(const RecordStore&, RecordGroup, std::size_t n, std::size_t position,
                       std::string& error)>
        record;
    std::function<bool(std::string_view text, std::string_view timestamp, std::string& error)>
        bulletin;
};

class ReceptionPipeline : public QObject {
    Q_OBJECT
  public:
    // Records are decoded into `received`; the owner may take them out of it
    // after recordsArrived.
    explicit ReceptionPipeline(RecordStore& received, QObject* parent = nullptr);
    // Writes what the output thread still holds.
    ~ReceptionPipeline() override;

    LiveStream& stream() { return *stream_; }

    // The outputs, chosen before the first frame.
    void setRecording(RecordingSink* recording, std::string station);
    void setArchiving(LiveArchiving* archiving) { archiving_ = archiving; }
    // Every satellite frame with a reception time into the queue in `folder`,
    // written on the output thread; queued() follows each entry stored.
    void setSubmission(const SidsStation& station, const QString& folder);
    void addRecordOutput(RecordOutput output) { recordOutputs_.push_back(std::move(output)); }
    // A frame's queue entries written before its records go out (the tool:
    // a record printed is a record kept, also when the program is killed
    // next). Off, the receiving thread never waits for the disk (the window).
    void setWritesBeforeRecords(bool on) { writesFirst_ = on; }
    // Called with each satellite frame's time as it arrives (the tool's verbose audio).
    void setFrameNote(std::function<void(std::string_view)> note) { note_ = std::move(note); }

    // Records handed on so far in each group: the position of the last one.
    std::size_t position(RecordGroup group) const { return positions_[static_cast<int>(group)]; }
    // What the outputs could not keep: frames or records, all outputs together.
    std::uint64_t refused() const;
    // One line per output that refused something: "submission queue: 12 frames
    // not kept (cannot write …: Permission denied)".
    QStringList problems() const;
    // Entries waiting for the output thread.
    std::size_t waiting() const;
    // Blocks until the output thread wrote everything handed to it (the end
    // of a run). Its answers (queued, problemAppeared) are delivered now,
    // unless `deliver` is false: an owner going away hears nothing more.
    void drain(bool deliver = true);
    // Runs `job` on the output thread: it returns an empty text, or why
    // `output` could not keep the `unit` (records, frames) it was given.
    void write(std::string output, std::string unit, std::function<std::string()> job);

    // The owner took the records out of `received` (after they were handed on).
    void recordsTaken();

  signals:
    // An output began to refuse, or refuses for another reason: the text to show at once.
    void problemAppeared(const QString& text);
    // A frame entered the submission queue.
    void queued();

  private:
    class Listener;
    friend class Listener;
    struct Problem {
        std::uint64_t refused = 0;
        std::string reason;  // the last one
        std::string unit;    // "frames", "records"
    };
    void satelliteFrame(std::span<const std::uint8_t> frame, std::string_view timestamp,
                        bool kept);
    void handOnRecords();
    // Counts a refusal; tells it when the reason is new for the output.
    void refuse(const std::string& output, const std::string& unit, const std::string& reason);
    void written(const std::string& output, const std::string& unit, const std::string& error);
    // Hands the output thread's answers to written(), on the receiving thread.
    void takeAnswers();

    RecordStore& received_;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<LiveStream> stream_;
    LiveArchiving* archiving_ = nullptr;
    SidsStation submission_;
    std::shared_ptr<SidsQueue> queue_;  // used on the output thread only
    std::unique_ptr<OutputThread> output_;  // made with the first job
    struct Answer {
        std::string output, unit, error;  // no error: written
    };
    std::mutex answersLock_;
    std::vector<Answer> answers_;  // from the output thread, not yet taken
    std::vector<RecordOutput> recordOutputs_;
    std::function<void(std::string_view)> note_;
    bool writesFirst_ = false;
    std::size_t positions_[3] = {0, 0, 0};
    std::size_t handed_[3] = {0, 0, 0};  // records of received_ handed on
    std::size_t bulletinsHanded_ = 0;    // characters of received_'s bulletins handed on
    std::map<std::string, Problem> problems_;
};

}  // namespace tarvik
