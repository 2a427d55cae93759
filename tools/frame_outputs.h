// What tarvik2-decode does with the frames themselves while it reads files:
// a KISS capture and a frame file of them for peers, and their submission.
#pragma once

#include <cstddef>
#include <string>

#include "frame_writers.h"
#include "passes.h"
#include "read_listener.h"
#include "sids_frame.h"

namespace tarvik {

class SidsQueue;

class FrameOutputs : public ReadListener {
  public:
    // Which outputs to gather; the queue (with its station) only for --submit.
    FrameOutputs(bool kiss, bool frames, SidsQueue* queue, SidsStation station)
        : kiss_(kiss), frames_(frames), queue_(queue), station_(std::move(station)) {}

    // Frames of the file being read count as received at their timestamps
    // (false for server logs: their times are the server's, not ours).
    // Called before each file. A frame is submitted only when its own file gave
    // it a time: the time a store keeps from the file before is not its reception time.
    void setSubmittable(bool submittable) {
        submittable_ = submittable;
        timedInFile_ = false;
    }
    void timestampShown(std::string_view) override { timedInFile_ = true; }
    void stationNamed(std::string_view station) override { stationName_.assign(station); }

    // Keeps which station received the kept frames when, for the passes'
    // stations. It makes the readers hand over every frame, one by one.
    void noteStations() { notesStations_ = true; }
    const std::vector<StationSighting>& stationSightings() const { return sightings_; }

    void satelliteFrame(std::span<const std::uint8_t> frame, std::string_view timestamp,
                        bool kept) override;
    bool watchesFrames() const override {
        return kiss_ || frames_ || queue_ != nullptr || notesStations_;
    }

    const std::string& kissCapture() const { return kissCapture_; }
    const std::string& frameFile() const { return frameFile_; }
    // Frames kept whose time is not of the readers' form: a frame file has no place for them.
    std::size_t framesWithoutTime() const { return withoutTime_; }
    std::size_t queued() const { return queued_; }
    // Frames waiting in the queue already, or submitted from it lately: not queued again.
    std::size_t known() const { return known_; }
    const std::string& queueError() const { return queueError_; }

  private:
    bool kiss_;
    bool frames_;
    SidsQueue* queue_;
    SidsStation station_;
    bool submittable_ = true;
    bool timedInFile_ = false;
    KissCaptureEncoder encoder_;
    std::string kissCapture_;
    std::string frameFile_;
    std::size_t withoutTime_ = 0;
    std::size_t queued_ = 0;
    std::size_t known_ = 0;
    std::string queueError_;
    bool notesStations_ = false;
    std::string stationName_;
    std::vector<StationSighting> sightings_;
};

}  // namespace tarvik
