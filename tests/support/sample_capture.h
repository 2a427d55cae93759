// Realistic synthetic passes of the satellite, for the sample files, the
// benchmarks and the stress runs.
#pragma once

#include <cstdint>
#include <string>

#include "frame_builder.h"

namespace tarvik::testing {

struct PassOptions {
    std::size_t frames = 300;       // data frames (timestamp frames come on top)
    std::uint32_t seed = 2017;
    std::size_t timestampEvery = 12;  // a timestamp frame before every n-th data frame; 0: none
    bool bulletins = true;            // two bulletins in the pass
    bool adcsHeavy = false;           // 8 of 10 frames ADCS (about 250 bytes a frame)
};

// A KISS capture: beacon, MEM and ADCS frames in a repeating order, timestamp
// frames with and without "UTC", two bulletins, a mode change half way.
Bytes syntheticCapture(const PassOptions& options);

// The same pass as server-log lines ending in CR LF (MEM frames included; a log
// reader drops them). `lineEnd` may be "\n" to try the line-end repair.
std::string syntheticServerLog(const PassOptions& options, const std::string& lineEnd = "\r\n");

}  // namespace tarvik::testing
