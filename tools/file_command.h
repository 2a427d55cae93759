// Reading captures, server logs, frame files or the archive into the window's
// exports, JSON Lines, passes, limits and the dashboard feeds.
#pragma once

#include <ostream>

#include "decode_options.h"

namespace tarvik {

// The exit status: 0, or 1 when an input or output failed (after doing all
// it could), or 2 for a usage error found only now (outputs clashing with
// inputs, a snapshot position beyond the records).
int runFiles(const DecodeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvik
