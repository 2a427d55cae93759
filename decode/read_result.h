// How reading one input file went.
#pragma once

#include <string>
#include <string_view>

namespace tarvik {

struct ReadResult {
    bool opened = true;   // false: the file could not be opened (or a read failed); nothing was decoded
                          // from it (after a failed read, what was read before stays decoded)
    std::string reason;   // empty when opened; else the system's reason, e.g. "No such file or directory"
};

// Said of a file that was read but gave no record and no bulletin, before its
// name: "no TARVIK-2 frame in <path>", in the window and the tool alike.
inline constexpr std::string_view kNoFrameText = "no TARVIK-2 frame in ";

}  // namespace tarvik
