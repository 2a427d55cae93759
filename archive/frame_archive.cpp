#include "frame_archive.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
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

#include "archive_rows.h"
#include "input_file.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// "TRK2" in the database header: tells our archives from other SQLite files.
constexpr std::int64_t kApplicationId = 0x54524B32;
// How long one statement waits for another program's lock. A program that
// closes the archive holds all of it while it moves its log into the file,
// which takes seconds on a loaded disk: a writer waits as long as an add
// would, a reader a minute.
constexpr auto kLockPatience = std::chrono::minutes(10);
constexpr int kWriterWaitMs = 10 * 60 * 1000;
constexpr int kReaderWaitMs = 60 * 1000;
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
    // A second holds 2^24 frames, not 2^14: a capture with one timestamp
    // gives all its frames one second, and the 16,385th would have taken the
    // next second's numbers. And the stations a file's content was added for,
    // so that adding it for another station adds that station's receptions.
    {4,
     "CREATE TABLE frames4(id INTEGER PRIMARY KEY, digest INTEGER NOT NULL, origin INTEGER,"
     " station INTEGER, bytes BLOB NOT NULL, first_time INTEGER GENERATED ALWAYS AS"
     " (CASE WHEN id >= -72057594037927936 THEN id >> 24 END) VIRTUAL);"
     "INSERT INTO frames4(id, digest, origin, station, bytes)"
     " SELECT CASE WHEN id >= -70368744177664 THEN (id >> 14) * 16777216 + (id & 16383)"
     " ELSE id + 140737488355328 - 4611686018427387904 END, digest, origin, station, bytes"
     " FROM frames ORDER BY id;"
     "CREATE TABLE receptions4(id INTEGER PRIMARY KEY, frame_id INTEGER NOT NULL, time INTEGER,"
     " station INTEGER, source INTEGER NOT NULL, file INTEGER);"
     "INSERT INTO receptions4(id, frame_id, time, station, source, file)"
     " SELECT id, CASE WHEN frame_id >= -70368744177664"
     " THEN (frame_id >> 14) * 16777216 + (frame_id & 16383)"
     " ELSE frame_id + 140737488355328 - 4611686018427387904 END, time, station, source, file"
     " FROM receptions ORDER BY id;"
     "DROP TABLE receptions; DROP TABLE frames;"
     "ALTER TABLE frames4 RENAME TO frames;"
     "ALTER TABLE receptions4 RENAME TO receptions;"
     "CREATE INDEX frames_by_digest ON frames(digest);"
     "CREATE INDEX receptions_by_frame ON receptions(frame_id);"
     "CREATE TABLE file_stations(file INTEGER NOT NULL, station TEXT NOT NULL,"
     " PRIMARY KEY(file, station)) WITHOUT ROWID;"
     "INSERT OR IGNORE INTO file_stations(file, station)"
     " SELECT DISTINCT r.file, coalesce(s.name, '') FROM receptions r"
     " LEFT JOIN stations s ON s.id = r.station WHERE r.file IS NOT NULL;"},
    // Counters kept by the adds, in their transactions: the summary reads a
    // few rows, not every frame and reception.
    {5,
     "CREATE TABLE totals(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
     "INSERT INTO totals(name, value) VALUES ('frames', (SELECT count(*) FROM frames)),"
     " ('receptions', (SELECT count(*) FROM receptions));"
     "CREATE TABLE frame_days(day INTEGER PRIMARY KEY, frames INTEGER NOT NULL);"
     "INSERT INTO frame_days(day, frames) SELECT (id >> 24) / 86400"
     " - ((id >> 24) % 86400 < 0), count(*) FROM frames WHERE id >= -72057594037927936"
     " GROUP BY 1;"},
};

// Removes a lock index that no program uses: every connection holds a read
// lock on its byte 128 while it is open, and SQLite makes the file anew when
// it is missing. Held write-locked while it goes, so that no program takes
// it up meanwhile.
// An empty log made with it goes too.
void removeUnusedLockIndex(const fs::path& lockIndex, const fs::path& log, bool hadLog) {
    const int fd = ::open(lockIndex.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 128;
    lock.l_len = 1;
    if (::fcntl(fd, F_SETLK, &lock) == 0) {
        std::error_code ec;
        if (!hadLog && fs::exists(log, ec) && fs::file_size(log, ec) == 0 && !ec) {
            ::unlink(log.c_str());
        }
        ::unlink(lockIndex.c_str());
    }
    ::close(fd);
}

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

using namespace archive_rows;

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

std::string FrameArchive::unreadable(const std::string& error) const {
    const int code = db_.isOpen() ? sqlite3_extended_errcode(db_.handle()) & 0xFF : SQLITE_ERROR;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
        return describe("not a TARVIK-2 archive, or a damaged one (" + error + ")");
    }
    if (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN) {
        // Not the archive's fault: it may be whole. Said as what it is.
        const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
        struct statvfs disk {};
        if (::statvfs(folder.c_str(), &disk) == 0 && disk.f_bavail == 0) {
            return describe("cannot be opened: the disk it lies on is full (" + error + ")");
        }
        return describe("cannot be opened: " + error);
    }
    if (code == SQLITE_ERROR) return describe("a damaged archive (" + error + ")");
    return describe(error);
}

ArchiveResult FrameArchive::check() {
    if (!isOpen()) return {"no archive is open"};
    std::string error;
    SqliteStatement check;
    if (!check.prepare(db_.handle(), "PRAGMA quick_check(1)", error)) {
        return {unreadable(error)};
    }
    const int rc = check.step();
    if (rc != SQLITE_ROW) return {unreadable(db_.lastError())};
    const std::string verdict = check.text(0);
    if (verdict != "ok") {
        return {describe("damaged (" + verdict + "); nothing is added to it")};
    }
    return {};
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
    sqlite3_busy_timeout(db_.handle(), readOnly ? kReaderWaitMs : kWriterWaitMs);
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
    // A failed open leaves no lock index of ours behind: one that SQLite
    // could not make whole (a full disk) would stay beside the archive.
    const fs::path lockIndex = path.string() + "-shm";
    const bool hadLockIndex = fs::exists(lockIndex, ec);
    const fs::path log = path.string() + "-wal";
    const bool hadLog = fs::exists(log, ec);
    auto failed = [&](ArchiveResult result) {
        db_.close();
        readOnlyReason_.clear();
        if (!hadLockIndex) removeUnusedLockIndex(lockIndex, log, hadLog);
        return result;
    };
    if (ArchiveResult opened = openConnection(readOnly, !exists, immutable); !opened) {
        return failed(opened);
    }
    // Damage is found before anything is written over it, bringing an older
    // archive up to date included. A check reads every page: only archives
    // small enough to be read in a few seconds are checked on each open for
    // adding.
    if (!readOnly && exists && fs::file_size(path, ec) <= kCheckedBytes && !ec) {
        if (ArchiveResult whole = check(); !whole) return failed(whole);
    }
    ArchiveResult checked = checkSchema(!readOnly);
    if (!checked) return failed(checked);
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
        return {unreadable(read.error)};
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
                       " i.frames, i.name, s.id, s.name, a.file, a.station, t.name, t.value,"
                       " d.day, d.frames FROM frames f, receptions r, files i, stations s,"
                       " file_stations a, totals t, frame_days d LIMIT 0",
                       error)) {
        return {unreadable(error)};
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

std::optional<std::uint64_t> FrameArchive::knownFileFrames(std::uint64_t fileDigest,
                                                           std::string_view givenStation) {
    std::string error;
    SqliteStatement find;
    if (!find.prepare(db_.handle(),
                      "SELECT f.frames FROM files f JOIN file_stations a ON a.file = f.id"
                      " WHERE f.digest = ?1 AND a.station = ?2",
                      error)) {
        return std::nullopt;
    }
    find.bind(1, stored(fileDigest));
    find.bind(2, givenStation);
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
