// Passes of 1,000,000 records (two beacons, one MEM and seven ADCS frames in
// every ten; passes of 600 frames a second apart, 90 minutes between them):
// finding them, with a time of its own for every record (a recording of ours
// stamps each frame) and with one time for 20 records; then the summaries of
// one channel and of every channel.
//   build-rel/bench/analysis_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <memory>

#include "passes.h"
#include "time_text.h"

namespace {

using tarvik::RecordGroup;

constexpr std::size_t kRecords = 1'000'000;

std::unique_ptr<tarvik::RecordStore> makeStore(std::size_t recordsPerTime) {
    auto store = std::make_unique<tarvik::RecordStore>();
    tarvik::FrameBuffer frame;
    for (int p = 18; p < 200; ++p) frame.set(p, static_cast<std::uint8_t>(p * 7));
    const std::int64_t start = 1'488'622'500;  // 2017-03-04 10:15:00 UTC
    for (std::size_t i = 0; i < kRecords; ++i) {
        if (i % recordsPerTime == 0) {
            const auto pass = static_cast<std::int64_t>(i / 600);
            const auto second = static_cast<std::int64_t>(i % 600);
            store->setCurrentTimestamp(tarvik::utcTimestampText(start + pass * 6000 + second));
        }
        const std::size_t k = i % 10;
        const RecordGroup group = k < 2   ? RecordGroup::Beacon
                                  : k < 3 ? RecordGroup::Mem
                                          : RecordGroup::Adcs;
        store->appendRecord(group, frame, tarvik::FrameSource::Kiss, 200);
    }
    return store;
}

const tarvik::RecordStore& storeOf(std::int64_t recordsPerTime) {
    static const auto own = makeStore(1);
    static const auto shared = makeStore(20);
    return recordsPerTime == 1 ? *own : *shared;
}

void FindPasses(benchmark::State& state) {
    const tarvik::RecordStore& store = storeOf(state.range(0));
    std::size_t passes = 0;
    for (auto _ : state) {
        const tarvik::PassIndex index = tarvik::PassIndex::find(store, 600);
        passes = index.passes().size();
        benchmark::DoNotOptimize(passes);
    }
    state.counters["passes"] = static_cast<double>(passes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}
BENCHMARK(FindPasses)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void OneChannelSummaries(benchmark::State& state) {
    const tarvik::RecordStore& store = storeOf(1);
    const tarvik::PassIndex index = tarvik::PassIndex::find(store, 600);
    for (auto _ : state) benchmark::DoNotOptimize(index.channelSummaries(store, 5));
}
BENCHMARK(OneChannelSummaries)->Unit(benchmark::kMillisecond);

void AllChannelSummaries(benchmark::State& state) {
    const tarvik::RecordStore& store = storeOf(1);
    const tarvik::PassIndex index = tarvik::PassIndex::find(store, 600);
    for (auto _ : state) benchmark::DoNotOptimize(index.allChannelSummaries(store));
}
BENCHMARK(AllChannelSummaries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
