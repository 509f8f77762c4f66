#pragma once
// One store operation: holds the database's lock for its whole length and
// shows the step failures it met only after the lock is released, so that a
// message box never keeps other threads (or a query run from the box's own
// message loop) waiting on the database.
#include <mutex>
#include <string>
#include <vector>

#include "core/MsgDb.h"

struct sqlite3;

class StoreCall {
public:
    // extraLock, when given, is taken before the database's lock.
    explicit StoreCall(const MsgDbHandle& handle, std::mutex* extraLock = nullptr);
    ~StoreCall();
    StoreCall(const StoreCall&) = delete;
    StoreCall& operator=(const StoreCall&) = delete;

    // Null when there is no database or it was closed.
    sqlite3* Db() const { return db_; }

private:
    friend void ReportStepFailure(const char* text);

    StoreCall* outer_;
    std::vector<std::string> pending_;
    std::unique_lock<std::mutex> extra_;
    std::unique_lock<std::mutex> lock_;
    sqlite3* db_ = nullptr;
};

// Shows text now, or at the end of the thread's current StoreCall.
void ReportStepFailure(const char* text);
