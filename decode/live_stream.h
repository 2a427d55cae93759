// Live reception: the byte stream of a TNC in pieces of any size, each with the
// time it arrived. Frames go through the same framer and decoder as a capture
// file; every data frame is stamped with the time its last byte arrived. The
// stream can be recorded as a capture that reads back to the same records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiss_reader.h"

namespace tarvik {

// Where a recording goes. write() appends; sync() makes what was written
// survive a crash or a power loss. Both report failure by returning false;
// a part of what was written may have reached the sink before it failed.
class RecordingSink {
public:
    virtual ~RecordingSink() = default;
    virtual bool write(std::string_view bytes) = 0;
    virtual bool sync() = 0;
    // How many of the bytes written are in the sink.
    virtual std::uint64_t size() const = 0;
    // After a failure: the sink keeps its first `size` bytes only.
    virtual bool cutTo(std::uint64_t size) = 0;
};

// Copies the stream to a sink as it arrives, with a timestamp frame of ours
// (command 9, "YYYY-MM-DD hh:mm:ss UTC;STATION") directly before every data
// frame. A frame's bytes are held until its closing FEND, so the stamp can
// carry the time its last byte arrived; bytes outside frames and timestamp
// frames of the source are copied as they are. When the sink fails (a full
// disk), the recording is cut back to the closing FEND of the last whole
// frame in it and ends there: it never holds a frame that was not received.
class StreamRecorder {
public:
    StreamRecorder(RecordingSink& sink, std::string station);
    // False once the sink failed; the recording is then incomplete.
    bool feed(std::span<const std::uint8_t> bytes, std::string_view receptionTime);
    // The connection ended: the fragment of a frame in flight is left out, as
    // the framer drops it.
    bool dropFrame();
    bool ok() const { return ok_; }

private:
    void completeFrame(std::string_view receptionTime);
    void write(std::string_view bytes);
    void sync();
    void fail();

    RecordingSink& sink_;
    std::string station_;
    std::string held_;     // bytes of the frame in flight, after its opening FEND
    bool inFrame_ = false;
    bool spilled_ = false;  // a frame too long to hold went out without its stamp
    bool ok_ = true;
    std::uint64_t written_ = 0;        // bytes handed to the sink
    std::uint64_t wholeEnd_ = 0;       // end of the last whole frame the sink has for sure
    std::vector<std::uint64_t> ends_;  // ends of whole frames written since the last sync
};

// A live source's framer, decoder and optional recorder in one.
class LiveStream {
public:
    LiveStream(RecordStore& store, ReadListener& listener);
    // Records from now on (nullptr: stops recording). The station name goes
    // into the recording's timestamp frames.
    void setRecording(RecordingSink* sink, std::string station);
    // Bytes that arrived at `secondsSinceEpoch` (UTC). False when the
    // recording failed; decoding goes on regardless.
    bool feed(std::span<const std::uint8_t> bytes, std::int64_t secondsSinceEpoch);
    // Bytes whose time is not known (a recording without a start time): their
    // frames carry no time, and the recording gives them no stamp.
    bool feedUntimed(std::span<const std::uint8_t> bytes);
    // The connection was lost. The fragment of a frame in flight is dropped,
    // here and in the recording: a cut frame is not the frame that was sent,
    // and the source starts afresh when it is back.
    bool connectionLost();
    bool recordingOk() const { return !recorder_ || recorder_->ok(); }
    // What the framer threw away since the stream began.
    const DroppedInput& dropped() const { return framer_.dropped(); }

private:
    KissFramer framer_;
    std::unique_ptr<StreamRecorder> recorder_;
};

}  // namespace tarvik
