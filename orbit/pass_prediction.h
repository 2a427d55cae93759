// The passes of a satellite over a station: acquisition (AOS) and loss (LOS)
// of signal where the elevation crosses a minimum, the highest point, the
// azimuths at both ends, and whether the satellite was in sunlight.
#pragma once

#include <string>
#include <vector>

#include "frames.h"
#include "sgp4.h"

namespace tarvik::orbit {

enum class PassSunlight { Yes, No, Partly };
const char* passSunlightName(PassSunlight sunlight);  // "yes", "no", "partly"

struct PredictedPass {
    double aos = 0;  // UTC seconds since 1970, to a millisecond
    double los = 0;
    double maxTime = 0;
    double maxElevationDeg = 0;
    double aosAzimuthDeg = 0;
    double losAzimuthDeg = 0;
    PassSunlight sunlight = PassSunlight::No;
};

struct PassSearch {
    double minElevationDeg = 0;
    double horizonDays = 30;  // how far ahead to look before giving up
};

struct PassPredictionResult {
    bool ok = false;
    std::vector<PredictedPass> passes;
    std::string error;  // a time the elements give no position at, and why
};

// Up to `count` passes that end after `fromUnix`, earliest first. A pass in
// progress at `fromUnix` comes first, with its AOS before `fromUnix`. A
// satellite that never sets (or never rises) within the horizon gives none.
PassPredictionResult predictPasses(const Sgp4& satellite, const Station& station, double fromUnix,
                                   int count, const PassSearch& search = {});

}  // namespace tarvik::orbit
