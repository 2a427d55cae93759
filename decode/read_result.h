// How reading one input file went.
#pragma once

#include <string>

namespace tarvik {

struct ReadResult {
    bool opened = true;   // false: the file could not be opened (or a read failed); nothing was decoded
                          // from it (after a failed read, what was read before stays decoded)
    std::string reason;   // empty when opened; else the system's reason, e.g. "No such file or directory"
};

}  // namespace tarvik
