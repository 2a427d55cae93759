// The orbit's cost: one propagation of a low orbit and of a resonant deep-space
// one, one observation (propagation, frames, sun, shadow), and a day of passes.
#include <benchmark/benchmark.h>

#include "observation.h"
#include "pass_prediction.h"
#include "sgp4.h"
#include "tle.h"

namespace {

using namespace tarvik::orbit;

const Elements& lowOrbit() {
    static const Elements e =
        parseTle("1 99901U 26001A   26340.50000000  .00002182  00000-0  10270-3 0  9993",
                 "2 99901  97.4512 305.6721 0012456 112.3345 247.9120 15.21843571 42175")
            .elements;
    return e;
}

const Elements& halfDayOrbit() {
    static const Elements e =
        parseTle("1 09880U 77021A   06176.56157475  .00000421  00000-0  10000-3 0  9814",
                 "2 09880  64.5968 349.3786 7069051 270.0229  16.3320  2.00813614112380")
            .elements;
    return e;
}

void propagate(benchmark::State& state, const Elements& elements) {
    const Sgp4 sat(elements);
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sat.propagate(t));
        t += 1.0;  // a minute on each time, up to days from the epoch
        if (t > 4320.0) t = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PropagateLowOrbit(benchmark::State& state) { propagate(state, lowOrbit()); }
void BM_PropagateHalfDayResonant(benchmark::State& state) { propagate(state, halfDayOrbit()); }

void BM_Observe(benchmark::State& state) {
    const Sgp4 sat(lowOrbit());
    const Station station{49.2, 16.6, 250.0};
    double t = lowOrbit().epochUnixSeconds;
    for (auto _ : state) {
        benchmark::DoNotOptimize(observe(sat, station, t));
        t += 60.0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PassesOfADay(benchmark::State& state) {
    const Sgp4 sat(lowOrbit());
    const Station station{49.2, 16.6, 250.0};
    for (auto _ : state) {
        // About a day's passes at mid latitude.
        benchmark::DoNotOptimize(predictPasses(sat, station, lowOrbit().epochUnixSeconds, 6));
    }
}

BENCHMARK(BM_PropagateLowOrbit);
BENCHMARK(BM_PropagateHalfDayResonant);
BENCHMARK(BM_Observe);
BENCHMARK(BM_PassesOfADay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
