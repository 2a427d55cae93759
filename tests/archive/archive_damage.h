// Damage as a disk may leave it, made in an archive the tests wrote.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <utility>

namespace tarvik::testing {

// Swaps the first two cells of the frames table's root page: its row numbers
// are then out of order, as on a damaged disk page.
inline void damageFramesPage(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db,
                           "SELECT (SELECT rootpage FROM sqlite_schema WHERE name = 'frames'),"
                           " (SELECT page_size FROM pragma_page_size)",
                           -1, &read, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    const std::int64_t root = sqlite3_column_int64(read, 0);
    const std::int64_t pageSize = sqlite3_column_int64(read, 1);
    sqlite3_finalize(read);
    sqlite3_close(db);
    ASSERT_FALSE(std::filesystem::exists(path.string() + "-wal"));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::streamoff page = (root - 1) * pageSize;
    char header[12];
    file.seekg(page);
    file.read(header, sizeof header);
    ASSERT_EQ(header[0], 0x0D) << "the frames table is one leaf page";
    std::swap(header[8], header[10]);
    std::swap(header[9], header[11]);
    file.seekp(page);
    file.write(header, sizeof header);
}

}  // namespace tarvik::testing
