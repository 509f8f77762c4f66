#pragma once
// Thin owner of one prepared statement of the history database.
#include <functional>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class SQLiteStatement {
public:
    // Compiles the first statement of sql; throws std::runtime_error with the
    // engine's text, or "stmt_ is 0" when the text holds no statement.
    SQLiteStatement(const std::string& sql, sqlite3* db);
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    // index counts from 0; the whole value is bound, embedded NULs included.
    bool BindText(const std::string& value, int index);
    // Integer parameters, position counted from 1 as the engine counts.
    bool BindInt(int value, int position);
    bool Execute();
    bool NextRow();
    int ValueInt();
    std::string ValueString(int column);

    sqlite3_stmt* Handle() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

// Null when db is null or the text does not compile; nothing is shown.
std::unique_ptr<SQLiteStatement> PrepareStatement(sqlite3* db, const std::string& sql);
// Runs every statement of sql; true when all ran without error.
bool DirectStatement(sqlite3* db, const std::string& sql);

// A failed step is shown to the user; tests put their own reporter here.
// An empty function restores the message box. Returns the reporter replaced.
using StoreErrorReporter = std::function<void(const std::string&)>;
StoreErrorReporter SetStoreErrorReporter(StoreErrorReporter reporter);
