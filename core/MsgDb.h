#pragma once
// The signed-on user's history database. Shared between the GUI thread and the
// workers of one session; closing it under its own lock means a worker still
// inside a store call never touches a freed connection.
#include <memory>
#include <mutex>

struct sqlite3;

class MsgDb {
public:
    // The opener hands in the engine's close call with the connection, so the
    // core closes it without database code of its own.
    using Closer = int (*)(sqlite3*);
    explicit MsgDb(sqlite3* db, Closer close = nullptr) : db_(db), close_(close) {}
    ~MsgDb();
    MsgDb(const MsgDb&) = delete;
    MsgDb& operator=(const MsgDb&) = delete;

    // Closes the connection; later store calls on this object fail cleanly.
    void Close();

    // Held for the duration of one store operation.
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
    // Valid only while Lock() is held; null once closed.
    sqlite3* Raw() const { return db_; }

private:
    std::mutex mutex_;
    sqlite3* db_;
    Closer close_;
};

using MsgDbHandle = std::shared_ptr<MsgDb>;

#include <string>

// The store's opener (OpenMsgDb: opens or creates the database at an ANSI path
// with its schema into the slot, leaving it null on failure). The store sits
// above the core, so the program registers it at start-up with SetMsgDbOpener;
// AppContext::OpenUserMsgDb fails while none is registered.
using MsgDbOpener = bool (*)(MsgDbHandle& slot, const std::string& path);
void SetMsgDbOpener(MsgDbOpener opener);
MsgDbOpener GetMsgDbOpener();
