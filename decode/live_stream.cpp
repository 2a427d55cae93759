#include "live_stream.h"

#include <cstring>
#include <memory>

#include "frame_writers.h"
#include "kiss_bytes.h"
#include "time_text.h"

namespace tarvik {
namespace {

// A frame longer than this (garbage without FENDs) is written out before it
// ends; it then goes without its stamp. No real frame comes near it.
constexpr std::size_t kLongestHeld = 1 << 16;

}  // namespace

StreamRecorder::StreamRecorder(RecordingSink& sink, std::string station)
    : sink_(sink), station_(std::move(station)) {}

void StreamRecorder::write(std::string_view bytes) {
    if (!ok_ || bytes.empty()) return;
    written_ += bytes.size();
    if (!sink_.write(bytes)) fail();
}

void StreamRecorder::sync() {
    if (!ok_) return;
    if (!sink_.sync()) {
        fail();
        return;
    }
    if (!ends_.empty()) wholeEnd_ = ends_.back();
    ends_.clear();
}

void StreamRecorder::fail() {
    ok_ = false;
    // The last frame end the sink holds; a part of a frame after it goes,
    // and so does the stamp of a frame that did not follow.
    const std::uint64_t held = sink_.size();
    std::uint64_t end = wholeEnd_;
    for (const std::uint64_t e : ends_) {
        if (e <= held) end = e;
    }
    ends_.clear();
    sink_.cutTo(end);
}

void StreamRecorder::completeFrame(std::string_view receptionTime) {
    const bool data = !held_.empty() && static_cast<std::uint8_t>(held_[0]) != kTimestampCommand;
    if (data && !spilled_ && !receptionTime.empty()) {
        // The frame's opening FEND is already written: the stamp takes it, and
        // the frame gets a FEND of its own again.
        std::string stamp(receptionTime);
        if (!station_.empty()) stamp += ";" + station_;
        std::string frame;
        appendKissFrame(frame, kTimestampCommand,
                        {reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size()});
        write(std::string_view(frame).substr(1));
        write(std::string_view(frame).substr(0, 1));
    }
    held_.push_back(static_cast<char>(kFend));
    write(held_);
    if (ok_) ends_.push_back(written_);
    held_.clear();
    spilled_ = false;
}

bool StreamRecorder::feed(std::span<const std::uint8_t> bytes, std::string_view receptionTime) {
    const char* p = reinterpret_cast<const char*>(bytes.data());
    const char* const end = p + bytes.size();
    while (p < end) {
        const void* hit = std::memchr(p, kFend, static_cast<std::size_t>(end - p));
        const char* fend = hit ? static_cast<const char*>(hit) : end;
        if (!inFrame_) {
            write({p, static_cast<std::size_t>(fend - p)});  // bytes outside any frame
        } else {
            held_.append(p, static_cast<std::size_t>(fend - p));
            if (held_.size() > kLongestHeld) {
                write(held_);
                held_.clear();
                spilled_ = true;
            }
        }
        if (!hit) break;
        p = fend + 1;
        if (!inFrame_ || (held_.empty() && !spilled_)) {
            // Opening FEND, or padding between frames.
            write({fend, 1});
            inFrame_ = true;
        } else {
            completeFrame(receptionTime);
        }
    }
    sync();
    return ok_;
}

bool StreamRecorder::dropFrame() {
    // A spilled monster frame is already on disk; the source's next FEND ends it there.
    held_.clear();
    spilled_ = false;
    sync();
    return ok_;
}

LiveStream::LiveStream(RecordStore& store, ReadListener& listener) : framer_(store, listener) {}

void LiveStream::setRecording(RecordingSink* sink, std::string station) {
    recorder_ = sink ? std::make_unique<StreamRecorder>(*sink, std::move(station)) : nullptr;
}

bool LiveStream::feed(std::span<const std::uint8_t> bytes, std::int64_t secondsSinceEpoch) {
    const std::string time = utcTimestampText(secondsSinceEpoch);
    // Recorded before it is decoded: what arrived is on disk whatever decoding does.
    if (recorder_) recorder_->feed(bytes, time);
    framer_.setReceptionTime(time);
    framer_.feed(bytes);
    return recordingOk();
}

bool LiveStream::feedUntimed(std::span<const std::uint8_t> bytes) {
    if (recorder_) recorder_->feed(bytes, {});
    framer_.setReceptionTime({});
    framer_.feed(bytes);
    return recordingOk();
}

bool LiveStream::connectionLost() {
    if (recorder_) recorder_->dropFrame();
    framer_.dropFrame();
    return recordingOk();
}

}  // namespace tarvik
