// Any byte stream arriving live in any pieces: nothing may crash, and the
// recording must read back to exactly the records decoded live.
#include <cstddef>
#include <cstdint>
#include <string>

#include "live_stream.h"

namespace {

struct MemorySink : tarvik::RecordingSink {
    std::string bytes;
    bool write(std::string_view b) override {
        bytes.append(b);
        return true;
    }
    bool sync() override { return true; }
    std::uint64_t size() const override { return bytes.size(); }
    bool cutTo(std::uint64_t size) override {
        if (size < bytes.size()) bytes.resize(size);
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte sets the piece size; every 8th piece ends with a lost connection.
    const std::size_t piece = 1 + data[0] % 64;
    data += 1;
    size -= 1;
    tarvik::RecordStore live;
    tarvik::ReadListener quiet;
    MemorySink sink;
    tarvik::LiveStream stream(live, quiet);
    stream.setRecording(&sink, "GS1");
    std::int64_t second = 1488622500;
    for (std::size_t at = 0, n = 0; at < size; at += piece, ++n) {
        const std::size_t length = size - at < piece ? size - at : piece;
        stream.feed({data + at, length}, second++);
        if (n % 8 == 7) stream.connectionLost();
    }
    tarvik::RecordStore back;
    tarvik::readKissBytes({reinterpret_cast<const std::uint8_t*>(sink.bytes.data()), sink.bytes.size()}, back,
                          quiet);
    for (tarvik::RecordGroup g : tarvik::kAllGroups) {
        // A frame still in flight at the end is in neither; everything else in both alike.
        if (back.count(g) != live.count(g)) __builtin_trap();
        for (std::size_t n = 1; n <= live.count(g); ++n) {
            if (back.timestampAt(g, n) != live.timestampAt(g, n)) __builtin_trap();
            if (back.hexDumpAt(g, n) != live.hexDumpAt(g, n)) __builtin_trap();
        }
    }
    if (back.bulletins() != live.bulletins()) __builtin_trap();
    return 0;
}
