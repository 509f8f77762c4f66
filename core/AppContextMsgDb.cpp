// Kept apart from the rest of the context: opening a database needs the
// store's opener, registered by programs that link a store.
#include "core/AppContext.h"

bool AppContext::OpenUserMsgDb() {
    MsgDbOpener open = GetMsgDbOpener();
    if (!open) return false;
    MsgDbHandle handle;
    if (!open(handle, GetUserFolder() + "\\msg.db") || !handle) return false;
    SetMsgDb(std::move(handle));
    return true;
}

void AppContext::CloseUserMsgDb() {
    MsgDbHandle handle = GetMsgDb();
    SetMsgDb(nullptr);
    // Workers that still hold a copy find it closed and fail cleanly.
    if (handle) handle->Close();
}
