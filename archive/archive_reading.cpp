#include "archive_reading.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
constexpr std::size_t kPiecesInFlight = 8;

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
    // The archive is read on a thread of its own into KISS pieces while the
    // caller's thread decodes them: the database's work and decoding overlap,
    // and the listener hears everything on the caller's thread as for a file.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> pieces;
    std::vector<std::string> spare;
    bool finished = false;
    ArchiveResult read;
    std::uint64_t count = 0;
    std::thread reader([&] {
        std::string piece;
        std::string stamp;
        std::optional<std::int64_t> lastTime;
        std::string lastStation;
        bool stamped = false;
        auto handOver = [&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return pieces.size() < kPiecesInFlight; });
            pieces.push_back(std::move(piece));
            changed.notify_all();
            piece.clear();
            if (!spare.empty()) {
                piece = std::move(spare.back());
                spare.pop_back();
            }
        };
        const ArchiveResult result =
            archive.forEachFrame(range, [&](const ArchivedFrameView& frame) {
                // A timestamp frame only where time or station changes, as our
                // recordings write them: "YYYY-MM-DD hh:mm:ss UTC;STATION".
                if (frame.firstTime &&
                    (!stamped || frame.firstTime != lastTime || frame.station != lastStation)) {
                    stamp = utcTimestampText(*frame.firstTime);
                    if (!frame.station.empty()) {
                        stamp += ';';
                        stamp += frame.station;
                    }
                    appendKissFrame(
                        piece, kTimestampCommand,
                        {reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size()});
                    lastTime = frame.firstTime;
                    lastStation = frame.station;
                    stamped = true;
                }
                appendKissFrame(piece, kDataCommand, frame.bytes);
                ++count;
                if (piece.size() >= kPieceBytes) handOver();
                return true;
            });
        if (!piece.empty()) handOver();
        std::lock_guard lock(mutex);
        read = result;
        finished = true;
        changed.notify_all();
    });

    KissFramer framer(store, listener);
    listener.busyChanged(true);
    std::string piece;
    while (true) {
        {
            std::unique_lock lock(mutex);
            if (!piece.empty()) spare.push_back(std::move(piece));
            changed.wait(lock, [&] { return finished || !pieces.empty(); });
            if (pieces.empty()) break;
            piece = std::move(pieces.front());
            pieces.pop_front();
            changed.notify_all();
        }
        framer.feed({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
        piece.clear();
    }
    reader.join();
    framer.finish();
    listener.busyChanged(false);
    if (frames != nullptr) *frames = count;
    if (!read) return failedRead(read.error);
    ReadResult result;
    result.dropped = framer.dropped();
    return result;
}

}  // namespace tarvik
