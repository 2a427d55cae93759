// Writes the sample files users can open to try the program:
//   generate_samples <folder>  ->  <folder>/pass_20170304.kss, <folder>/pass_20170304_71523.log
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "sample_capture.h"

// Builds one synthetic pass of 300 frames and writes it twice, as raw KISS capture bytes and as a
// server log, into the folder given.
int main(int argc, char** argv) {
    // Without an argument the current folder is used; the folder must already exist, since nothing
    // here creates it.
    const std::filesystem::path folder = argc > 1 ? argv[1] : ".";
    tarvik::testing::PassOptions options;
    options.frames = 300;
    const tarvik::testing::Bytes kiss = tarvik::testing::syntheticCapture(options);
    std::ofstream(folder / "pass_20170304.kss", std::ios::binary)
        .write(reinterpret_cast<const char*>(kiss.data()), static_cast<std::streamsize>(kiss.size()));
    std::ofstream(folder / "pass_20170304_71523.log", std::ios::binary)
        << tarvik::testing::syntheticServerLog(options);
    std::printf("wrote %s\n", folder.string().c_str());
    return 0;
}
