#include "core/MsgDb.h"

MsgDb::~MsgDb() {
    // Last owner gone: nobody can be inside a store call any more.
    if (db_ && close_) close_(db_);
}

void MsgDb::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return;
    if (close_) close_(db_);
    db_ = nullptr;
}
