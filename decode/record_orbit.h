// Where the satellite was at a record's time and how the station saw it:
// worked out once per record and written by every output of a run (JSON
// lines, CSV, line protocol, MQTT), so that all of them agree.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "record_types.h"

namespace tarvik {

struct RecordOrbit {
    double latitudeDeg = 0;  // the point below the satellite
    double longitudeDeg = 0;
    double altitudeKm = 0;  // above the WGS-84 ellipsoid
    double azimuthDeg = 0;  // from the station
    double elevationDeg = 0;
    double rangeKm = 0;
    bool sunlit = false;
};

// The orbit of each record of a store by group and position (1-based);
// nothing for a record without a time or one the elements give no position for.
class RecordOrbits {
  public:
    void resize(RecordGroup group, std::size_t count) { of(group).assign(count, std::nullopt); }
    // Live reception sets each record's orbit (or nothing) as it arrives.
    void set(RecordGroup group, std::size_t n, const std::optional<RecordOrbit>& orbit) {
        std::vector<std::optional<RecordOrbit>>& list = of(group);
        if (n == 0) return;
        if (n > list.size()) list.resize(n);
        list[n - 1] = orbit;
    }
    const RecordOrbit* at(RecordGroup group, std::size_t n) const {
        const std::vector<std::optional<RecordOrbit>>& list =
            groups_[static_cast<std::size_t>(group)];
        if (n == 0 || n > list.size() || !list[n - 1]) return nullptr;
        return &*list[n - 1];
    }

  private:
    std::vector<std::optional<RecordOrbit>>& of(RecordGroup group) {
        return groups_[static_cast<std::size_t>(group)];
    }
    std::array<std::vector<std::optional<RecordOrbit>>, 3> groups_;
};

}  // namespace tarvik
