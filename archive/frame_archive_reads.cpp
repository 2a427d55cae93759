// What the archive tells: its summary, days, last pass and frames, and a
// whole copy of it for a backup.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "frame_archive.h"
#include "input_file.h"

namespace tarvik {

namespace fs = std::filesystem;

namespace {

// Several statements that must see one state of the archive: the station
// names and the frames naming them, while another program adds both.
class ReadSnapshot {
  public:
    // Begins a transaction only when the connection has none open (autocommit on). A snapshot made
    // inside another, as forEachFrame's inside readFrames, leaves the outer one in charge. If
    // BEGIN fails, own_ stays false and the statements run without one.
    explicit ReadSnapshot(SqliteConnection& db) : db_(db) {
        std::string error;
        own_ =
            sqlite3_get_autocommit(db_.handle()) != 0 && db_.execute("BEGIN", error) == SQLITE_OK;
    }
    // Only the snapshot that issued BEGIN ends it. COMMIT's result is dropped because the
    // statements inside only read.
    ~ReadSnapshot() {
        std::string error;
        if (own_) (void)db_.execute("COMMIT", error);
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    SqliteConnection& db_;
    // True when this snapshot issued BEGIN and so must issue the COMMIT.
    bool own_ = false;
};

}  // namespace

// Fills `names` from station id to name; forEachFrame and days call it inside their snapshot so
// the names match the frames read next. On a failed step the map can be left partly filled.
ArchiveResult FrameArchive::stationNames(std::unordered_map<std::int64_t, std::string>& names) {
    names.clear();
    std::string error;
    SqliteStatement read;
    if (!read.prepare(db_.handle(), "SELECT id, name FROM stations", error)) {
        return {describe(error)};
    }
    int rc;
    while ((rc = read.step()) == SQLITE_ROW) names.emplace(read.int64(0), read.text(1));
    if (rc != SQLITE_DONE) return {describe(db_.lastError())};
    return {};
}

// Reads the totals through two single-row statements under one snapshot, so the frame and
// reception counts come from the same state. The first and last times are the lowest and highest
// timed frame ids shifted right by kSecondShift; with no timed frame, min and max are NULL and are
// read through optionalInt64.
ArchiveResult FrameArchive::summary(ArchiveSummary& summary) {
    summary = {};
    if (!isOpen()) return {"no archive is open"};
    const ReadSnapshot snapshot(db_);
    std::string error;
    SqliteStatement frames, receptions;
    if (!frames.prepare(db_.handle(),
                        "SELECT (SELECT value FROM totals WHERE name = 'frames'),"
                        " (SELECT count(*) FROM frame_days WHERE frames > 0),"
                        " (SELECT min(id) >> ?2 FROM frames WHERE id > ?1),"
                        " (SELECT max(id) >> ?2 FROM frames WHERE id > ?1)",
                        error) ||
        !receptions.prepare(db_.handle(),
                            "SELECT (SELECT value FROM totals WHERE name = 'receptions'),"
                            " (SELECT count(*) FROM stations)",
                            error)) {
        return {describe(error)};
    }
    // Ids at or below kLastUntimedNumber belong to frames without a time, so both the min and the
    // max skip them.
    frames.bind(1, kLastUntimedNumber);
    frames.bind(2, std::int64_t{kSecondShift});
    if (frames.step() != SQLITE_ROW || receptions.step() != SQLITE_ROW) {
        return {describe(db_.lastError())};
    }
    summary.frames = static_cast<std::uint64_t>(frames.int64(0));
    summary.days = static_cast<std::uint64_t>(frames.int64(1));
    summary.firstTime = frames.optionalInt64(2);
    summary.lastTime = frames.optionalInt64(3);
    summary.receptions = static_cast<std::uint64_t>(receptions.int64(0));
    summary.stations = static_cast<std::uint64_t>(receptions.int64(1));
    return {};
}

// Writes a full copy with VACUUM INTO to a hidden temporary file beside the target, flushes it to
// disk, then renames it over the target, so the target holds either its old content or the whole
// copy. Keeping the file in the target's folder keeps the rename within one file system.
ArchiveResult FrameArchive::backupTo(const fs::path& target) {
    if (!isOpen()) return {"no archive is open"};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // mkstemp replaces the six X's with a unique suffix, so /b/a.db gets a name like
    // /b/.a.db.Ab12Cd that no concurrent backup can also take.
    std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int made = ::mkstemp(name.data());
    if (made < 0) return {"backup " + target.string() + ": " + systemReason(errno)};
    ::close(made);
    // VACUUM INTO wants a file that does not exist yet; the name stays ours.
    const fs::path temporary = name;
    std::error_code ec;
    fs::remove(temporary, ec);
    // Every failure after the name is reserved goes through here, so the partial copy and its side
    // files are removed before the error is returned.
    auto failed = [&](const std::string& why) -> ArchiveResult {
        // The copy's own journal too: a failed copy leaves nothing behind.
        for (const char* end : {"", "-journal", "-wal"}) fs::remove(temporary.string() + end, ec);
        return {"backup " + target.string() + ": " + why};
    };
    std::string error;
    SqliteStatement copy;
    if (!copy.prepare(db_.handle(), "VACUUM INTO ?1", error)) return failed(error);
    copy.bind(1, std::string_view(temporary.string()));
    if (copy.step() != SQLITE_DONE) return failed(db_.lastError());
    // Replaces the finished statement before the copy is reopened and renamed.
    copy = SqliteStatement();
    // On disk before it takes the target's place.
    const int written = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (written < 0 || ::fsync(written) != 0) {
        const std::string why = systemReason(errno);
        if (written >= 0) ::close(written);
        return failed(why);
    }
    ::close(written);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return failed(systemReason(errno));
    // Syncs the folder so the rename itself is on disk; a failure here is not reported because the
    // copy is already in place.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// Calls `visit` for each frame in the range in id order, with its station name; `visit` returning
// false ends the walk with success. The names are read under the same snapshot so each frame's
// station id finds its name. A station name the archive lacks gives no frames and no error.
ArchiveResult FrameArchive::forEachFrame(
    const ArchiveRange& range, const std::function<bool(const ArchivedFrameView&)>& visit) {
    if (!isOpen()) return {"no archive is open"};
    const ReadSnapshot snapshot(db_);
    std::unordered_map<std::int64_t, std::string> names;
    if (ArchiveResult named = stationNames(names); !named) return named;
    std::int64_t stationId = 0;
    if (!range.station.empty()) {
        const auto found = std::find_if(names.begin(), names.end(), [&range](const auto& entry) {
            return entry.second == range.station;
        });
        if (found == names.end()) return {};  // a station the archive never heard of
        stationId = found->first;
    }
    // One walk along the table, which lies in time order; the frames without
    // a time come first, and only the whole archive holds them.
    std::string error;
    SqliteStatement read;
    if (!read.prepare(db_.handle(),
                      "SELECT f.id, f.bytes, f.station FROM frames f WHERE f.id BETWEEN ?1 AND ?2"
                      " AND (?3 = 0 OR EXISTS (SELECT 1 FROM receptions r"
                      "  WHERE r.frame_id = f.id AND r.station = ?3))"
                      " ORDER BY f.id",
                      error)) {
        return {describe(error)};
    }
    // Ends beyond the times a frame can have read as far as those go.
    const auto clamp = [](std::int64_t time) {
        return std::clamp(time, -(std::int64_t{1} << 32), std::int64_t{1} << 38);
    };
    // Lower bound: the whole archive starts at the untimed frames; a `since` starts at its first
    // frame number; otherwise the walk covers only timed frames, those above kLastUntimedNumber.
    read.bind(1, range.whole() ? kFirstUntimedNumber
                 : range.since ? firstFrameNumber(clamp(*range.since))
                               : kLastUntimedNumber + 1);
    read.bind(2, range.until ? lastFrameNumber(clamp(*range.until))
                             : std::numeric_limits<std::int64_t>::max());
    // A station id of 0 turns the station test off, because ?3 = 0 then holds for every row.
    read.bind(3, stationId);
    // One empty name, shared by frames whose station is NULL or missing from `names`.
    static const std::string kNoStation;
    int rc;
    while ((rc = read.step()) == SQLITE_ROW) {
        ArchivedFrameView frame;
        frame.id = read.int64(0);
        frame.bytes = read.blob(1);
        // Only timed ids carry a time; untimed frames get no firstTime assigned here.
        if (frame.id > kLastUntimedNumber) frame.firstTime = frameTimeOf(frame.id);
        const auto name = read.isNull(2) ? names.end() : names.find(read.int64(2));
        frame.station = name != names.end() ? name->second : kNoStation;
        if (!visit(frame)) return {};
    }
    if (rc != SQLITE_DONE) return {describe(db_.lastError())};
    return {};
}

// Counts receptions, not distinct frames, with the same bounds as forEachFrame. The station is
// matched by name inside the query, so an empty name counts every station and an unknown one
// matches no row, giving 0. It is a single statement, so it needs no snapshot.
ArchiveResult FrameArchive::receptionCount(const ArchiveRange& range, std::uint64_t& count) {
    count = 0;
    if (!isOpen()) return {"no archive is open"};
    std::string error;
    SqliteStatement read;
    if (!read.prepare(db_.handle(),
                      "SELECT count(*) FROM receptions WHERE frame_id BETWEEN ?1 AND ?2"
                      " AND (?3 = '' OR station = (SELECT id FROM stations WHERE name = ?3))",
                      error)) {
        return {describe(error)};
    }
    const auto clamp = [](std::int64_t time) {
        return std::clamp(time, -(std::int64_t{1} << 32), std::int64_t{1} << 38);
    };
    read.bind(1, range.whole() ? kFirstUntimedNumber
                 : range.since ? firstFrameNumber(clamp(*range.since))
                               : kLastUntimedNumber + 1);
    read.bind(2, range.until ? lastFrameNumber(clamp(*range.until))
                             : std::numeric_limits<std::int64_t>::max());
    read.bind(3, std::string_view(range.station));
    if (read.step() != SQLITE_ROW) return {describe(db_.lastError())};
    count = static_cast<std::uint64_t>(read.int64(0));
    return {};
}

// Collects frames with from <= time < until, turning the end into the inclusive bound forEachFrame
// takes: until 100 becomes 99. The snapshot spans both the walk and the reception counts, so each
// count belongs to the frames returned.
ArchiveResult FrameArchive::readFrames(std::int64_t from, std::int64_t until,
                                       std::string_view station,
                                       std::vector<ArchivedFrame>& frames) {
    frames.clear();
    if (!isOpen()) return {"no archive is open"};
    const ReadSnapshot snapshot(db_);
    ArchiveRange range;
    range.since = from;
    range.until = until - 1;
    range.station = station;
    ArchiveResult read = forEachFrame(range, [&frames](const ArchivedFrameView& view) {
        ArchivedFrame frame;
        frame.id = view.id;
        frame.bytes.assign(view.bytes.begin(), view.bytes.end());
        frame.firstTime = view.firstTime;
        frame.station = view.station;
        frames.push_back(std::move(frame));
        return true;
    });
    std::string error;
    SqliteStatement count;
    // The count statement is prepared once and reset after each frame so it can take the next id.
    if (read && !count.prepare(db_.handle(), "SELECT count(*) FROM receptions WHERE frame_id = ?1",
                               error)) {
        read.error = describe(error);
    }
    for (ArchivedFrame& frame : frames) {
        if (!read) break;
        count.bind(1, frame.id);
        if (count.step() != SQLITE_ROW) read.error = describe(db_.lastError());
        frame.receptions = static_cast<std::uint64_t>(count.int64(0));
        count.reset();
    }
    // On any error the caller gets no frames at all.
    if (!read) frames.clear();
    return read;
}

// Lists how many distinct frames each station heard on each UTC day, sorted by day and then by
// station name; receptions without a time are left out.
ArchiveResult FrameArchive::days(std::vector<ArchiveDay>& days) {
    days.clear();
    if (!isOpen()) return {"no archive is open"};
    const ReadSnapshot snapshot(db_);
    std::unordered_map<std::int64_t, std::string> names;
    if (ArchiveResult named = stationNames(names); !named) return named;
    std::string error;
    SqliteStatement read;
    if (!read.prepare(db_.handle(),
                      "SELECT time, station, frame_id FROM receptions WHERE time IS NOT NULL",
                      error)) {
        return {describe(error)};
    }
    // One walk of the receptions, counted here: SQLite's grouping sorts them
    // all through a temporary file, several times slower on a large archive.
    struct Heard {
        std::int64_t day;
        std::int64_t station;  // 0: none named
        std::int64_t frame;
        auto operator<=>(const Heard&) const = default;
    };
    std::vector<Heard> heard;
    int rc;
    while ((rc = read.step()) == SQLITE_ROW) {
        const std::int64_t time = read.int64(0);
        // Floor division, so times before 1970 fall on the earlier day: -1 gives day -1, and 90000
        // gives day 1, the day starting at 86400.
        const std::int64_t day = time / 86400 - (time % 86400 < 0 ? 1 : 0);
        heard.push_back({day, read.isNull(1) ? 0 : read.int64(1), read.int64(2)});
    }
    if (rc != SQLITE_DONE) return {describe(db_.lastError())};
    // Sorting by day, station and frame brings each group together and puts repeats of a frame
    // next to each other.
    std::sort(heard.begin(), heard.end());
    static const std::string kNoStation;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const bool newGroup =
            i == 0 || heard[i].day != heard[i - 1].day || heard[i].station != heard[i - 1].station;
        if (newGroup) {
            const auto name = names.find(heard[i].station);
            days.push_back(
                {heard[i].day * 86400, name != names.end() ? name->second : kNoStation, 0});
        }
        // A frame heard twice by one station on one day counts once: frame ids 7, 7, 9 in a group
        // count 2.
        if (newGroup || heard[i].frame != heard[i - 1].frame) ++days.back().frames;
    }
    // The groups came out in station id order; this puts them in name order within each day.
    std::stable_sort(days.begin(), days.end(), [](const ArchiveDay& a, const ArchiveDay& b) {
        return a.day != b.day ? a.day < b.day : a.station < b.station;
    });
    return {};
}

// Finds the latest pass: the timed frames going back from the newest, as long as each step back is
// at most gapSeconds. With gapSeconds 60 and times 1000, 990, 900, the step from 990 to 900 is 90,
// so the pass runs from 990 to 1000. With no timed frame, `pass` stays empty.
ArchiveResult FrameArchive::lastPass(std::int64_t gapSeconds, std::optional<ArchiveRange>& pass) {
    pass.reset();
    if (!isOpen()) return {"no archive is open"};
    std::string error;
    SqliteStatement read;
    // Walks the time index back from the latest frame; a pass is short, so
    // this reads a few hundred rows whatever the archive holds.
    if (!read.prepare(db_.handle(), "SELECT id FROM frames WHERE id > ?1 ORDER BY id DESC",
                      error)) {
        return {describe(error)};
    }
    read.bind(1, kLastUntimedNumber);
    int rc;
    std::optional<std::int64_t> last, first;
    while ((rc = read.step()) == SQLITE_ROW) {
        const std::int64_t time = frameTimeOf(read.int64(0));
        // first holds the time of the previous, later frame, so each gap is measured between
        // neighbouring frames.
        if (first && *first - time > gapSeconds) break;
        if (!last) last = time;
        first = time;
    }
    // After the break the statement still stands on a row, so SQLITE_ROW counts as success too.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return {describe(db_.lastError())};
    if (first) {
        ArchiveRange range;
        range.since = first;
        range.until = last;
        pass = range;
    }
    return {};
}

}  // namespace tarvik
