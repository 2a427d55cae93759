/*
 * Handles each frame a reader hands over. A frame is queued for submission when its own file gave
 * it a reception time. Kept frames also note station sightings, join the KISS capture and add a
 * frame-file line.
 */
#include "frame_outputs.h"

#include "sids_queue.h"
#include "time_text.h"

namespace tarvik {

void FrameOutputs::satelliteFrame(std::span<const std::uint8_t> frame, std::string_view timestamp,
                                  bool kept) {
    if (queue_ && submittable_ && timedInFile_) {
        // Only frames with a reception time: a wrong time would mislead the network.
        if (const auto time = sidsTimestamp(timestamp)) {
            QString error;
            // Only the first failure's reason is kept in queueError_; later failures are dropped
            // silently.
            switch (queue_->enqueue(station_.url, sidsForm(station_, *time, frame), &error)) {
                case SidsQueue::Added::Queued:
                    ++queued_;
                    break;
                case SidsQueue::Added::Known:
                    ++known_;
                    break;
                case SidsQueue::Added::Failed:
                    if (queueError_.empty()) queueError_ = error.toStdString();
                    break;
            }
        }
    }
    // Unkept frames may still be submitted above, but they feed no other output.
    if (!kept) return;
    if (notesStations_ && !stationName_.empty()) {
        // A sighting per change of time or station: a pass needs no more.
        if (const auto time = utcSecondsOfReadersTime(timestamp);
            time && (sightings_.empty() || sightings_.back().time != *time ||
                     sightings_.back().station != stationName_)) {
            // Three frames in one second from one station give a single sighting.
            sightings_.push_back({*time, stationName_});
        }
    }
    if (kiss_) encoder_.add(kissCapture_, frame, timestamp);
    if (frames_) {
        if (const auto line = frameFileLine(frame, timestamp)) {
            frameFile_ += *line;
            frameFile_ += '\n';
        } else {
            // Counted so that the caller can report how many frames the frame file left out.
            ++withoutTime_;
        }
    }
}

}  // namespace tarvik
