// Any text as a file of element sets, and its first two lines as one set read
// without checksums (as the propagator's verification set is): each read
// refuses with a reason or gives sane elements, and the orbit of any set read
// can be worked out without crashing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sgp4.h"
#include "tle.h"

namespace {

void checkElements(const tarvik::orbit::Elements& e) {
    const double numbers[] = {
        e.epochDay,       e.epochJulianDay, e.epochUnixSeconds, e.epochDays1950, e.meanMotionDot,
        e.meanMotionDdot, e.bstar,          e.inclinationDeg,   e.raanDeg,       e.eccentricity,
        e.argPerigeeDeg,  e.meanAnomalyDeg, e.meanMotion};
    for (double v : numbers) {
        if (!std::isfinite(v)) __builtin_trap();
    }
    if (e.eccentricity < 0 || e.eccentricity >= 1 || e.norad < 0) __builtin_trap();
    for (tarvik::orbit::GravityModel gravity :
         {tarvik::orbit::GravityModel::Wgs72, tarvik::orbit::GravityModel::Wgs84}) {
        const tarvik::orbit::Sgp4 orbit(e, gravity);
        for (double minutes : {0.0, -90.0, 1440.0}) (void)orbit.propagate(minutes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tarvik::orbit::TleFileResult file = tarvik::orbit::parseTleText(text, "fuzz");
    if (file.ok == file.entries.empty() || file.ok != file.error.empty()) __builtin_trap();
    for (const tarvik::orbit::Elements& e : file.entries) checkElements(e);
    (void)tarvik::orbit::selectEntry(file.entries,
                                     file.entries.empty() ? 0 : file.entries[0].norad);

    const std::size_t end1 = text.find('\n');
    if (end1 == std::string_view::npos) return 0;
    std::string_view line1 = text.substr(0, end1);
    std::string_view line2 = text.substr(end1 + 1);
    line2 = line2.substr(0, line2.find('\n'));
    if (!line1.empty() && line1.back() == '\r') line1.remove_suffix(1);
    if (!line2.empty() && line2.back() == '\r') line2.remove_suffix(1);
    const tarvik::orbit::TleResult one = tarvik::orbit::parseTle(line1, line2, false);
    if (one.ok != one.error.empty()) __builtin_trap();
    if (one.ok) checkElements(one.elements);
    return 0;
}
