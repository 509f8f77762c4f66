#pragma once
// Small helpers for the store's tests: a throw-away msg.db, raw reads of what
// is on disk, and a reporter that records instead of showing a box.
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/MsgDb.h"
#include "store/SQLiteStatement.h"
#include "tests/support/TestSupport.h"

namespace storetest {

using Rows = std::vector<std::vector<std::string>>;

// Every row of sql on a raw connection, NULL read as "<null>".
Rows Query(sqlite3* db, const std::string& sql);
// The same on a store handle, under its lock.
Rows Query(const MsgDbHandle& db, const std::string& sql);
// True when the connection has no prepared statement left.
bool NoStatementLeft(const MsgDbHandle& db);

// Records every failure the store would show; puts the previous reporter
// back when destroyed.
class RecordingReporter {
public:
    RecordingReporter();
    ~RecordingReporter();
    std::vector<std::string> Texts();

private:
    StoreErrorReporter previous_;
    std::mutex lock_;
    std::vector<std::string> texts_;
};

// A second connection to the same file holding an exclusive lock on it, as
// another process would.
class ExclusiveLocker {
public:
    explicit ExclusiveLocker(const std::string& path);
    ~ExclusiveLocker();
    void Release();

private:
    sqlite3* db_ = nullptr;
};

}  // namespace storetest
