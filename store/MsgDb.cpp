#include "core/MsgDb.h"

#include <sqlite3.h>

MsgDb::~MsgDb() {
    // Last owner gone: nobody can be inside a store call any more.
    if (db_) sqlite3_close(db_);
}

void MsgDb::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return;
    sqlite3_close(db_);
    db_ = nullptr;
}
