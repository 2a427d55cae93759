#include "archive_reading.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "frame_buffer.h"
#include "frame_decoder.h"
#include "part_queue.h"
#include "time_text.h"

namespace tarvik {
namespace {

constexpr std::uint8_t kDataCommand = 0;
// Frames pass from the reading thread in parts of this many: little memory
// in flight whatever the range holds.
constexpr std::size_t kPartFrames = 4096;
constexpr std::size_t kPartsInFlight = 8;

}  // namespace

std::optional<std::int64_t> archiveTimeOf(std::string_view text, bool end) {
    if (hasTimeShape(text, "dddd-dd-dd")) {
        const std::optional<std::int64_t> midnight =
            utcSecondsOfDateTime(std::string(text) + " 00:00:00");
        if (!midnight) return std::nullopt;
        return end ? *midnight + 86399 : *midnight;
    }
    return utcSecondsOfDateTime(text);
}

ReadResult readArchive(FrameArchive& archive, const ArchiveRange& range, RecordStore& store,
                       ReadListener& listener, std::uint64_t* frames, std::uint64_t* repeated) {
    // The archive is read on a thread of its own into parts while the
    // caller's thread decodes them: the database's work and decoding overlap,
    // and the listener hears everything on the caller's thread as for a file.
    PartQueue queue({}, kPartsInFlight);
    std::uint64_t sent = 0;
    std::uint64_t receptions = 0;
    std::thread reader([&] {
        std::unique_ptr<ReceptionBatch> part = queue.emptyPart();
        ArchiveResult read = archive.forEachFrame(range, [&](const ArchivedFrameView& frame) {
            ++sent;
            part->add(frame.bytes, frame.firstTime, frame.station);
            if (part->size() == kPartFrames) {
                queue.put(std::move(part));
                part = queue.emptyPart();
            }
            return true;
        });
        if (!part->empty()) queue.put(std::move(part));
        if (read && repeated != nullptr) read = archive.receptionCount(range, receptions);
        queue.finish(read.error);
    });

    // Each frame as the capture reader would decode it after a timestamp
    // frame of ours ("YYYY-MM-DD hh:mm:ss UTC;STATION") wherever time or
    // station changes; the frames without a time come first, with none.
    listener.busyChanged(true);
    FrameBuffer buffer;
    std::uint64_t count = 0;
    std::optional<std::int64_t> lastTime;
    std::string lastStation;
    bool stamped = false;
    std::string error;
    // The window stays responsive while the archive is slow to give frames
    // (a station's few among many): a chance each millisecond, as frames
    // would give it (a listener coalesces them).
    while (const ReceptionBatch* part =
               queue.next(error, [&listener] { listener.yieldToEvents(); })) {
        for (const ReceptionBatch::Item& item : part->items()) {
            const std::string& station = part->stations()[item.station];
            if (!stamped || item.time != lastTime || station != lastStation) {
                std::string stamp = item.time ? utcTimestampText(*item.time) : std::string{};
                store.setCurrentTimestamp(stamp);
                if (item.time) {
                    listener.stationNamed(station);
                    listener.timestampShown(stamp);
                }
                lastTime = item.time;
                lastStation = station;
                stamped = true;
            }
            const std::span<const std::uint8_t> bytes = part->frame(item);
            buffer.clear();
            buffer.set(1, kDataCommand);
            buffer.setRun(2, bytes.data(), bytes.size());
            // The closing FEND's position, as the framer counts it.
            const auto end = static_cast<std::int64_t>(bytes.size()) + 2;
            const FrameOutcome outcome = decodeKissFrame(buffer, end, store);
            if (outcome != FrameOutcome::Foreign) {
                const std::size_t kept =
                    std::min<std::size_t>(bytes.size(), FrameBuffer::kSize - 1);
                listener.satelliteFrame({buffer.data(2), kept}, store.currentTimestamp(),
                                        outcome == FrameOutcome::Kept);
            }
            ++count;
            listener.yieldToEvents();
        }
    }
    reader.join();
    listener.busyChanged(false);
    if (frames != nullptr) *frames = count;
    if (repeated != nullptr) *repeated = receptions > sent ? receptions - sent : 0;
    if (!error.empty()) return failedRead(error);
    return {};
}

}  // namespace tarvik
