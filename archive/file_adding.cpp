#include "file_adding.h"

#include <vector>

#include "input_file.h"
#include "input_format.h"
#include "read_listener.h"
#include "record_store.h"
#include "time_text.h"

namespace tarvik {
namespace {

// Collects every satellite frame the reader decodes into the batch.
class FrameCollector : public ReadListener {
  public:
    FrameCollector(ReceptionBatch& batch, RecordStore& store, std::string_view station)
        : batch_(batch), store_(store), givenStation_(station) {}

    void stationNamed(std::string_view station) override { namedStation_ = station; }
    void satelliteFrame(std::span<const std::uint8_t> frame, std::string_view timestamp,
                        bool /*kept*/) override {
        batch_.add(frame, utcSecondsOfReadersTime(timestamp),
                   namedStation_.empty() ? givenStation_ : namedStation_);
        // The archive keeps frames, not the records the readers make of them:
        // a large file would otherwise hold its records in memory to the end.
        if (batch_.size() % kRecordsKept == 0) store_.clear();
    }
    bool watchesFrames() const override { return true; }

  private:
    static constexpr std::size_t kRecordsKept = 4096;
    ReceptionBatch& batch_;
    RecordStore& store_;
    std::string givenStation_;
    std::string namedStation_;
};

std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

}  // namespace

std::optional<std::uint64_t> fileContentDigest(const std::filesystem::path& file,
                                               std::string& error) {
    InputFile input(file);
    if (!input.isOpen()) {
        error = input.reason();
        return std::nullopt;
    }
    // Blocks of a fixed size, each digested and chained: the same content
    // always gives the same digest, whatever the reads return.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<char> block(kBlock);
    std::uint64_t digest = 0x54415256494B32ULL;
    std::size_t filled = 0;
    while (true) {
        const std::size_t got = input.read(block.data() + filled, kBlock - filled);
        filled += got;
        if (filled == kBlock || (got == 0 && filled > 0)) {
            digest =
                byteDigest({reinterpret_cast<const std::uint8_t*>(block.data()), filled}, digest);
            filled = 0;
        }
        if (got == 0) break;
    }
    if (input.failed()) {
        error = "a read failed";
        return std::nullopt;
    }
    return digest;
}

FileAddResult addFileToArchive(FrameArchive& archive, const std::filesystem::path& file,
                               std::string_view station) {
    FileAddResult result;
    if (ArchiveResult possible = archive.canAdd(); !possible) {
        result.error = possible.error;
        return result;
    }
    std::string reason;
    const std::optional<std::uint64_t> digest = fileContentDigest(file, reason);
    if (!digest) {
        result.error = file.string() + ": " + reason;
        return result;
    }
    if (const std::optional<std::uint64_t> frames = archive.knownFileFrames(*digest)) {
        result.counts.read = result.counts.known = *frames;
        result.counts.fileKnown = true;
        return result;
    }
    const InputFormat format = detectFileFormat(file);
    ReceptionBatch batch;
    // Frame files are what the network's database gives for download.
    batch.source =
        format == InputFormat::Frames ? ReceptionSource::Download : ReceptionSource::File;
    batch.file = std::filesystem::absolute(file).lexically_normal().string();
    batch.fileDigest = digest;
    {
        // A capture holds little else than its frames: about its size in frame
        // bytes, a frame every hundred bytes or so.
        InputFile sized(file);
        const std::uint64_t size = sized.regularSize().value_or(0);
        batch.reserve(static_cast<std::size_t>(size / 100), static_cast<std::size_t>(size));
    }
    RecordStore store;
    FrameCollector collector(batch, store, station);
    const ReadResult read = readInputFile(format, file, store, collector);
    if (!read.opened) {
        result.error = file.string() + ": " + read.reason;
        return result;
    }
    if (ArchiveResult added = archive.add(batch, result.counts); !added) {
        result.error = added.error;
    }
    return result;
}

std::string addCountsText(const AddCounts& counts) {
    return grouped(counts.read) + " frames read: " + grouped(counts.added) + " new, " +
           grouped(counts.known) + " receptions of frames already kept";
}

}  // namespace tarvik
