// Thin owners of an SQLite connection and its prepared statements: handles
// are closed and finalized on every path, values are always bound, never
// spliced into SQL text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvik {

class SqliteStatement {
  public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Compiles `sql` for `db`; on failure returns false and `error` says why.
    bool prepare(sqlite3* db, std::string_view sql, std::string& error);

    void bind(int index, std::int64_t value);
    void bind(int index, std::optional<std::int64_t> value);  // nothing binds NULL
    void bind(int index, std::string_view text);
    // Bound where they lie, not copied: the bytes must stay until the
    // statement is reset or bound anew.
    void bindBlob(int index, std::span<const std::uint8_t> bytes);
    void bindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or the error code.
    int step();
    // Ready for the next bindings and steps; keeps them otherwise.
    void reset();

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    std::optional<std::int64_t> optionalInt64(int column) const;
    std::string text(int column) const;
    std::span<const std::uint8_t> blob(int column) const;

  private:
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteConnection {
  public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens (never creates unless `create`) the database at `path`; on failure
    // returns the SQLite result code and `error` says why. `immutable`: read
    // only, trusting that no one writes it meanwhile (no lock index needed).
    int open(const std::string& path, bool readOnly, bool create, std::string& error,
             bool immutable = false);
    void close();
    sqlite3* handle() const { return db_; }
    bool isOpen() const { return db_ != nullptr; }

    // Runs SQL without results (several statements allowed); the result code.
    int execute(std::string_view sql, std::string& error);
    // The row id the connection's last INSERT gave.
    std::int64_t lastInsertId() const;
    // The connection's last error message.
    std::string lastError() const;

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace tarvik
