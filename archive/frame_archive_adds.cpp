// Adding receptions: each joins the frame of its bytes whose first time lies
// at most five minutes before it, or begins a frame of its own. The frames of
// the same bytes are then the receptions taken in time order, each frame the
// first reception not yet taken and those within five minutes of it: the
// same frames whatever order the receptions were added in.
#include <sqlite3.h>

#include <unordered_map>

#include "archive_rows.h"
#include "frame_archive.h"

namespace tarvik {

using namespace archive_rows;

namespace {

// Seconds whose next free number is remembered during an add; past this the
// memory is let go and numbers are looked up again.
constexpr std::size_t kRememberedSeconds = 4096;

std::string grouped(std::int64_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

}  // namespace

ArchiveResult FrameArchive::addInTransaction(const NextPart& next, AddCounts& counts) {
    std::string partError;
    const ReceptionBatch* part = next(partError);
    if (part == nullptr) return {partError};
    // The first part tells the source and the file.
    const std::int64_t source{static_cast<int>(part->source)};
    const std::optional<std::uint64_t> fileDigest = part->fileDigest;
    std::string error;
    sqlite3* db = db_.handle();
    // The file first: its number marks the frames without a time it brings.
    // Content added before, for another station, keeps its number; then a
    // reception the archive holds already is not kept twice.
    std::optional<std::int64_t> fileId;
    std::optional<std::int64_t> lastOldReception;
    if (fileDigest) {
        // Looked at again under the lock: another program may just have added it.
        if (const std::optional<std::uint64_t> frames =
                knownFileFrames(*fileDigest, part->givenStation)) {
            counts.read = counts.repeated = *frames;
            counts.fileKnown = true;
            return {};
        }
        SqliteStatement findFile, insertFile, lastReception, insertGiven;
        if (!findFile.prepare(db, "SELECT id FROM files WHERE digest = ?1", error) ||
            !insertFile.prepare(db,
                                "INSERT INTO files(digest, frames, name, added)"
                                " VALUES (?1, 0, ?2, ?3)",
                                error) ||
            !lastReception.prepare(db, "SELECT coalesce(max(id), 0) FROM receptions", error) ||
            !insertGiven.prepare(db, "INSERT INTO file_stations(file, station) VALUES (?1, ?2)",
                                 error)) {
            return {error};
        }
        findFile.bind(1, stored(*fileDigest));
        if (findFile.step() == SQLITE_ROW) {
            fileId = findFile.int64(0);
            if (lastReception.step() != SQLITE_ROW) return {db_.lastError()};
            lastOldReception = lastReception.int64(0);
        } else {
            insertFile.bind(1, stored(*fileDigest));
            insertFile.bind(2, std::string_view(part->file));
            insertFile.bind(3, nowSeconds());
            if (insertFile.step() != SQLITE_DONE) return {db_.lastError()};
            fileId = db_.lastInsertId();
        }
        insertGiven.bind(1, *fileId);
        insertGiven.bind(2, std::string_view(part->givenStation));
        if (insertGiven.step() != SQLITE_DONE) return {db_.lastError()};
    }

    SqliteStatement lastInRange, findNear, findUntimed, moveFrame, moveReceptions, takeReceptions,
        earliestReception, deleteFrame, insertFrame, insertReception, sameReception, findReception;
    if (!lastInRange.prepare(db, "SELECT max(id) FROM frames WHERE id BETWEEN ?1 AND ?2", error) ||
        !findNear.prepare(
            db, "SELECT id, bytes FROM frames WHERE digest = ?1 AND id BETWEEN ?2 AND ?3", error) ||
        !findUntimed.prepare(db,
                             "SELECT id, bytes FROM frames"
                             " WHERE digest = ?1 AND id <= ?3 AND origin = ?2",
                             error) ||
        !moveFrame.prepare(db, "UPDATE frames SET id = ?2, station = ?3 WHERE id = ?1", error) ||
        !moveReceptions.prepare(db, "UPDATE receptions SET frame_id = ?2 WHERE frame_id = ?1",
                                error) ||
        !takeReceptions.prepare(db,
                                "UPDATE receptions SET frame_id = ?2"
                                " WHERE frame_id = ?1 AND time <= ?3",
                                error) ||
        !earliestReception.prepare(db,
                                   "SELECT time, station FROM receptions WHERE frame_id = ?1"
                                   " ORDER BY time, id LIMIT 1",
                                   error) ||
        !deleteFrame.prepare(db, "DELETE FROM frames WHERE id = ?1", error) ||
        !insertFrame.prepare(db,
                             "INSERT INTO frames(id, digest, origin, station, bytes)"
                             " VALUES (?1, ?2, ?3, ?4, ?5)",
                             error) ||
        !insertReception.prepare(db,
                                 "INSERT INTO receptions(frame_id, time, station, source, file)"
                                 " VALUES (?1, ?2, ?3, ?4, ?5)",
                                 error) ||
        !sameReception.prepare(db,
                               "SELECT 1 FROM receptions WHERE frame_id = ?1 AND file = ?2"
                               " AND time IS ?3 AND station IS ?4 AND id <= ?5 LIMIT 1",
                               error) ||
        !findReception.prepare(db,
                               "SELECT 1 FROM receptions WHERE frame_id = ?1 AND time = ?2"
                               " AND station IS ?3 AND source = ?4 AND file IS ?5",
                               error)) {
        return {error};
    }
    // The summary's counters, changed in this transaction: frames, receptions
    // and frames by the UTC day of their first time (a bounded number of
    // days at once).
    SqliteStatement addTotal, addDay;
    if (!addTotal.prepare(db, "UPDATE totals SET value = value + ?2 WHERE name = ?1", error) ||
        !addDay.prepare(db,
                        "INSERT INTO frame_days(day, frames) VALUES (?1, ?2)"
                        " ON CONFLICT(day) DO UPDATE SET frames = frames + excluded.frames",
                        error)) {
        return {error};
    }
    std::int64_t framesDelta = 0;
    std::int64_t receptionsDelta = 0;
    std::unordered_map<std::int64_t, std::int64_t> dayDelta;
    auto countDay = [&dayDelta](std::int64_t time, std::int64_t delta) {
        dayDelta[time / 86400 - (time % 86400 < 0 ? 1 : 0)] += delta;
    };
    auto stepped = [this](SqliteStatement& statement) -> ArchiveResult {
        const int rc = statement.step();
        statement.reset();
        if (rc != SQLITE_DONE) return {db_.lastError()};
        return {};
    };
    auto writeDays = [&]() -> ArchiveResult {
        for (const auto& [day, delta] : dayDelta) {
            if (delta == 0) continue;
            addDay.bind(1, day);
            addDay.bind(2, delta);
            if (ArchiveResult done = stepped(addDay); !done) return done;
        }
        dayDelta.clear();
        return {};
    };
    // The next free number of a second (or of the frames without a time),
    // looked up once and then counted on, for a bounded number of seconds.
    std::unordered_map<std::int64_t, std::int64_t> nextNumber;
    auto newNumber = [&](std::optional<std::int64_t> time, std::int64_t& number) -> ArchiveResult {
        const std::int64_t first = time ? firstFrameNumber(*time) : kFirstUntimedNumber;
        const std::int64_t last = time ? lastFrameNumber(*time) : kLastUntimedNumber;
        if (nextNumber.size() >= kRememberedSeconds && !nextNumber.contains(first)) {
            nextNumber.clear();
        }
        auto [slot, fresh] = nextNumber.try_emplace(first, first);
        if (fresh) {
            lastInRange.bind(1, first);
            lastInRange.bind(2, last);
            if (lastInRange.step() != SQLITE_ROW) return {db_.lastError()};
            if (!lastInRange.isNull(0)) slot->second = lastInRange.int64(0) + 1;
            lastInRange.reset();
        }
        if (slot->second > last) {
            return {"more than " + grouped(kFramesPerSecond) + " frames at one time (" +
                    (time ? std::to_string(*time) : std::string("without a time")) + ")"};
        }
        number = slot->second++;
        return {};
    };
    // The frames of these bytes numbered within the seconds [from, to]: the
    // latest, or the earliest.
    auto frameOf = [&](std::int64_t digest, std::span<const std::uint8_t> bytes, std::int64_t from,
                       std::int64_t to, std::optional<std::int64_t>& earliest,
                       std::optional<std::int64_t>& latest) -> ArchiveResult {
        earliest.reset();
        latest.reset();
        findNear.bind(1, digest);
        findNear.bind(2, firstFrameNumber(from));
        findNear.bind(3, lastFrameNumber(to));
        int rc;
        while ((rc = findNear.step()) == SQLITE_ROW) {
            if (!sameBytes(findNear.blob(1), bytes)) continue;
            const std::int64_t number = findNear.int64(0);
            if (!earliest) earliest = number;
            latest = number;
        }
        findNear.reset();
        if (rc != SQLITE_DONE) return {db_.lastError()};
        return {};
    };
    // A frame begun at `second` takes the receptions of the next frame of
    // its bytes that fall within its five minutes; what that frame keeps
    // begins at its earliest reception, and takes from the frame after it in
    // turn. Says whether a frame was left with no reception, and removed.
    auto takeFromLater = [&](std::int64_t digest, std::span<const std::uint8_t> bytes,
                             std::int64_t frame, std::int64_t second,
                             bool& removed) -> ArchiveResult {
        removed = false;
        while (true) {
            std::optional<std::int64_t> later, unused;
            if (ArchiveResult found =
                    frameOf(digest, bytes, second + 1, second + kSameFrameSeconds, later, unused);
                !found || !later) {
                return found;
            }
            takeReceptions.bind(1, *later);
            takeReceptions.bind(2, frame);
            takeReceptions.bind(3, second + kSameFrameSeconds);
            if (ArchiveResult taken = stepped(takeReceptions); !taken) return taken;
            earliestReception.bind(1, *later);
            const int rc = earliestReception.step();
            if (rc == SQLITE_DONE) {
                earliestReception.reset();
                deleteFrame.bind(1, *later);
                removed = true;
                --framesDelta;
                countDay(frameTimeOf(*later), -1);
                return stepped(deleteFrame);
            }
            if (rc != SQLITE_ROW) return {db_.lastError()};
            const std::int64_t begins = earliestReception.int64(0);
            const std::optional<std::int64_t> itsStation = earliestReception.optionalInt64(1);
            earliestReception.reset();
            std::int64_t moved = 0;
            if (ArchiveResult numbered = newNumber(begins, moved); !numbered) return numbered;
            moveFrame.bind(1, *later);
            moveFrame.bind(2, moved);
            moveFrame.bind(3, itsStation);
            if (ArchiveResult done = stepped(moveFrame); !done) return done;
            countDay(frameTimeOf(*later), -1);
            countDay(begins, 1);
            moveReceptions.bind(1, *later);
            moveReceptions.bind(2, moved);
            if (ArchiveResult done = stepped(moveReceptions); !done) return done;
            frame = moved;
            second = begins;
        }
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
                // The frame whose five minutes hold this time, else the next
                // one that this reception comes before.
                std::optional<std::int64_t> unused;
                if (ArchiveResult found = frameOf(digest, bytes, *item.time - kSameFrameSeconds,
                                                  *item.time, unused, frameId);
                    !found) {
                    return found;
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
            ++counts.read;
            if (frameId && lastOldReception) {
                // The same content added before: this very reception may be kept.
                sameReception.bind(1, *frameId);
                sameReception.bind(2, *fileId);
                sameReception.bind(3, item.time);
                sameReception.bind(4, station);
                sameReception.bind(5, *lastOldReception);
                const int rc = sameReception.step();
                sameReception.reset();
                if (rc == SQLITE_ROW) {
                    ++counts.repeated;
                    continue;
                }
                if (rc != SQLITE_DONE) return {db_.lastError()};
            }
            if (frameId) {
                ++counts.known;
                if (item.time && !fileId) {
                    // Received live, the same frame at the same second by the
                    // same station from the same source is the same reception
                    // (a recording decoded again, a frame the receiver passed
                    // on twice): kept once. A file's copies stay its own
                    // receptions; the file as a whole is known by its content.
                    findReception.bind(1, *frameId);
                    findReception.bind(2, item.time);
                    findReception.bind(3, station);
                    findReception.bind(4, source);
                    findReception.bind(5, fileId);
                    const int rc = findReception.step();
                    findReception.reset();
                    if (rc == SQLITE_ROW) continue;
                    if (rc != SQLITE_DONE) return {db_.lastError()};
                }
            } else {
                std::int64_t number = 0;
                if (ArchiveResult numbered = newNumber(item.time, number); !numbered) {
                    return numbered;
                }
                insertFrame.bind(1, number);
                insertFrame.bind(2, digest);
                insertFrame.bind(3, item.time ? std::nullopt : fileId);
                insertFrame.bind(4, station);
                insertFrame.bindBlob(5, bytes);
                if (ArchiveResult inserted = stepped(insertFrame); !inserted) return inserted;
                frameId = number;
                ++framesDelta;
                if (item.time) countDay(*item.time, 1);
                bool removed = false;
                if (item.time) {
                    if (ArchiveResult taken =
                            takeFromLater(digest, bytes, number, *item.time, removed);
                        !taken) {
                        return taken;
                    }
                }
                // A frame that lost all its receptions to this one: the frames
                // of these bytes are as many as before.
                ++(removed ? counts.known : counts.added);
            }
            insertReception.bind(1, *frameId);
            insertReception.bind(2, item.time);
            insertReception.bind(3, station);
            insertReception.bind(4, source);
            insertReception.bind(5, fileId);
            if (ArchiveResult inserted = stepped(insertReception); !inserted) return inserted;
            ++counts.receptionsAdded;
            ++receptionsDelta;
        }
        if (dayDelta.size() >= kRememberedSeconds) {
            if (ArchiveResult written = writeDays(); !written) return written;
        }
    }
    if (!partError.empty()) return {partError};
    if (ArchiveResult written = writeDays(); !written) return written;
    for (const auto& [name, delta] :
         {std::pair{"frames", framesDelta}, std::pair{"receptions", receptionsDelta}}) {
        addTotal.bind(1, std::string_view(name));
        addTotal.bind(2, delta);
        if (ArchiveResult done = stepped(addTotal); !done) return done;
    }
    if (fileId && !lastOldReception) {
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

}  // namespace tarvik
