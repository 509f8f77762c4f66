/*
 * Gives the store tests raw reads of the database, a recorder for reported failures and a way to
 * lock the file from outside. The handle form of Query takes the store's lock and passes the raw
 * connection to the other form, which throws when the SQL does not compile. RecordingReporter and
 * ExclusiveLocker work by lifetime: the constructor puts the condition in place and the destructor
 * undoes it.
 */
#include "StoreTestSupport.h"

#include <stdexcept>

#include "core/TextConv.h"

namespace storetest {

Rows Query(sqlite3* db, const std::string& sql) {
    Rows rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error("test query: " + std::string(sqlite3_errmsg(db)));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

Rows Query(const MsgDbHandle& db, const std::string& sql) {
    auto lock = db->Lock();
    return Query(db->Raw(), sql);
}

bool NoStatementLeft(const MsgDbHandle& db) {
    auto lock = db->Lock();
    // A null second argument asks SQLite for the connection's first prepared statement, so null
    // back means none is open.
    return sqlite3_next_stmt(db->Raw(), nullptr) == nullptr;
}

RecordingReporter::RecordingReporter() {
    previous_ = SetStoreErrorReporter([this](const std::string& text) {
        std::lock_guard<std::mutex> lock(lock_);
        texts_.push_back(text);
    });
}

// The installed callback points at this object, so it is replaced here, before lock_ and texts_
// are destroyed.
RecordingReporter::~RecordingReporter() { SetStoreErrorReporter(std::move(previous_)); }

std::vector<std::string> RecordingReporter::Texts() {
    std::lock_guard<std::mutex> lock(lock_);
    return texts_;
}

ExclusiveLocker::ExclusiveLocker(const std::string& path) {
    if (sqlite3_open_v2(AnsiToUtf8(path).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot lock the database");
}

ExclusiveLocker::~ExclusiveLocker() { Release(); }

void ExclusiveLocker::Release() {
    // Makes a second call harmless: a test may release early and the destructor still runs.
    if (!db_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
}

}  // namespace storetest
