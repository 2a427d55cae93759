#include "frame_archive.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <unordered_map>

#include "input_file.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// "TRK2" in the database header: tells our archives from other SQLite files.
constexpr std::int64_t kApplicationId = 0x54524B32;
// One wait for another program's lock; adds retry until kLockPatience.
constexpr int kBusyTimeoutMs = 5000;
constexpr auto kLockPatience = std::chrono::minutes(10);
// How much of an archive opened for reading is mapped into memory.
constexpr std::int64_t kReadMapBytes = std::int64_t{1} << 30;

// Each step lifts the schema by one version; an archive is brought up to date
// step by step, each step in the transaction that records its version.
struct Migration {
    int version;
    const char* sql;
};
constexpr Migration kMigrations[] = {
    {1,
     "CREATE TABLE frames(id INTEGER PRIMARY KEY, bytes BLOB NOT NULL, digest INTEGER NOT NULL,"
     " first_time INTEGER, origin INTEGER);"
     "CREATE INDEX frames_by_digest ON frames(digest, first_time);"
     "CREATE INDEX frames_by_time ON frames(first_time);"
     "CREATE TABLE files(digest INTEGER PRIMARY KEY, frames INTEGER NOT NULL, name TEXT NOT NULL,"
     " added INTEGER NOT NULL);"
     "CREATE TABLE receptions(id INTEGER PRIMARY KEY, frame_id INTEGER NOT NULL REFERENCES "
     "frames(id),"
     " time INTEGER, station TEXT NOT NULL, source INTEGER NOT NULL, file_digest INTEGER,"
     " ordinal INTEGER, UNIQUE(file_digest, ordinal));"
     "CREATE INDEX receptions_by_frame ON receptions(frame_id);"},
    // Smaller rows for the same frames: stations and files by number, a
    // 31-bit frame digest (the bytes are compared anyway), no per-reception
    // ordinal (a file is added in one transaction), and each frame's first
    // station kept with it so that reading needs no look at its receptions.
    {2,
     "CREATE TABLE stations(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
     "INSERT INTO stations(name) SELECT DISTINCT station FROM receptions WHERE station <> ''"
     " ORDER BY station;"
     "CREATE TABLE files2(id INTEGER PRIMARY KEY, digest INTEGER NOT NULL UNIQUE,"
     " frames INTEGER NOT NULL, name TEXT NOT NULL, added INTEGER NOT NULL);"
     "INSERT INTO files2(digest, frames, name, added) SELECT digest, frames, name, added"
     " FROM files ORDER BY added, digest;"
     "CREATE TABLE frames2(id INTEGER PRIMARY KEY, first_time INTEGER, digest INTEGER NOT NULL,"
     " origin INTEGER, station INTEGER, bytes BLOB NOT NULL);"
     "INSERT INTO frames2(id, first_time, digest, origin, station, bytes)"
     " SELECT f.id, f.first_time, (f.digest >> 33) & 2147483647,"
     " (SELECT i.id FROM files2 i WHERE i.digest = f.origin),"
     " (SELECT (SELECT s.id FROM stations s WHERE s.name = r.station) FROM receptions r"
     "  WHERE r.frame_id = f.id ORDER BY r.time, r.id LIMIT 1), f.bytes"
     " FROM frames f ORDER BY f.id;"
     "CREATE TABLE receptions2(id INTEGER PRIMARY KEY, frame_id INTEGER NOT NULL, time INTEGER,"
     " station INTEGER, source INTEGER NOT NULL, file INTEGER);"
     "INSERT INTO receptions2(id, frame_id, time, station, source, file)"
     " SELECT r.id, r.frame_id, r.time, (SELECT s.id FROM stations s WHERE s.name = r.station),"
     " r.source, (SELECT i.id FROM files2 i WHERE i.digest = r.file_digest)"
     " FROM receptions r ORDER BY r.id;"
     "DROP TABLE receptions; DROP TABLE frames; DROP TABLE files;"
     "ALTER TABLE files2 RENAME TO files;"
     "ALTER TABLE frames2 RENAME TO frames;"
     "ALTER TABLE receptions2 RENAME TO receptions;"
     "CREATE INDEX frames_by_digest ON frames(digest, first_time);"
     "CREATE INDEX frames_by_time ON frames(first_time);"
     "CREATE INDEX receptions_by_frame ON receptions(frame_id);"},
    // A frame's number tells its time: the second shifted left by 14 bits,
    // plus its place among the frames of that second; frames without a time
    // are numbered from the least number up, so they come first. The table
    // then lies in time order on disk: a range is read in one walk of it,
    // about twice as fast as through a time index and a seek for each frame,
    // and neither that index nor a time column is kept.
    {3,
     "CREATE TABLE frame_numbers(old INTEGER PRIMARY KEY, new INTEGER NOT NULL);"
     "INSERT INTO frame_numbers(old, new) SELECT id, CASE WHEN first_time IS NULL"
     " THEN -140737488355328 + row_number() OVER (PARTITION BY first_time IS NULL"
     "  ORDER BY id) - 1"
     " ELSE first_time * 16384 + row_number() OVER (PARTITION BY first_time ORDER BY id) - 1"
     " END FROM frames;"
     "CREATE TABLE frames3(id INTEGER PRIMARY KEY, digest INTEGER NOT NULL, origin INTEGER,"
     " station INTEGER, bytes BLOB NOT NULL, first_time INTEGER GENERATED ALWAYS AS"
     " (CASE WHEN id >= -70368744177664 THEN id >> 14 END) VIRTUAL);"
     "INSERT INTO frames3(id, digest, origin, station, bytes)"
     " SELECT n.new, f.digest, f.origin, f.station, f.bytes"
     " FROM frames f JOIN frame_numbers n ON n.old = f.id ORDER BY n.new;"
     "CREATE TABLE receptions3(id INTEGER PRIMARY KEY, frame_id INTEGER NOT NULL, time INTEGER,"
     " station INTEGER, source INTEGER NOT NULL, file INTEGER);"
     "INSERT INTO receptions3(id, frame_id, time, station, source, file)"
     " SELECT r.id, n.new, r.time, r.station, r.source, r.file"
     " FROM receptions r JOIN frame_numbers n ON n.old = r.frame_id ORDER BY r.id;"
     "DROP TABLE receptions; DROP TABLE frames; DROP TABLE frame_numbers;"
     "ALTER TABLE frames3 RENAME TO frames;"
     "ALTER TABLE receptions3 RENAME TO receptions;"
     "CREATE INDEX frames_by_digest ON frames(digest);"
     "CREATE INDEX receptions_by_frame ON receptions(frame_id);"},
};

std::int64_t stored(std::uint64_t digest) { return std::bit_cast<std::int64_t>(digest); }

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// The frame index keeps 31 bits of a frame's digest: 4 bytes a row where 64
// bits would take 8, and the few frames that share them are told apart by
// their bytes anyway.
std::int64_t frameDigest(std::span<const std::uint8_t> bytes) {
    return static_cast<std::int64_t>(byteDigest(bytes) >> 33);
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

std::int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::uint64_t byteDigest(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
    // Eight bytes a step, then the tail; the length goes in so that trailing
    // zeros count.
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ULL;
    constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4FULL;
    std::uint64_t h = seed ^ (bytes.size() * k1);
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        h = std::rotl(h ^ (word * k2), 31) * k1;
    }
    std::uint64_t tail = 0;
    for (std::size_t j = bytes.size(); j > i; --j) tail = tail << 8 | bytes[j - 1];
    return mix(h ^ (tail * k2));
}

void ReceptionBatch::add(std::span<const std::uint8_t> frame, std::optional<std::int64_t> time,
                         std::string_view station) {
    std::uint32_t index = 0;
    while (index < stations_.size() && stations_[index] != station) ++index;
    if (index == stations_.size()) stations_.emplace_back(station);
    items_.push_back({bytes_.size(), static_cast<std::uint32_t>(frame.size()), index, time});
    bytes_.insert(bytes_.end(), frame.begin(), frame.end());
}

void ReceptionBatch::clear() {
    bytes_.clear();
    items_.clear();
    stations_.clear();
}

void ReceptionBatch::reserve(std::size_t frames, std::size_t bytes) {
    items_.reserve(frames);
    bytes_.reserve(bytes);
}

fs::path defaultArchivePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/') return fs::path(data) / "tarvik2" / "archive.sqlite";
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : ".") / ".local" / "share" / "tarvik2" /
           "archive.sqlite";
}

std::string FrameArchive::describe(const std::string& what) const {
    return "archive " + path_.string() + ": " + what;
}

void FrameArchive::close() {
    db_.close();
    readOnlyReason_.clear();
}

ArchiveResult FrameArchive::openConnection(bool readOnly, bool create, bool immutable) {
    std::string error;
    if (db_.open(path_.string(), readOnly, create, error, immutable) != SQLITE_OK) {
        return {describe(error)};
    }
    sqlite3_busy_timeout(db_.handle(), kBusyTimeoutMs);
    return {};
}

ArchiveResult FrameArchive::open(const fs::path& path, ArchiveAccess access) {
    close();
    path_ = path;
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    bool readOnly = access == ArchiveAccess::Read;
    if (readOnly) {
        if (!exists) return {describe("no such file")};
        readOnlyReason_ = "opened for reading only";
    } else if (!exists) {
        if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
        if (ec) return {describe("cannot make its folder: " + ec.message())};
    } else if (::access(path.c_str(), W_OK) != 0) {
        readOnlyReason_ = "cannot write the file (" + systemReason(errno) + ")";
        readOnly = true;
    }
    // SQLite writes its log and lock index next to the archive: in a folder
    // no one may write, no one can be adding, and the archive reads as it lies.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const bool folderWritable = ::access(folder.c_str(), W_OK) == 0;
    if (!folderWritable && readOnlyReason_.empty()) {
        readOnlyReason_ = "cannot write in its folder (" + systemReason(errno) + ")";
        readOnly = true;
    }
    const bool immutable = exists && !folderWritable && !fs::exists(path.string() + "-wal", ec);
    if (ArchiveResult opened = openConnection(readOnly, !exists, immutable); !opened) {
        db_.close();
        return opened;
    }
    ArchiveResult checked = checkSchema(!readOnly);
    if (!checked) {
        db_.close();
        return checked;
    }
    if (access == ArchiveAccess::Read) {
        // Reading maps the file instead of copying every page it reads: a
        // large range opens about twice as fast. Only readers do: a write
        // through a mapping that fails would end the program.
        std::string ignored;
        db_.execute("PRAGMA mmap_size = " + std::to_string(kReadMapBytes), ignored);
    }
    return checked;
}

ArchiveResult FrameArchive::checkSchema(bool writable) {
    // Read the header's marks before anything could write: a file that is not
    // ours must be left exactly as it was.
    auto readMarks = [this](std::int64_t& application, std::int64_t& version,
                            std::int64_t& pages) -> ArchiveResult {
        std::string error;
        SqliteStatement statement;
        if (!statement.prepare(db_.handle(),
                               "SELECT (SELECT application_id FROM pragma_application_id),"
                               " (SELECT user_version FROM pragma_user_version),"
                               " (SELECT page_count FROM pragma_page_count)",
                               error)) {
            return {error};
        }
        const int rc = statement.step();
        if (rc != SQLITE_ROW) return {db_.lastError()};
        application = statement.int64(0);
        version = statement.int64(1);
        pages = statement.int64(2);
        return {};
    };
    std::int64_t application = 0, version = 0, pages = 0;
    if (ArchiveResult read = readMarks(application, version, pages); !read) {
        return {describe("not a TARVIK-2 archive, or a damaged one (" + read.error + ")")};
    }
    const bool fresh = pages == 0;
    if (!fresh && application != kApplicationId) return {describe("not a TARVIK-2 archive")};
    if (version > kArchiveSchemaVersion) {
        return {describe("made by a newer version of the program (archive version " +
                         std::to_string(version) + ", this program knows up to " +
                         std::to_string(kArchiveSchemaVersion) + ")")};
    }
    if (fresh && !writable) return {describe("empty, not yet an archive")};
    if (!writable && version < kArchiveSchemaVersion) {
        // Bringing it up to date writes it, and this archive may only be read.
        return {describe("made by an older version of the program (archive version " +
                         std::to_string(version) +
                         "); open it once where it may be written to bring it up to date")};
    }
    std::string error;
    if (writable) {
        if (version < kArchiveSchemaVersion) {
            // Larger pages than SQLite's default: fewer of them to write for the
            // same frames. Only an archive without pages yet takes it.
            if (pages == 0) db_.execute("PRAGMA page_size = 16384", error);
            // Another program may be making or migrating the same archive: take
            // the write lock, then look again.
            int rc = SQLITE_BUSY;
            const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
            while (isBusy(rc = db_.execute("BEGIN IMMEDIATE", error)) &&
                   std::chrono::steady_clock::now() < deadline) {
            }
            if (rc != SQLITE_OK) return {describe(error)};
            ArchiveResult again = readMarks(application, version, pages);
            for (const Migration& step : kMigrations) {
                if (!again || step.version <= version) continue;
                if (db_.execute(step.sql, error) != SQLITE_OK) {
                    again.error = error;
                    break;
                }
                version = step.version;
            }
            if (again && version == kArchiveSchemaVersion) {
                // PRAGMA takes no bound values; these are our own constants.
                const std::string marks =
                    "PRAGMA application_id = " + std::to_string(kApplicationId) +
                    "; PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion);
                if (db_.execute(marks, error) != SQLITE_OK) again.error = error;
            }
            if (again && db_.execute("COMMIT", error) != SQLITE_OK) again.error = error;
            if (!again) {
                db_.execute("ROLLBACK", error);
                return {describe("cannot bring it up to date: " + again.error)};
            }
        }
    }
    // Every table as this version knows it, or the archive is damaged.
    SqliteStatement probe;
    if (!probe.prepare(db_.handle(),
                       "SELECT f.id, f.bytes, f.digest, f.first_time, f.origin, f.station,"
                       " r.frame_id, r.time, r.station, r.source, r.file, i.id, i.digest,"
                       " i.frames, i.name, s.id, s.name"
                       " FROM frames f, receptions r, files i, stations s LIMIT 0",
                       error)) {
        return {describe("a damaged archive (" + error + ")")};
    }
    // Only now may the header change: readers go on while one program adds.
    if (writable && db_.execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                                " PRAGMA cache_size = -65536",
                                error) != SQLITE_OK) {
        return {describe(error)};
    }
    return {};
}

ArchiveResult FrameArchive::canAdd() const {
    if (!isOpen()) return {"no archive is open"};
    if (!readOnlyReason_.empty()) return {describe("cannot add to it: " + readOnlyReason_)};
    return {};
}

std::optional<std::uint64_t> FrameArchive::knownFileFrames(std::uint64_t fileDigest) {
    std::string error;
    SqliteStatement find;
    if (!find.prepare(db_.handle(), "SELECT frames FROM files WHERE digest = ?1", error)) {
        return std::nullopt;
    }
    find.bind(1, stored(fileDigest));
    if (find.step() != SQLITE_ROW) return std::nullopt;
    return static_cast<std::uint64_t>(find.int64(0));
}

ArchiveResult FrameArchive::add(const ReceptionBatch& batch, AddCounts& counts) {
    bool given = false;
    return add(
        [&batch, &given](std::string&) -> const ReceptionBatch* {
            if (given) return nullptr;
            given = true;
            return &batch;
        },
        counts);
}

ArchiveResult FrameArchive::add(const NextPart& next, AddCounts& counts) {
    counts = {};
    if (ArchiveResult possible = canAdd(); !possible) return possible;
    std::string error;
    int rc = SQLITE_BUSY;
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (isBusy(rc = db_.execute("BEGIN IMMEDIATE", error)) &&
           std::chrono::steady_clock::now() < deadline) {
    }
    if (rc != SQLITE_OK) return {describe("cannot add: " + error)};
    ArchiveResult added = addInTransaction(next, counts);
    if (added) {
        while (isBusy(rc = db_.execute("COMMIT", error)) &&
               std::chrono::steady_clock::now() < deadline) {
        }
        if (rc != SQLITE_OK) added.error = error;
    }
    if (!added) {
        std::string ignored;
        db_.execute("ROLLBACK", ignored);
        counts = {};
        return {describe("nothing added: " + added.error)};
    }
    return {};
}

ArchiveResult FrameArchive::addInTransaction(const NextPart& next, AddCounts& counts) {
    std::string partError;
    const ReceptionBatch* part = next(partError);
    if (part == nullptr) return {partError};
    // The first part tells the source and the file.
    const std::int64_t source{static_cast<int>(part->source)};
    const std::optional<std::uint64_t> fileDigest = part->fileDigest;
    if (fileDigest) {
        // Looked at again under the lock: another program may just have added it.
        if (const std::optional<std::uint64_t> frames = knownFileFrames(*fileDigest)) {
            counts.read = counts.known = *frames;
            counts.fileKnown = true;
            return {};
        }
    }
    std::string error;
    sqlite3* db = db_.handle();
    // The file first: its number marks the frames without a time it brings.
    std::optional<std::int64_t> fileId;
    if (fileDigest) {
        SqliteStatement insertFile;
        if (!insertFile.prepare(db,
                                "INSERT INTO files(digest, frames, name, added)"
                                " VALUES (?1, 0, ?2, ?3)",
                                error)) {
            return {error};
        }
        insertFile.bind(1, stored(*fileDigest));
        insertFile.bind(2, std::string_view(part->file));
        insertFile.bind(3, nowSeconds());
        if (insertFile.step() != SQLITE_DONE) return {db_.lastError()};
        fileId = db_.lastInsertId();
    }

    SqliteStatement lastInRange, findTimed, findUntimed, moveFrame, moveReceptions, insertFrame,
        insertReception, findReception;
    if (!lastInRange.prepare(db, "SELECT max(id) FROM frames WHERE id BETWEEN ?1 AND ?2",
                             error) ||
        !findTimed.prepare(db,
                           "SELECT id, bytes FROM frames WHERE digest = ?1 AND id BETWEEN ?2 AND ?3",
                           error) ||
        !findUntimed.prepare(db,
                             "SELECT id, bytes FROM frames"
                             " WHERE digest = ?1 AND id <= ?3 AND origin = ?2",
                             error) ||
        !moveFrame.prepare(db, "UPDATE frames SET id = ?2, station = ?3 WHERE id = ?1", error) ||
        !moveReceptions.prepare(db, "UPDATE receptions SET frame_id = ?2 WHERE frame_id = ?1",
                                error) ||
        !insertFrame.prepare(db,
                             "INSERT INTO frames(id, digest, origin, station, bytes)"
                             " VALUES (?1, ?2, ?3, ?4, ?5)",
                             error) ||
        !insertReception.prepare(db,
                                 "INSERT INTO receptions(frame_id, time, station, source, file)"
                                 " VALUES (?1, ?2, ?3, ?4, ?5)",
                                 error) ||
        !findReception.prepare(db,
                               "SELECT 1 FROM receptions WHERE frame_id = ?1 AND time = ?2"
                               " AND station IS ?3 AND source = ?4 AND file IS ?5",
                               error)) {
        return {error};
    }
    // The next free number of a second (or of the frames without a time),
    // looked up once a transaction and then counted on.
    std::unordered_map<std::int64_t, std::int64_t> nextNumber;
    auto newNumber = [&](std::optional<std::int64_t> time, std::int64_t& number) -> bool {
        const std::int64_t first = time ? firstFrameNumber(*time) : kFirstUntimedNumber;
        auto [slot, fresh] = nextNumber.try_emplace(first, first);
        if (fresh) {
            lastInRange.bind(1, first);
            lastInRange.bind(2, time ? lastFrameNumber(*time) : kLastUntimedNumber);
            if (lastInRange.step() != SQLITE_ROW) return false;
            if (!lastInRange.isNull(0)) slot->second = lastInRange.int64(0) + 1;
            lastInRange.reset();
        }
        number = slot->second++;
        return true;
    };
    std::vector<std::optional<std::int64_t>> stationIds;
    for (; part != nullptr; part = next(partError)) {
        if (ArchiveResult named = stationNumbers(part->stations(), stationIds); !named) {
            return named;
        }
        for (const ReceptionBatch::Item& item : part->items()) {
            const std::span<const std::uint8_t> bytes = part->frame(item);
            const std::int64_t digest = frameDigest(bytes);
            const std::optional<std::int64_t> station = stationIds[item.station];
            std::optional<std::int64_t> frameId;
            if (item.time) {
                if (!isFrameTime(*item.time)) {
                    return {"a reception time out of range: " + std::to_string(*item.time)};
                }
                // The nearest frame of these bytes within the window.
                findTimed.bind(1, digest);
                findTimed.bind(2, firstFrameNumber(*item.time - kSameFrameSeconds));
                findTimed.bind(3, lastFrameNumber(*item.time + kSameFrameSeconds));
                std::int64_t nearest = 0;
                int rc;
                while ((rc = findTimed.step()) == SQLITE_ROW) {
                    if (!sameBytes(findTimed.blob(1), bytes)) continue;
                    const std::int64_t number = findTimed.int64(0);
                    const std::int64_t distance = std::abs(frameTimeOf(number) - *item.time);
                    if (!frameId || distance < nearest) {
                        frameId = number;
                        nearest = distance;
                    }
                }
                findTimed.reset();
                if (rc != SQLITE_DONE) return {db_.lastError()};
                if (frameId && *item.time < frameTimeOf(*frameId)) {
                    // An earlier reception: the frame takes its time and
                    // station, and with the time a number of that second.
                    std::int64_t moved = 0;
                    if (!newNumber(item.time, moved)) return {db_.lastError()};
                    moveFrame.bind(1, *frameId);
                    moveFrame.bind(2, moved);
                    moveFrame.bind(3, station);
                    rc = moveFrame.step();
                    moveFrame.reset();
                    if (rc != SQLITE_DONE) return {db_.lastError()};
                    moveReceptions.bind(1, *frameId);
                    moveReceptions.bind(2, moved);
                    rc = moveReceptions.step();
                    moveReceptions.reset();
                    if (rc != SQLITE_DONE) return {db_.lastError()};
                    frameId = moved;
                }
            } else if (fileId) {
                findUntimed.bind(1, digest);
                findUntimed.bind(2, *fileId);
                findUntimed.bind(3, kLastUntimedNumber);
                int rc;
                while ((rc = findUntimed.step()) == SQLITE_ROW) {
                    if (!frameId && sameBytes(findUntimed.blob(1), bytes)) {
                        frameId = findUntimed.int64(0);
                    }
                }
                findUntimed.reset();
                if (rc != SQLITE_DONE) return {db_.lastError()};
            }
            if (frameId) {
                ++counts.known;
                if (item.time) {
                    // The same frame at the same second by the same station
                    // from the same source is the same reception (a recording
                    // decoded again, a frame the receiver passed on twice):
                    // kept once.
                    findReception.bind(1, *frameId);
                    findReception.bind(2, item.time);
                    findReception.bind(3, station);
                    findReception.bind(4, source);
                    findReception.bind(5, fileId);
                    const int rc = findReception.step();
                    findReception.reset();
                    if (rc == SQLITE_ROW) {
                        ++counts.read;
                        continue;
                    }
                    if (rc != SQLITE_DONE) return {db_.lastError()};
                }
            } else {
                std::int64_t number = 0;
                if (!newNumber(item.time, number)) return {db_.lastError()};
                insertFrame.bind(1, number);
                insertFrame.bind(2, digest);
                insertFrame.bind(3, item.time ? std::nullopt : fileId);
                insertFrame.bind(4, station);
                insertFrame.bindBlob(5, bytes);
                const int rc = insertFrame.step();
                insertFrame.reset();
                if (rc != SQLITE_DONE) return {db_.lastError()};
                frameId = number;
                ++counts.added;
            }
            insertReception.bind(1, *frameId);
            insertReception.bind(2, item.time);
            insertReception.bind(3, station);
            insertReception.bind(4, source);
            insertReception.bind(5, fileId);
            const int rc = insertReception.step();
            insertReception.reset();
            if (rc != SQLITE_DONE) return {db_.lastError()};
            ++counts.receptionsAdded;
            ++counts.read;
        }
    }
    if (!partError.empty()) return {partError};
    if (fileId) {
        SqliteStatement count;
        if (!count.prepare(db, "UPDATE files SET frames = ?2 WHERE id = ?1", error)) {
            return {error};
        }
        count.bind(1, *fileId);
        count.bind(2, static_cast<std::int64_t>(counts.read));
        if (count.step() != SQLITE_DONE) return {db_.lastError()};
    }
    return {};
}

ArchiveResult FrameArchive::stationNumbers(const std::vector<std::string>& names,
                                           std::vector<std::optional<std::int64_t>>& ids) {
    ids.assign(names.size(), std::nullopt);
    std::string error;
    SqliteStatement insert, find;
    if (!insert.prepare(db_.handle(), "INSERT OR IGNORE INTO stations(name) VALUES (?1)", error) ||
        !find.prepare(db_.handle(), "SELECT id FROM stations WHERE name = ?1", error)) {
        return {error};
    }
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (names[n].empty()) continue;  // no station named: none kept
        insert.bind(1, std::string_view(names[n]));
        const int rc = insert.step();
        insert.reset();
        if (rc != SQLITE_DONE) return {db_.lastError()};
        find.bind(1, std::string_view(names[n]));
        if (find.step() != SQLITE_ROW) return {db_.lastError()};
        ids[n] = find.int64(0);
        find.reset();
    }
    return {};
}

}  // namespace tarvik
