/*
 * Wraps prepared SQLite statements and routes step failures to the user. A failing step calls
 * ReportStepFailure, which queues the text on the thread's current StoreCall or, outside one,
 * shows it at once; the StoreCall destructor releases its locks before passing the queue on.
 * Prepare failures take another path: the constructor throws and PrepareStatement turns that into
 * null.
 */
#include "store/SQLiteStatement.h"

#include <sqlite3.h>
#include <windows.h>

#include <stdexcept>

#include "store/StoreCall.h"

namespace {

std::mutex g_reporterLock;
StoreErrorReporter g_reporter;

// The store operation running on this thread, if any. A plain pointer: thread
// locals with destructors are not safe with this toolchain's threads.
thread_local StoreCall* t_currentCall = nullptr;

void ShowNow(const std::string& text) {
    StoreErrorReporter reporter;
    {
        std::lock_guard<std::mutex> lock(g_reporterLock);
        // Copied so that the reporter runs without the lock; it may then block or set another
        // reporter itself.
        reporter = g_reporter;
    }
    if (reporter)
        reporter(text);
    else
        MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK);
}

}  // namespace

StoreErrorReporter SetStoreErrorReporter(StoreErrorReporter reporter) {
    std::lock_guard<std::mutex> lock(g_reporterLock);
    std::swap(g_reporter, reporter);
    return reporter;
}

void ReportStepFailure(const char* text) {
    if (t_currentCall)
        t_currentCall->pending_.emplace_back(text);
    else
        ShowNow(text);
}

// Becomes the current call before waiting for any lock; outer_ keeps the enclosing call so that
// nesting can be undone.
StoreCall::StoreCall(const MsgDbHandle& handle, std::mutex* extraLock) : outer_(t_currentCall) {
    t_currentCall = this;
    if (extraLock) extra_ = std::unique_lock<std::mutex>(*extraLock);
    if (handle) {
        lock_ = handle->Lock();
        db_ = handle->Raw();
    }
}

StoreCall::~StoreCall() {
    if (lock_.owns_lock()) lock_.unlock();
    if (extra_.owns_lock()) extra_.unlock();
    // With the enclosing call current again, a nested call's texts join that call's queue and wait
    // for its locks too; the outermost call shows them.
    t_currentCall = outer_;
    for (const std::string& text : pending_) ReportStepFailure(text.c_str());
}

SQLiteStatement::SQLiteStatement(const std::string& sql, sqlite3* db) : stmt_(nullptr) {
    if (!db) throw std::runtime_error("no database");
    // This older prepare makes a step return plain SQLITE_ERROR for failures such as a broken
    // constraint, and the switches below rely on that to report them.
    if (sqlite3_prepare(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
        // A failed prepare leaves no statement behind, but be certain.
        sqlite3_finalize(stmt_);
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    if (!stmt_) throw std::runtime_error("stmt_ is 0");
}

SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(stmt_); }

bool SQLiteStatement::BindText(const std::string& value, int index) {
    // The engine takes its own copy, so value may die before the step. An empty string is bound as
    // '' and not as NULL.
    return sqlite3_bind_text(stmt_, index + 1, value.data(), static_cast<int>(value.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SQLiteStatement::BindInt(int value, int position) {
    return sqlite3_bind_int(stmt_, position, value) == SQLITE_OK;
}

bool SQLiteStatement::Execute() {
    switch (sqlite3_step(stmt_)) {
        case SQLITE_DONE:
            sqlite3_reset(stmt_);
            return true;
        case SQLITE_BUSY:
            ReportStepFailure("SQLITE_BUSY");
            return false;
        case SQLITE_ERROR:
        case SQLITE_MISUSE:
            ReportStepFailure("SQLITE_ERROR");
            return false;
        // A returned row also ends here, so Execute suits only statements that yield none.
        default:
            return false;
    }
}

// False means either no more rows or a failed step; the result alone does not tell them apart.
bool SQLiteStatement::NextRow() {
    switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW:
            return true;
        case SQLITE_DONE:
            sqlite3_reset(stmt_);
            return false;
        case SQLITE_MISUSE:
            ReportStepFailure("SQLiteStatement::NextRow SQLITE_MISUSE");
            return false;
        case SQLITE_BUSY:
            ReportStepFailure("SQLiteStatement::NextRow SQLITE_BUSY");
            return false;
        case SQLITE_ERROR:
            ReportStepFailure("SQLiteStatement::NextRow SQLITE_ERROR");
            return false;
        default:
            return false;
    }
}

int SQLiteStatement::ValueInt() { return sqlite3_column_int(stmt_, 0); }

std::string SQLiteStatement::ValueString(int column) {
    // A NULL column reads as an empty string.
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::unique_ptr<SQLiteStatement> PrepareStatement(sqlite3* db, const std::string& sql) {
    try {
        return std::make_unique<SQLiteStatement>(sql, db);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

bool DirectStatement(sqlite3* db, const std::string& sql) {
    if (!db) return false;
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}
