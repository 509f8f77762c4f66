#include "service/ProcessExit.h"

#include "core/SessionState.h"
#include "service/HttpTransport.h"
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"

namespace {
// Transfers abort at their next progress call, about once a second.
const unsigned kTransferDrainMs = 5000;
}  // namespace

bool ReleaseProcessLibraries() {
    FreeNoticeLibrary();
    // Workers of the last session may still hold the object, so it stays; its
    // records go, and nothing that comes late is queued.
    SessionState::GetInstance().EndSession();
    bool cleaned = StopTransfersAndCleanupCurl(kTransferDrainMs);
    FreeSsoLibrary();
    return cleaned;
}
