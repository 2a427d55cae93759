// An archive the first version of the program wrote is brought up to date
// when opened for writing: every frame, reception, station and file kept.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <tuple>

#include "archive_damage.h"
#include "file_adding.h"
#include "frame_archive.h"
#include "temp_folder.h"

namespace tarvik {
namespace {

using testing::damageFramesPage;
using testing::fileBytes;
using testing::TempFolder;

constexpr std::int64_t kT = 1'488'622'500;  // 2017-03-04 10:15:00 UTC

std::int64_t stored(std::uint64_t digest) { return static_cast<std::int64_t>(digest); }

// The first version's tables and marks, as it made them.
constexpr const char* kFirstSchema =
    "PRAGMA page_size = 16384;"
    "CREATE TABLE frames(id INTEGER PRIMARY KEY, bytes BLOB NOT NULL, digest INTEGER NOT NULL,"
    " first_time INTEGER, origin INTEGER);"
    "CREATE INDEX frames_by_digest ON frames(digest, first_time);"
    "CREATE INDEX frames_by_time ON frames(first_time);"
    "CREATE TABLE files(digest INTEGER PRIMARY KEY, frames INTEGER NOT NULL, name TEXT NOT NULL,"
    " added INTEGER NOT NULL);"
    "CREATE TABLE receptions(id INTEGER PRIMARY KEY, frame_id INTEGER NOT NULL REFERENCES "
    "frames(id), time INTEGER, station TEXT NOT NULL, source INTEGER NOT NULL, file_digest "
    "INTEGER, ordinal INTEGER, UNIQUE(file_digest, ordinal));"
    "CREATE INDEX receptions_by_frame ON receptions(frame_id);"
    "PRAGMA application_id = 1414679346; PRAGMA user_version = 1;";

std::vector<std::uint8_t> bytesOf(char name) {
    return std::vector<std::uint8_t>(40, static_cast<std::uint8_t>(name));
}

// A first-version archive: frame A heard live by QS2AA, then earlier by an
// unnamed station from a file; frame B without a time from that file.
void writeFirstVersionArchive(const std::filesystem::path& path, std::uint64_t fileDigest) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kFirstSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* frame = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO frames(id, bytes, digest, first_time, origin)"
                       " VALUES (?1, ?2, ?3, ?4, ?5)",
                       -1, &frame, nullptr);
    auto addFrame = [&](std::int64_t id, char name, std::optional<std::int64_t> time,
                        std::optional<std::uint64_t> origin) {
        const auto bytes = bytesOf(name);
        sqlite3_bind_int64(frame, 1, id);
        sqlite3_bind_blob(frame, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(frame, 3, stored(byteDigest(bytes)));
        time ? sqlite3_bind_int64(frame, 4, *time) : sqlite3_bind_null(frame, 4);
        origin ? sqlite3_bind_int64(frame, 5, stored(*origin)) : sqlite3_bind_null(frame, 5);
        EXPECT_EQ(sqlite3_step(frame), SQLITE_DONE);
        sqlite3_reset(frame);
    };
    addFrame(1, 'A', kT - 20, std::nullopt);
    addFrame(2, 'B', std::nullopt, fileDigest);
    sqlite3_finalize(frame);
    const std::string rest =
        "INSERT INTO receptions(frame_id, time, station, source, file_digest, ordinal) VALUES"
        " (1, " +
        std::to_string(kT) +
        ", 'QS2AA', 0, NULL, NULL),"
        " (1, " +
        std::to_string(kT - 20) + ", '', 1, " + std::to_string(stored(fileDigest)) +
        ", 0), (2, NULL, '', 1, " + std::to_string(stored(fileDigest)) +
        ", 1);"
        "INSERT INTO files(digest, frames, name, added) VALUES (" +
        std::to_string(stored(fileDigest)) + ", 2, '/tmp/pass.kss', " + std::to_string(kT) + ");";
    ASSERT_EQ(sqlite3_exec(db, rest.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(SchemaMigration, AFirstVersionArchiveKeepsEverythingAndGoesOnWorking) {
    TempFolder folder;
    const auto path = folder / "archive.sqlite";
    constexpr std::uint64_t kFile = 0xF00DFACE12345678ULL;
    writeFirstVersionArchive(path, kFile);

    // Read only, it cannot be brought up to date: said, and left alone.
    const std::vector<char> before = fileBytes(path);
    {
        FrameArchive reader;
        const ArchiveResult opened = reader.open(path, ArchiveAccess::Read);
        EXPECT_FALSE(opened);
        EXPECT_NE(opened.error.find("older version"), std::string::npos) << opened.error;
    }
    EXPECT_EQ(fileBytes(path), before);

    FrameArchive archive;
    ASSERT_TRUE(archive.open(path, ArchiveAccess::ReadWrite));
    ArchiveSummary summary;
    ASSERT_TRUE(archive.summary(summary));
    EXPECT_EQ(summary.frames, 2u);
    EXPECT_EQ(summary.receptions, 3u);
    EXPECT_EQ(summary.stations, 1u);
    EXPECT_EQ(summary.firstTime, kT - 20);

    std::vector<ArchivedFrame> frames;
    ASSERT_TRUE(archive.readFrames(0, kT * 2, "", frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, bytesOf('A'));
    EXPECT_EQ(frames[0].station, "");  // the earliest reception named none
    EXPECT_EQ(frames[0].receptions, 2u);
    ASSERT_TRUE(archive.readFrames(0, kT * 2, "QS2AA", frames));
    EXPECT_EQ(frames.size(), 1u);
    // The whole archive: the frame without a time first, then by time.
    std::vector<std::pair<char, std::optional<std::int64_t>>> order;
    ASSERT_TRUE(archive.forEachFrame({}, [&order](const ArchivedFrameView& frame) {
        order.emplace_back(static_cast<char>(frame.bytes[0]), frame.firstTime);
        return true;
    }));
    EXPECT_EQ(order, (std::vector<std::pair<char, std::optional<std::int64_t>>>{{'B', std::nullopt},
                                                                                {'A', kT - 20}}));

    // The kept digests still find their frames: a new reception of A joins
    // it, B from the same file content is known, and the file is known whole.
    ReceptionBatch live;
    live.source = ReceptionSource::Live;
    live.add(bytesOf('A'), kT + 30, "QS3CC");
    AddCounts counts;
    ASSERT_TRUE(archive.add(live, counts));
    EXPECT_EQ(counts.known, 1u);
    ReceptionBatch again;
    again.fileDigest = kFile;
    again.add(bytesOf('B'), std::nullopt, "");
    ASSERT_TRUE(archive.add(again, counts));
    EXPECT_TRUE(counts.fileKnown);
    EXPECT_EQ(archive.knownFileFrames(kFile), 2u);
    ASSERT_TRUE(archive.summary(summary));
    EXPECT_EQ(summary.frames, 2u);
    EXPECT_EQ(summary.receptions, 4u);
    EXPECT_EQ(summary.stations, 2u);

    // And it reads back as the version it now is.
    archive.close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
    ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(version, 0), kArchiveSchemaVersion);
    sqlite3_finalize(version);
    sqlite3_close(db);
}

// The third version's tables: a frame's number its second shifted left by 14
// bits plus its place, frames without a time numbered from -2^47 up.
constexpr const char* kThirdSchema =
    "PRAGMA page_size = 16384;"
    "CREATE TABLE stations(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE files(id INTEGER PRIMARY KEY, digest INTEGER NOT NULL UNIQUE,"
    " frames INTEGER NOT NULL, name TEXT NOT NULL, added INTEGER NOT NULL);"
    "CREATE TABLE frames(id INTEGER PRIMARY KEY, digest INTEGER NOT NULL, origin INTEGER,"
    " station INTEGER, bytes BLOB NOT NULL, first_time INTEGER GENERATED ALWAYS AS"
    " (CASE WHEN id >= -70368744177664 THEN id >> 14 END) VIRTUAL);"
    "CREATE TABLE receptions(id INTEGER PRIMARY KEY, frame_id INTEGER NOT NULL, time INTEGER,"
    " station INTEGER, source INTEGER NOT NULL, file INTEGER);"
    "CREATE INDEX frames_by_digest ON frames(digest);"
    "CREATE INDEX receptions_by_frame ON receptions(frame_id);"
    "PRAGMA application_id = 1414679346; PRAGMA user_version = 3;";

// A damaged archive of an older version is refused before it is brought up
// to date: not a byte of it changes.
TEST(SchemaMigration, ADamagedOlderArchiveIsRefusedUnchanged) {
    TempFolder dir;
    const std::filesystem::path path = dir.path() / "old.sqlite";
    writeFirstVersionArchive(path, 0x1234);
    damageFramesPage(path);
    const std::vector<char> damaged = fileBytes(path);
    FrameArchive archive;
    const ArchiveResult opened = archive.open(path, ArchiveAccess::ReadWrite);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.error.find("damaged"), std::string::npos) << opened.error;
    archive.close();
    EXPECT_EQ(fileBytes(path), damaged);
}

TEST(SchemaMigration, AThirdVersionArchiveTakesItsFramesToTheirSecondsAndKnowsItsFiles) {
    TempFolder folder;
    const auto path = folder / "archive.sqlite";
    constexpr std::uint64_t kFile = 0x0123456789ABCDEFULL;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, kThirdSchema, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* frame = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO frames(id, digest, origin, station, bytes)"
                           " VALUES (?1, ?2, ?3, 1, ?4)",
                           -1, &frame, nullptr);
        // A (two in one second, and one earlier) with times, B without one.
        const std::vector<std::tuple<std::int64_t, char, std::optional<std::int64_t>>> rows = {
            {-(std::int64_t{1} << 47), 'B', 1},
            {(kT - 100) * 16384, 'C', std::nullopt},
            {kT * 16384, 'A', std::nullopt},
            {kT * 16384 + 1, 'D', std::nullopt}};
        for (const auto& [id, name, origin] : rows) {
            const auto bytes = bytesOf(name);
            sqlite3_bind_int64(frame, 1, id);
            sqlite3_bind_int64(frame, 2, static_cast<std::int64_t>(byteDigest(bytes) >> 33));
            origin ? sqlite3_bind_int64(frame, 3, *origin) : sqlite3_bind_null(frame, 3);
            sqlite3_bind_blob(frame, 4, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(frame), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_reset(frame);
        }
        sqlite3_finalize(frame);
        const std::string rest =
            "INSERT INTO stations(id, name) VALUES (1, 'QS1GS');"
            "INSERT INTO files(id, digest, frames, name, added) VALUES (1, " +
            std::to_string(stored(kFile)) + ", 4, '/tmp/pass.kss', " + std::to_string(kT) +
            ");"
            "INSERT INTO receptions(frame_id, time, station, source, file) VALUES"
            " (-140737488355328, NULL, 1, 1, 1), (" +
            std::to_string((kT - 100) * 16384) + ", " + std::to_string(kT - 100) + ", 1, 1, 1), (" +
            std::to_string(kT * 16384) + ", " + std::to_string(kT) + ", 1, 1, 1), (" +
            std::to_string(kT * 16384 + 1) + ", " + std::to_string(kT) + ", 1, 1, 1);";
        ASSERT_EQ(sqlite3_exec(db, rest.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    FrameArchive archive;
    const ArchiveResult opened = archive.open(path, ArchiveAccess::ReadWrite);
    ASSERT_TRUE(opened) << opened.error;
    std::vector<std::pair<char, std::optional<std::int64_t>>> order;
    ASSERT_TRUE(archive.forEachFrame({}, [&order](const ArchivedFrameView& frame) {
        order.emplace_back(static_cast<char>(frame.bytes[0]), frame.firstTime);
        return true;
    }));
    EXPECT_EQ(order, (std::vector<std::pair<char, std::optional<std::int64_t>>>{
                         {'B', std::nullopt}, {'C', kT - 100}, {'A', kT}, {'D', kT}}));
    std::vector<ArchivedFrame> frames;
    ASSERT_TRUE(archive.readFrames(kT, kT + 1, "QS1GS", frames));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].receptions, 1u);

    // The file's content is known for the station it was added for (none given).
    EXPECT_EQ(archive.knownFileFrames(kFile, ""), std::nullopt);
    EXPECT_EQ(archive.knownFileFrames(kFile, "QS1GS"), 4u);
    // A new reception of A a minute later joins it; one of B from that file too.
    ReceptionBatch more;
    more.add(bytesOf('A'), kT + 60, "QS2AA");
    AddCounts counts;
    ASSERT_TRUE(archive.add(more, counts));
    EXPECT_EQ(counts.known, 1u);
    ArchiveSummary summary;
    ASSERT_TRUE(archive.summary(summary));
    EXPECT_EQ(summary.frames, 4u);
    EXPECT_EQ(summary.receptions, 5u);
    EXPECT_EQ(summary.firstTime, kT - 100);
    EXPECT_EQ(summary.lastTime, kT);
}

// The fourth version is the fifth without the summary's counters: made by
// taking them from a fifth-version archive. Opened for writing, the counters
// are made from its frames and receptions, and go on being kept.
TEST(SchemaMigration, AFourthVersionArchiveGetsTheSummarysCounters) {
    TempFolder folder;
    const auto path = folder / "archive.sqlite";
    {
        FrameArchive archive;
        ASSERT_TRUE(archive.open(path, ArchiveAccess::ReadWrite));
        ReceptionBatch batch;
        batch.add(bytesOf('A'), kT, "QS1GS");
        batch.add(bytesOf('A'), kT + 60, "QS2AA");
        batch.add(bytesOf('B'), kT + 86400, "QS1GS");
        batch.add(bytesOf('C'), std::nullopt, "QS1GS");
        AddCounts counts;
        ASSERT_TRUE(archive.add(batch, counts));
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, "DROP TABLE totals; DROP TABLE frame_days; PRAGMA user_version = 4",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    FrameArchive archive;
    const ArchiveResult opened = archive.open(path, ArchiveAccess::ReadWrite);
    ASSERT_TRUE(opened) << opened.error;
    ArchiveSummary summary;
    ASSERT_TRUE(archive.summary(summary));
    EXPECT_EQ(summary.frames, 3u);
    EXPECT_EQ(summary.receptions, 4u);
    EXPECT_EQ(summary.days, 2u);
    ReceptionBatch later;
    later.add(bytesOf('D'), kT + 2 * 86400, "QS1GS");
    AddCounts counts;
    ASSERT_TRUE(archive.add(later, counts));
    ASSERT_TRUE(archive.summary(summary));
    EXPECT_EQ(summary.frames, 4u);
    EXPECT_EQ(summary.receptions, 5u);
    EXPECT_EQ(summary.days, 3u);
}

}  // namespace
}  // namespace tarvik
