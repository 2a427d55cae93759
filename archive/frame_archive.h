// The station's archive: every satellite frame kept once, as received (the
// AX.25 bytes), with every reception of it. One SQLite file in WAL mode, so
// the window can read while the tool adds; a schema version with migrations.
//
// One frame, many receptions: the same bytes received within five minutes of
// a frame's first time join that frame; hours apart they make another frame.
// A reception without a time has no place on the time axis and joins only a
// frame of the same bytes from the same file content. A reception received
// live is kept once: the same frame at the same second, station and source
// again adds nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sqlite_handle.h"

namespace tarvik {

// The schema this program writes; an archive with a higher one is refused.
inline constexpr int kArchiveSchemaVersion = 5;
// Receptions of the same bytes this close (seconds) are one frame.
inline constexpr std::int64_t kSameFrameSeconds = 300;

enum class ReceptionSource : int { Live = 0, File = 1, Download = 2 };

// 64-bit digest of bytes, for frames and file contents (not cryptographic).
std::uint64_t byteDigest(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);

// Receptions to add in one transaction, all from one source: frames packed
// back to back, each with its time (UTC seconds, or none) and station.
class ReceptionBatch {
  public:
    ReceptionSource source = ReceptionSource::File;
    std::string file;                         // the file's path; empty for live frames
    std::optional<std::uint64_t> fileDigest;  // of the file's content: re-adding it adds nothing
    // The station given for receptions whose file names none: the same
    // content added for another station may bring new receptions.
    std::string givenStation;

    void add(std::span<const std::uint8_t> frame, std::optional<std::int64_t> time,
             std::string_view station);
    // Room for `frames` frames of `bytes` bytes in all, so that large files
    // are not copied again and again while they are collected.
    void reserve(std::size_t frames, std::size_t bytes);
    // Empty again, keeping its room, source and file.
    void clear();
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    struct Item {
        std::size_t offset;
        std::uint32_t length;
        std::uint32_t station;  // index into stations()
        std::optional<std::int64_t> time;
    };
    const std::vector<Item>& items() const { return items_; }
    std::span<const std::uint8_t> frame(const Item& item) const {
        return {bytes_.data() + item.offset, item.length};
    }
    const std::vector<std::string>& stations() const { return stations_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::vector<Item> items_;
    std::vector<std::string> stations_;
};

// What an add did: every frame read is a new frame, a new reception of a
// frame already kept, or a reception the archive already held (the same file
// content added again, for the same station).
struct AddCounts {
    std::uint64_t read = 0;
    std::uint64_t added = 0;     // new frames
    std::uint64_t known = 0;     // new receptions of frames already kept
    std::uint64_t repeated = 0;  // receptions already kept: nothing added for them
    std::uint64_t receptionsAdded = 0;
    bool fileKnown = false;  // the file's content was added whole before: nothing was read
};

struct ArchiveSummary {
    std::uint64_t frames = 0;
    std::uint64_t receptions = 0;
    std::uint64_t days = 0;      // UTC days with a frame
    std::uint64_t stations = 0;  // named stations with a reception
    std::optional<std::int64_t> firstTime;
    std::optional<std::int64_t> lastTime;
};

struct ArchivedFrame {
    std::int64_t id = 0;
    std::vector<std::uint8_t> bytes;
    std::optional<std::int64_t> firstTime;
    std::string station;  // of the earliest reception
    std::uint64_t receptions = 0;
};

// What to read: frames whose first time lies from `since` to `until` (UTC
// seconds, both included; none: open at that end). Frames without a time
// have no place on the time axis: only the whole archive holds them, first.
struct ArchiveRange {
    std::optional<std::int64_t> since;
    std::optional<std::int64_t> until;
    std::string station;  // only frames this station received; empty: every station's
    bool whole() const { return !since && !until; }
};

// One frame as forEachFrame hands it over: the spans live until the call returns.
struct ArchivedFrameView {
    std::int64_t id = 0;
    std::span<const std::uint8_t> bytes;
    std::optional<std::int64_t> firstTime;
    std::string_view station;  // of the earliest reception
};

// Frames that one station received on one UTC day, by the time of its
// reception (a frame heard by two stations counts for each); the station is
// empty where none was named. Read from the receptions alone, so that the
// days of a large archive are listed quickly.
struct ArchiveDay {
    std::int64_t day = 0;  // UTC seconds of the day's midnight
    std::string station;
    std::uint64_t frames = 0;
};

// Empty when an operation went well; else what to tell the user.
struct ArchiveResult {
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

enum class ArchiveAccess { Read, ReadWrite };

// "$XDG_DATA_HOME/tarvik2/archive.sqlite", else "~/.local/share/tarvik2/archive.sqlite".
std::filesystem::path defaultArchivePath();

class FrameArchive {
  public:
    // Opens the archive at `path`. With ReadWrite a missing file is created
    // (and its folder), an older schema migrated; a file the user may not
    // write opens for reading, and canAdd() says why adding cannot be. A file
    // that is not an archive, a damaged one or one of a newer schema is
    // refused and left untouched.
    ArchiveResult open(const std::filesystem::path& path, ArchiveAccess access);
    bool isOpen() const { return db_.isOpen(); }
    const std::filesystem::path& path() const { return path_; }
    void close();

    // Reads every page of the archive and says whether it is whole: empty,
    // or what is damaged. An archive opened for adding is checked when it is
    // at most kCheckedBytes large.
    ArchiveResult check();
    static constexpr std::uintmax_t kCheckedBytes = std::uintmax_t{1} << 28;

    // Empty when adding is possible; else why not.
    ArchiveResult canAdd() const;

    // The frames of a file whose content was added whole before for this
    // given station, if it was.
    std::optional<std::uint64_t> knownFileFrames(std::uint64_t fileDigest,
                                                 std::string_view givenStation = {});

    // Adds the batch in one transaction: all of it or, on failure, nothing.
    // Waits for another program's add to end rather than failing.
    ArchiveResult add(const ReceptionBatch& batch, AddCounts& counts);

    // Hands over the next part of an add: nullptr at the end, or on failure
    // with `error` set. A part stays valid until the next call.
    using NextPart = std::function<const ReceptionBatch*(std::string& error)>;
    // Adds the parts in one transaction, as one batch of them all would be
    // (the source, file and file digest are the first part's): a large file
    // is added while it is still being read, without holding it whole.
    ArchiveResult add(const NextPart& next, AddCounts& counts);

    ArchiveResult summary(ArchiveSummary& summary);

    // Writes a copy of the archive as it stands to `target`, while other
    // programs may go on adding: the copy is made beside the target and
    // renamed into place when whole, so a target is replaced whole or left.
    ArchiveResult backupTo(const std::filesystem::path& target);

    // The range's frames, earliest first (then in the order they were kept),
    // one at a time; `visit` returns false to stop early.
    ArchiveResult forEachFrame(const ArchiveRange& range,
                               const std::function<bool(const ArchivedFrameView&)>& visit);

    // The receptions of the range's frames (with a station, that station's).
    ArchiveResult receptionCount(const ArchiveRange& range, std::uint64_t& count);

    // Frames whose first time lies in [from, until), earliest first; with a
    // station, only frames that station received.
    ArchiveResult readFrames(std::int64_t from, std::int64_t until, std::string_view station,
                             std::vector<ArchivedFrame>& frames);

    // Every day with a frame, and how many frames each station received on
    // it: by day, then station.
    ArchiveResult days(std::vector<ArchiveDay>& days);

    // The last pass: from the latest frame back to the first frame after a
    // gap longer than `gapSeconds`. Nothing when no frame has a time.
    ArchiveResult lastPass(std::int64_t gapSeconds, std::optional<ArchiveRange>& pass);

  private:
  public:
    // A frame's number: its second shifted left by kSecondShift plus its place
    // among that second's frames, so the table lies in time order. Frames
    // without a time take the numbers below every timed one. A capture with
    // one timestamp gives all its frames one second: 24 bits of place hold
    // any capture of less than about 400 MB.
    static constexpr int kSecondShift = 24;
    static constexpr std::int64_t kFramesPerSecond = std::int64_t{1} << kSecondShift;

  private:
    static constexpr std::int64_t kFirstUntimedNumber = -(std::int64_t{1} << 62);
    static constexpr std::int64_t kLastUntimedNumber = -(std::int64_t{1} << 56) - 1;
    // From 1901-12-13 to the year 10680, and a window of kSameFrameSeconds either side.
    static constexpr bool isFrameTime(std::int64_t time) {
        return time >= -(std::int64_t{1} << 31) && time < (std::int64_t{1} << 38);
    }
    static constexpr std::int64_t firstFrameNumber(std::int64_t time) {
        return time * (std::int64_t{1} << kSecondShift);
    }
    static constexpr std::int64_t lastFrameNumber(std::int64_t time) {
        return firstFrameNumber(time) + (std::int64_t{1} << kSecondShift) - 1;
    }
    static constexpr std::int64_t frameTimeOf(std::int64_t number) {
        return number >> kSecondShift;
    }

    ArchiveResult openConnection(bool readOnly, bool create, bool immutable);
    ArchiveResult checkSchema(bool writable);
    ArchiveResult addInTransaction(const NextPart& next, AddCounts& counts);
    // The stations' numbers, made for names new to the archive; none for an empty name.
    ArchiveResult stationNumbers(const std::vector<std::string>& names,
                                 std::vector<std::optional<std::int64_t>>& ids);
    ArchiveResult stationNames(std::unordered_map<std::int64_t, std::string>& names);
    std::string describe(const std::string& what) const;
    // What to say when the archive could not be read: damage only where
    // SQLite found some, a full disk or a failed read as what it is.
    std::string unreadable(const std::string& error) const;

    std::filesystem::path path_;
    SqliteConnection db_;
    std::string readOnlyReason_;
};

}  // namespace tarvik
