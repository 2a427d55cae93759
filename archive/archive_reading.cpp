#include "archive_reading.h"

#include <string>

#include "frame_writers.h"
#include "kiss_bytes.h"
#include "kiss_reader.h"
#include "time_text.h"

namespace tarvik {
namespace {

constexpr std::uint8_t kDataCommand = 0;
// Frames go to the framer in pieces of about this size: little memory, and
// the framer's own chances for the event loop come as often as for a file.
constexpr std::size_t kPieceBytes = 64 * 1024;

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
                       ReadListener& listener, std::uint64_t* frames) {
    KissFramer framer(store, listener);
    std::string piece;
    piece.reserve(kPieceBytes + 1024);
    std::string stamp;
    std::optional<std::int64_t> lastTime;
    std::string lastStation;
    bool stamped = false;
    std::uint64_t count = 0;
    auto feed = [&framer, &piece] {
        framer.feed({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
        piece.clear();
    };
    listener.busyChanged(true);
    const ArchiveResult read = archive.forEachFrame(range, [&](const ArchivedFrameView& frame) {
        // A timestamp frame only where time or station changes, as our
        // recordings write them: "YYYY-MM-DD hh:mm:ss UTC;STATION".
        if (frame.firstTime &&
            (!stamped || frame.firstTime != lastTime || frame.station != lastStation)) {
            stamp = utcTimestampText(*frame.firstTime);
            if (!frame.station.empty()) {
                stamp += ';';
                stamp += frame.station;
            }
            appendKissFrame(piece, kTimestampCommand,
                            {reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size()});
            lastTime = frame.firstTime;
            lastStation = frame.station;
            stamped = true;
        }
        appendKissFrame(piece, kDataCommand, frame.bytes);
        ++count;
        if (piece.size() >= kPieceBytes) feed();
        return true;
    });
    feed();
    framer.finish();
    listener.busyChanged(false);
    if (frames != nullptr) *frames = count;
    if (!read) return failedRead(read.error);
    ReadResult result;
    result.dropped = framer.dropped();
    return result;
}

}  // namespace tarvik
