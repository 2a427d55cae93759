// Writes the stress inputs into a folder:
//   capture_100k.kss, capture_1m.kss           mixed passes of 100,000 and 1,000,000 frames
//   log_*.log                                  200 MB server logs of pathological content
//   make_stress_inputs <folder> [megabytes]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample_capture.h"

namespace {

// Writes `block` over and over until exactly `bytes` bytes are out, cutting the last copy short: a
// 4096-byte block and 10,000 bytes give writes of 4096, 4096 and 1808.
void writeRepeated(const std::filesystem::path& path, const std::string& block, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < bytes; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir = argc > 1 ? argv[1] : ".";
    // A second argument that strtoul cannot read gives 0, and then every log is written empty.
    const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    std::filesystem::create_directories(dir);
    // The frame count picks the file name, so only these two counts are named correctly.
    for (std::size_t frames : {std::size_t{100'000}, std::size_t{1'000'000}}) {
        tarvik::testing::PassOptions options;
        options.frames = frames;
        options.timestampEvery = 20;
        const auto bytes = tarvik::testing::syntheticCapture(options);
        std::ofstream(dir / (frames == 100'000 ? "capture_100k.kss" : "capture_1m.kss"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Shifting by 20 turns megabytes into bytes: the default 200 gives 209,715,200.
    const std::size_t size = megabytes << 20;
    tarvik::testing::PassOptions logOptions;
    logOptions.frames = 20;
    const std::string lines = tarvik::testing::syntheticServerLog(logOptions);
    std::string oneLine;
    // Dropping every CR and LF leaves the whole log as a single line with no line end.
    for (char c : lines) {
        if (c != '\r' && c != '\n') oneLine.push_back(c);
    }
    writeRepeated(dir / "log_no_line_ends.log", oneLine, size);
    // Each copy is the log's first line up to its first CR, a mebibyte of '7' and a CRLF; without
    // a CR, the whole log is kept as the prefix.
    std::string mbLine = lines.substr(0, lines.find('\r')) + std::string(1 << 20, '7') + "\r\n";
    writeRepeated(dir / "log_1mb_lines.log", mbLine, size);
    std::string nuls = lines;
    // Puts a NUL at every seventh byte from index 5 (5, 12, 19, ...), so the text around them
    // stays.
    for (std::size_t i = 5; i < nuls.size(); i += 7) nuls[i] = '\0';
    writeRepeated(dir / "log_nul_bytes.log", nuls, size);
    writeRepeated(dir / "log_only_crs.log", std::string(4096, '\r'), size);
    writeRepeated(dir / "log_only_lfs.log", std::string(4096, '\n'), size);
    std::printf("wrote %s\n", dir.string().c_str());
    return 0;
}
