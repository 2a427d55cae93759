#include "file_adding.h"

#include <memory>
#include <thread>
#include <vector>

#include "input_file.h"
#include "input_format.h"
#include "part_queue.h"
#include "read_listener.h"
#include "record_store.h"
#include "time_text.h"

namespace tarvik {
namespace {

// Collects every satellite frame the reader decodes into parts of the add.
class FrameCollector : public ReadListener {
  public:
    FrameCollector(PartQueue& queue, RecordStore& store, std::string_view station)
        : queue_(queue), store_(store), givenStation_(station), part_(queue.emptyPart()) {}

    void stationNamed(std::string_view station) override { namedStation_ = station; }
    void satelliteFrame(std::span<const std::uint8_t> frame, std::string_view timestamp,
                        bool /*kept*/) override {
        if (!taking_) return;
        part_->add(frame, utcSecondsOfReadersTime(timestamp),
                   namedStation_.empty() ? givenStation_ : namedStation_);
        if (part_->size() == kPartFrames) {
            handOver();
            // The archive keeps frames, not the records the readers make of
            // them: a large file would otherwise hold its records to the end.
            store_.clear();
        }
    }
    bool watchesFrames() const override { return true; }

    // The last part goes even when empty, so that an add always has one.
    void finish() {
        if (taking_ && (part_->size() > 0 || !handedOver_)) handOver();
    }

  private:
    static constexpr std::size_t kPartFrames = 16384;

    void handOver() {
        taking_ = queue_.put(std::move(part_));
        handedOver_ = true;
        part_ = queue_.emptyPart();
    }

    PartQueue& queue_;
    RecordStore& store_;
    std::string givenStation_;
    std::string namedStation_;
    std::unique_ptr<ReceptionBatch> part_;
    bool taking_ = true;
    bool handedOver_ = false;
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
    if (const std::optional<std::uint64_t> frames = archive.knownFileFrames(*digest, station)) {
        result.counts.read = result.counts.repeated = *frames;
        result.counts.fileKnown = true;
        return result;
    }
    const InputFormat format = detectFileFormat(file);
    ReceptionBatch shape;
    // Frame files are what the network's database gives for download.
    shape.source =
        format == InputFormat::Frames ? ReceptionSource::Download : ReceptionSource::File;
    shape.file = std::filesystem::absolute(file).lexically_normal().string();
    shape.fileDigest = digest;
    shape.givenStation = station;

    // The file is read on a thread of its own while its frames are added
    // here: decoding and the database's work overlap.
    PartQueue queue(shape);
    std::string readError;
    std::thread reader([&queue, &file, format, station] {
        RecordStore store;
        FrameCollector collector(queue, store, station);
        const ReadResult read = readInputFile(format, file, store, collector);
        if (read.opened) collector.finish();
        queue.finish(read.opened ? std::string{} : file.string() + ": " + read.reason);
    });
    const ArchiveResult added = archive.add(
        [&queue, &readError](std::string& error) {
            const ReceptionBatch* part = queue.next(error);
            if (part == nullptr) readError = error;
            return part;
        },
        result.counts);
    queue.stop();
    reader.join();
    // A file that could not be read is said as such, not as a failed add.
    if (!readError.empty()) {
        result.error = readError;
    } else if (!added) {
        result.error = added.error;
    }
    return result;
}

std::string addCountsText(const AddCounts& counts) {
    std::string text = grouped(counts.read) + " frames read: " + grouped(counts.added) +
                       " new, " + grouped(counts.known) + " receptions of frames already kept";
    if (counts.repeated > 0) text += ", " + grouped(counts.repeated) + " already in the archive";
    return text;
}

}  // namespace tarvik
