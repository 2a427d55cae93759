// Reading a generated capture of 100,000 mixed frames (8 of 10 ADCS, 1 beacon,
// 1 MEM, a timestamp frame every 20; about 22 MB): the KISS reader into a
// fresh store against one plain buffered read of the same file; the reader
// both as it runs (in parts on several processors) and in one pass.
//   build-rel/bench/decode_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "kiss_reader.h"
#include "sample_capture.h"
#include "server_log_reader.h"

namespace {

namespace fs = std::filesystem;

fs::path makeCapture(bool adcsHeavy) {
    const fs::path p = fs::temp_directory_path() /
                       (adcsHeavy ? "tarvik_bench_100k_adcs.kss" : "tarvik_bench_100k_mixed.kss");
    tarvik::testing::PassOptions options;
    options.frames = 100'000;
    options.timestampEvery = 20;
    options.adcsHeavy = adcsHeavy;
    const auto bytes = tarvik::testing::syntheticCapture(options);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// Argument 1: the ADCS-heavy capture (about 22 MB); 0: two beacons, two ADCS
// and one MEM frame in every five (about 14 MB).
const fs::path& captureFile(std::int64_t adcsHeavy) {
    static const fs::path heavy = makeCapture(true);
    static const fs::path mixed = makeCapture(false);
    return adcsHeavy != 0 ? heavy : mixed;
}

const fs::path& logFile() {
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / "tarvik_bench_100k.log";
        tarvik::testing::PassOptions options;
        options.frames = 100'000;
        std::ofstream(p, std::ios::binary) << tarvik::testing::syntheticServerLog(options);
        return p;
    }();
    return path;
}

void PlainBufferedRead(benchmark::State& state) {
    const fs::path& path = captureFile(state.range(0));
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes(fs::file_size(path));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(PlainBufferedRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Second argument: the parts read side by side (0: as many as readKissFile takes).
void ReadKissFile(benchmark::State& state) {
    const fs::path& path = captureFile(state.range(0));
    const auto parts = static_cast<unsigned>(state.range(1));
    tarvik::ReadListener quiet;
    std::size_t records = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        tarvik::RecordStore store;
        if (parts == 0) {
            tarvik::readKissFile(path, store, quiet);
        } else {
            tarvik::readKissFileInParts(path, store, quiet, parts, 0);
        }
        records = store.count(tarvik::RecordGroup::Beacon) + store.count(tarvik::RecordGroup::Mem) +
                  store.count(tarvik::RecordGroup::Adcs);
        bytes = store.memoryBytes();
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["store_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["bytes_per_record"] = static_cast<double>(bytes) / static_cast<double>(records);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(ReadKissFile)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

void ReadServerLogFile(benchmark::State& state) {
    const fs::path& path = logFile();
    tarvik::ReadListener quiet;
    for (auto _ : state) {
        tarvik::RecordStore store;
        tarvik::readServerLogFile(path, store, quiet);
        benchmark::DoNotOptimize(store.count(tarvik::RecordGroup::Beacon));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(ReadServerLogFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
