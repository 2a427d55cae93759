// Any byte stream as a KISS capture: nothing may crash, and every record read
// must be readable back with its dump and values.
#include <cstddef>
#include <cstdint>

#include "kiss_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvik::RecordStore store;
    tarvik::ReadListener quiet;
    // Fed in two pieces, so frames also cross a read boundary.
    tarvik::KissFramer framer(store, quiet);
    const std::size_t half = size / 2;
    framer.feed({data, half});
    framer.feed({data + half, size - half});
    framer.finish();
    for (tarvik::RecordGroup g : tarvik::kAllGroups) {
        for (std::size_t n = 1; n <= store.count(g); ++n) {
            const tarvik::TelemetryRecord r = store.recordAt(g, n);
            if (r.hexDump.size() % 3 != 0 || r.hexDump.size() > 3 * 495) __builtin_trap();
        }
    }
    return 0;
}
