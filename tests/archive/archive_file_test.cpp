// Files the archive must refuse, and leave exactly as they were; archives it
// may only read.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "frame_archive.h"
#include "temp_folder.h"

namespace tarvik {
namespace {

using testing::fileBytes;
using testing::TempFolder;
using testing::writeFile;

// Opens the file with SQLite directly, bypassing FrameArchive, and runs every semicolon-separated
// statement of sql in turn. sqlite3_open creates a missing file, which is how the
// "another_programs_database" case gets its file. A failed statement is reported with SQLite's
// message, and the connection is still closed.
void runSql(const std::filesystem::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Builds a real archive through FrameArchive, holding one reception of thirty bytes of value 1 at
// 10:15:00 from QS1GS. The cases below then damage it. The FrameArchive is destroyed on return,
// before any caller touches the file.
std::filesystem::path newArchive(const TempFolder& folder) {
    const auto path = folder / "archive.sqlite";
    FrameArchive archive;
    EXPECT_TRUE(archive.open(path, ArchiveAccess::ReadWrite));
    ReceptionBatch batch;
    batch.add(std::vector<std::uint8_t>(30, 1), 1'488'622'500, "QS1GS");
    AddCounts counts;
    EXPECT_TRUE(archive.add(batch, counts));
    return path;
}

// One way a file can be refused: the name suffix, the maker of the file and the text the open
// error must contain.
struct RefusedCase {
    const char* what;
    // Makes the file in the folder; returns its path.
    std::filesystem::path (*make)(const TempFolder&);
    const char* said;  // part of the error
};

class RefusedFileTest : public ::testing::TestWithParam<RefusedCase> {};

// Each refused file is tried for reading and for adding. Every try must fail, name the reason and
// the path, and leave the archive closed. Afterwards the bytes must match and no -wal file may
// exist, so even the read-write try wrote nothing.
TEST_P(RefusedFileTest, SaysWhyAndLeavesTheFileAlone) {
    TempFolder folder;
    const std::filesystem::path path = GetParam().make(folder);
    const std::vector<char> before = fileBytes(path);
    for (ArchiveAccess access : {ArchiveAccess::Read, ArchiveAccess::ReadWrite}) {
        // A fresh FrameArchive for each access, so the second try does not start from the state
        // the first one left.
        FrameArchive archive;
        const ArchiveResult opened = archive.open(path, access);
        EXPECT_FALSE(opened);
        EXPECT_NE(opened.error.find(GetParam().said), std::string::npos) << opened.error;
        EXPECT_NE(opened.error.find(path.string()), std::string::npos) << opened.error;
        EXPECT_FALSE(archive.isOpen());
    }
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFileTest,
    ::testing::Values(
        RefusedCase{"text",
                    [](const TempFolder& folder) {
                        const auto path = folder / "notes.txt";
                        writeFile(path,
                                  std::string("2017-03-04 10:15:00 a pass, and another line\n"));
                        return path;
                    },
                    "not a TARVIK-2 archive"},
        RefusedCase{"another_programs_database",
                    [](const TempFolder& folder) {
                        const auto path = folder / "other.sqlite";
                        // A valid SQLite file that has none of the archive's tables.
                        runSql(path, "CREATE TABLE t(x); INSERT INTO t VALUES (1)");
                        return path;
                    },
                    "not a TARVIK-2 archive"},
        RefusedCase{"newer_schema",
                    [](const TempFolder& folder) {
                        const auto path = newArchive(folder);
                        // Raises user_version to 99, and the error must quote that number back.
                        runSql(path, "PRAGMA user_version = 99");
                        return path;
                    },
                    "newer version of the program (archive version 99"},
        RefusedCase{"damaged_header",
                    [](const TempFolder& folder) {
                        const auto path = newArchive(folder);
                        std::vector<char> bytes = fileBytes(path);
                        // The first sixteen bytes of a SQLite file are its header string.
                        // Overwriting them makes the file unrecognisable as a database.
                        for (std::size_t i = 0; i < 16; ++i) bytes[i] = 'x';
                        writeFile(path, bytes);
                        return path;
                    },
                    "not a TARVIK-2 archive, or a damaged one"},
        RefusedCase{"tables_missing",
                    [](const TempFolder& folder) {
                        const auto path = newArchive(folder);
                        // The file stays a SQLite file with the archive's other tables, so it is
                        // called damaged rather than foreign.
                        runSql(path, "DROP TABLE files");
                        return path;
                    },
                    "damaged archive"},
        RefusedCase{"tables_missing_in_a_rollback_journal_archive",
                    [](const TempFolder& folder) {
                        const auto path = newArchive(folder);
                        // The journal mode is set to DELETE before the drop, so the same missing
                        // table is covered for a file in rollback-journal mode.
                        runSql(path, "PRAGMA journal_mode = DELETE; DROP TABLE files");
                        return path;
                    },
                    "damaged archive"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) {
        // The case's what field becomes the gtest name suffix, so it may hold only letters, digits
        // and underscores.
        return std::string(param.param.what);
    });

// newArchive left one frame, which the read-only open must report. The add must fail with its
// reason, and closing must leave the bytes as they were.
TEST(ArchiveAccessTest, AnArchiveOpenedForReadingReadsAndRefusesAdding) {
    TempFolder folder;
    const auto path = newArchive(folder);
    const std::vector<char> before = fileBytes(path);
    FrameArchive archive;
    ASSERT_TRUE(archive.open(path, ArchiveAccess::Read));
    ArchiveSummary summary;
    ASSERT_TRUE(archive.summary(summary));
    EXPECT_EQ(summary.frames, 1u);
    ReceptionBatch batch;
    batch.add(std::vector<std::uint8_t>(30, 2), 1'488'622'500, "QS1GS");
    AddCounts counts;
    const ArchiveResult added = archive.add(batch, counts);
    EXPECT_NE(added.error.find("cannot add to it: opened for reading only"), std::string::npos)
        << added.error;
    archive.close();
    EXPECT_EQ(fileBytes(path), before);
}

TEST(ArchiveAccessTest, AMissingArchiveIsMadeForAddingButNotForReading) {
    TempFolder folder;
    FrameArchive archive;
    // Opening a missing path for reading fails and must not create the file.
    EXPECT_FALSE(archive.open(folder / "none.sqlite", ArchiveAccess::Read));
    EXPECT_FALSE(std::filesystem::exists(folder / "none.sqlite"));
    // For adding, both missing parent folders and the file are made.
    ASSERT_TRUE(
        archive.open(folder / "new" / "folder" / "archive.sqlite", ArchiveAccess::ReadWrite));
    EXPECT_TRUE(archive.canAdd());
}

// A file the user may not write: as root every file is writable, so the
// opening runs in a child that gave root up.
class ReadOnlyFileTest : public ::testing::TestWithParam<mode_t> {};

TEST_P(ReadOnlyFileTest, OpensForReadingAndSaysWhyItCannotAdd) {
    TempFolder folder;
    const auto path = newArchive(folder);
    ::chmod(folder.path().c_str(), GetParam());
    ::chmod(path.c_str(), 0444);
    const std::vector<char> before = fileBytes(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setgid comes before setuid because once the user id has left root, changing the group is
        // no longer allowed. 65534 is used as an unprivileged id.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        FrameArchive archive;
        // Opening for adding must still succeed on a file that cannot be written. Reading works,
        // and canAdd gives the reason.
        if (const ArchiveResult opened = archive.open(path, ArchiveAccess::ReadWrite); !opened) {
            std::fprintf(stderr, "%s\n", opened.error.c_str());
            ::_exit(11);
        }
        ArchiveSummary summary;
        if (!archive.summary(summary) || summary.frames != 1) ::_exit(12);
        const ArchiveResult possible = archive.canAdd();
        if (possible.error.find("cannot write the file (Permission denied)") == std::string::npos) {
            ::_exit(13);
        }
        ReceptionBatch batch;
        batch.add(std::vector<std::uint8_t>(30, 2), 1'488'622'500, "QS1GS");
        AddCounts counts;
        // The child ends with _exit, so it runs no exit handlers and does not flush stdio buffers
        // copied from the parent. Each distinct code tells the parent which step failed.
        if (archive.add(batch, counts)) ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A signal or crash in the child fails here, before the exit code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot give root up; 11: not opened; 12: not read;"
                                         " 13: no reason; 14: added";
    EXPECT_EQ(fileBytes(path), before);
}

// In a folder the user may write (the lock index can be made there) and in
// one the user may not.
INSTANTIATE_TEST_SUITE_P(FolderModes, ReadOnlyFileTest, ::testing::Values(0777, 0755));

}  // namespace
}  // namespace tarvik
