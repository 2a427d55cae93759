// A reader listener that writes down what the readers tell the window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "read_listener.h"
#include "read_result.h"

namespace tarvik {

// What a reader dropped, as a failed expectation shows it.
inline void PrintTo(const DroppedInput& d, std::ostream* os) {
    *os << "{noise " << d.noiseBytes << ", bad escapes " << d.badEscapes << ", over-long "
        << d.overlongBytes << ", lines " << d.unreadableLines << "}";
}

}  // namespace tarvik

namespace tarvik::testing {

struct RecordingListener : ReadListener {
    std::vector<std::string> timestamps;
    std::vector<std::string> stations;
    std::vector<std::string> dumpLines;
    std::vector<std::size_t> beaconCounts;
    std::vector<bool> busy;
    int yields = 0;

    void timestampShown(std::string_view text) override { timestamps.emplace_back(text); }
    void stationNamed(std::string_view station) override { stations.emplace_back(station); }
    void dumpLineAppended(std::string_view text) override { dumpLines.emplace_back(text); }
    void beaconCountChanged(std::size_t count) override { beaconCounts.push_back(count); }
    void busyChanged(bool on) override { busy.push_back(on); }
    void yieldToEvents() override { ++yields; }
};

}  // namespace tarvik::testing
