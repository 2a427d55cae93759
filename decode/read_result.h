// How reading one input file went.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tarvik {

// What a reader threw away rather than decoded, so that a damaged input reads
// as damaged and not as a short one.
struct DroppedInput {
    std::uint64_t noiseBytes = 0;       // of a capture before its first FEND
    std::uint64_t badEscapes = 0;       // FESCs followed by a byte other than TFEND or TFESC
    std::uint64_t overlongBytes = 0;    // of frames past their 512th byte
    std::uint64_t unreadableLines = 0;  // not blank, yet not of the log's or frame file's form

    bool any() const { return noiseBytes + badEscapes + overlongBytes + unreadableLines > 0; }
    DroppedInput& operator+=(const DroppedInput& more);
    bool operator==(const DroppedInput&) const = default;
};

// "dropped 12 bytes before the first frame, 1 bad escape, 300 bytes past the
// 512th byte of a frame, 2 unreadable lines" (the kinds that occurred, in
// this order); empty when nothing was dropped. The window and the tool alike
// say it after a file's name.
std::string droppedText(const DroppedInput& dropped);

struct ReadResult {
    bool opened = true;   // false: the file could not be opened (or a read failed); nothing was decoded
                          // from it (after a failed read, what was read before stays decoded)
    std::string reason;   // empty when opened; else the system's reason, e.g. "No such file or directory"
    DroppedInput dropped;  // of what was read
};

// A file that could not be opened or read, for the system's reason.
inline ReadResult failedRead(std::string reason) {
    ReadResult result;
    result.opened = false;
    result.reason = std::move(reason);
    return result;
}

// Said of a file that was read but gave no record and no bulletin, before its
// name: "no TARVIK-2 frame in <path>", in the window and the tool alike.
inline constexpr std::string_view kNoFrameText = "no TARVIK-2 frame in ";

}  // namespace tarvik
