/*
 * Wraps the SQLite C API in two move-only owners: SqliteConnection holds one database handle and
 * SqliteStatement holds one compiled statement. Each releases its handle in its destructor, on
 * move-assignment, and before it reopens or re-prepares. A statement is prepared against a
 * connection's handle(), then bound, stepped while step() gives SQLITE_ROW, read by column, and
 * reset for the next use. Opening and preparing report failure as false or an SQLite result code,
 * with a message written into the caller's error string; binding returns nothing. Connections open
 * with extended result codes turned on.
 */
#include "sqlite_handle.h"

#include <sqlite3.h>

#include <utility>

namespace tarvik {

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// Taking the handle and leaving null behind means only one destructor finalizes it, and SQLite
// treats finalizing null as a no-op.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Self-move is skipped because finalizing first would destroy the very handle about to be
    // kept.
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

bool SqliteStatement::prepare(sqlite3* db, std::string_view sql, std::string& error) {
    // Re-preparing finalizes the old statement first; on failure the object is left empty, not
    // holding the old statement.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    // The byte length lets the view be unterminated. Only the first statement in sql is compiled,
    // because the tail pointer is dropped and any text after it is ignored.
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

void SqliteStatement::bind(int index, std::int64_t value) {
    // Parameter indexes start at 1, as SQLite counts them, and the bind's return code is
    // discarded.
    sqlite3_bind_int64(statement_, index, value);
}

void SqliteStatement::bind(int index, std::optional<std::int64_t> value) {
    if (value) {
        sqlite3_bind_int64(statement_, index, *value);
    } else {
        sqlite3_bind_null(statement_, index);
    }
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view may die right after it.
void SqliteStatement::bind(int index, std::string_view text) {
    // An empty view may point nowhere; it still binds the empty text, not NULL.
    sqlite3_bind_text(statement_, index, text.data() != nullptr ? text.data() : "",
                      static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    // An empty blob is still a blob, not NULL.
    static const std::uint8_t kNone = 0;
    // kNone only supplies a non-null address for the zero-length case; SQLITE_STATIC makes SQLite
    // keep the pointer, not a copy.
    sqlite3_bind_blob(statement_, index, bytes.empty() ? &kNone : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_STATIC);
}

void SqliteStatement::bindNull(int index) { sqlite3_bind_null(statement_, index); }

// With extended codes on, errors can come back as extended codes, not just the base ones.
int SqliteStatement::step() { return sqlite3_step(statement_); }

void SqliteStatement::reset() { sqlite3_reset(statement_); }

// Column reads are meaningful only while the last step() gave SQLITE_ROW; columns count from 0,
// unlike bind indexes.
bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// A NULL column reads as 0, which is why optionalInt64 checks the type first.
std::int64_t SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::optional<std::int64_t> SqliteStatement::optionalInt64(int column) const {
    if (isNull(column)) return std::nullopt;
    return int64(column);
}

// The text pointer is fetched before the byte count, so the size matches the converted text; a
// NULL column gives an empty string, which only isNull() tells apart from empty text.
std::string SqliteStatement::text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

// Unlike text(), this is a view into SQLite's row, valid only until the next step, reset or
// finalize; a NULL or empty blob gives an empty span.
std::span<const std::uint8_t> SqliteStatement::blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    if (bytes == nullptr) return {};
    return {bytes, static_cast<std::size_t>(size)};
}

SqliteConnection::~SqliteConnection() { close(); }

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

int SqliteConnection::open(const std::string& path, bool readOnly, bool create, std::string& error,
                           bool immutable) {
    close();
    // Immutable forces read-only and never adds CREATE. For example, readOnly=false, create=true,
    // immutable=false gives READWRITE|CREATE|NOMUTEX.
    int flags = readOnly || immutable ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly && !immutable) flags |= SQLITE_OPEN_CREATE;
    // With NOMUTEX the connection takes no locks of its own, so one thread at a time must use it.
    flags |= SQLITE_OPEN_NOMUTEX;
    std::string name = path;
    // Immutable needs URI syntax, and %, ? and # are percent-encoded so they stay part of the
    // path: a/b?c.db becomes file:a/b%3Fc.db?immutable=1.
    if (immutable) {
        flags |= SQLITE_OPEN_URI;
        name = "file:";
        for (const char c : path) {
            if (c == '%' || c == '?' || c == '#') {
                static constexpr char kHex[] = "0123456789ABCDEF";
                const auto b = static_cast<unsigned char>(c);
                name += {'%', kHex[b >> 4], kHex[b & 15]};
            } else {
                name += c;
            }
        }
        name += "?immutable=1";
    }
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails. Its message is read before
        // close() frees it, and the generic text for the code is used only when there is no
        // handle.
        error = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        close();
        return rc;
    }
    sqlite3_extended_result_codes(db_, 1);
    return rc;
}

void SqliteConnection::close() {
    // close_v2 defers the real close until every statement prepared on the handle is finalized.
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
}

int SqliteConnection::execute(std::string_view sql, std::string& error) {
    // The copy supplies the terminated string sqlite3_exec needs; it runs the statements in turn
    // and stops at the first failure.
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    // SQLite allocates the message, and it is freed on every path; freeing null does nothing.
    if (rc != SQLITE_OK) error = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return rc;
}

std::int64_t SqliteConnection::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

// Empty when no connection is open.
std::string SqliteConnection::lastError() const {
    return db_ != nullptr ? sqlite3_errmsg(db_) : std::string{};
}

}  // namespace tarvik
