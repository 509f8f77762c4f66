#include "shell/SessionWorkers.h"

#include <boost/thread/thread.hpp>
#include <memory>
#include <string>

#include "core/AppContext.h"
#include "core/LoggedInState.h"
#include "core/SessionState.h"
#include "core/WindowMessages.h"
#include "service/ChatCalls.h"
#include "service/ContactCalls.h"
#include "service/VisitorCalls.h"
#include "shell/SessionTiming.h"

std::atomic<int> g_heartbeatFailures{0};

namespace {

void InterruptionPoint() { boost::this_thread::interruption_point(); }

// Every pause is followed by an interruption point: an interruption ends it
// at once, so that a quitting program need not wait for it.
void Pause(unsigned ms) { boost::this_thread::sleep_for(boost::chrono::milliseconds(ms)); }

template <typename T>
void PostRecord(HWND window, UINT message, T* record, WPARAM session = 0) {
    if (!PostMessageA(window, message, session, reinterpret_cast<LPARAM>(record))) delete record;
}

// Steps that may throw: anything but the interruption is swallowed.
template <typename Fn>
void Guarded(Fn&& steps) {
    try {
        steps();
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (...) {
    }
}

// The contact of the fresh presence list that stands for a listed one: same
// group and entry type, and the same id unless it is the hotline entry.
const Contact* FindFresh(const ContactList& fresh, const Contact& listed) {
    for (const Contact& f : fresh) {
        if (f.userCategory != listed.userCategory || f.entryType != listed.entryType) continue;
        if (listed.entryType == 1 || f.id == listed.id) return &f;
    }
    return nullptr;
}

void SendContact(HWND window, const Contact& contact, WPARAM session) {
    if (!IsWindow(window)) return;
    Contact* copy = new Contact(contact);
    SendMessageA(window, WM_CONTACT_CHANGED, session, reinterpret_cast<LPARAM>(copy));
}

// Walks the listed contacts against a fresh presence list; the walked list
// replaces the global one only when the walk completes.
void WalkContacts(HWND window, const ContactList& fresh, WPARAM session) {
    ContactList listed = GetContactList();
    ContactList walked;
    walked.reserve(listed.size());
    for (const Contact& contact : listed) {
        if (const Contact* f = FindFresh(fresh, contact)) {
            walked.push_back(*f);
            SendContact(window, *f, session);
            Pause(GetSessionTiming().contactPauseMs);
        } else if (contact.onlineStatus != 0) {
            Contact offline = contact;
            offline.onlineStatus = 0;
            walked.push_back(offline);
            SendContact(window, offline, session);
            Pause(GetSessionTiming().contactPauseMs);
        } else {
            walked.push_back(contact);
        }
        InterruptionPoint();
    }
    SetContactList(std::move(walked));
}

}  // namespace

void MessagePollThreadProc(HWND mainWindow) {
    // This session's display and database, even once a later session begins.
    const std::string display = GetUserProfile().display;
    const MsgDbHandle db = AppContext::GetInstance().GetMsgDb();
    Guarded([&] {
        // Stopped before it ever ran: the start command is the next session's.
        InterruptionPoint();
        // A start command that came before the login runs now, as signed on.
        std::string start = AppContext::GetInstance().TakeStartParam();
        if (!start.empty()) PostRecord(mainWindow, WM_START_PARAM, new std::string(start));
        Pause(GetSessionTiming().pollPauseMs);
        InterruptionPoint();
    });
    int cycle = 0;
    for (;;) {
        Guarded([&] {
            if (++cycle >= GetSessionTiming().keepAlivePolls) {
                cycle = 0;
                GetSession();
            }
            InterruptionPoint();
            RecvChatMessages(db, 1, display);
            InterruptionPoint();
            RecvChatMessages(db, 3, display);
            InterruptionPoint();
            Pause(GetSessionTiming().pollPauseMs);
            InterruptionPoint();
        });
    }
}

void PushMessageThreadProc(HWND mainWindow) {
    // Only this session's records; the main window checks the id it is posted with.
    SessionState& state = SessionState::GetInstance();
    const SessionState::SessionId session = state.CurrentSession();
    for (;;) {
        InterruptionPoint();
        Guarded([&] {
            // A push wakes the wait at once; the end of the session too.
            std::unique_ptr<ChatMessage> message =
                state.WaitRecvMessage(session, GetSessionTiming().dispatchIdleMs);
            if (message && message->msgType != "customservice_offline")
                PostRecord(mainWindow, WM_MESSAGE_RECEIVED, message.release(), session);
        });
    }
}

void ContactStatusThreadProc(HWND mainWindow) {
    UserProfile profile = GetUserProfile();
    // Sent with what this worker reports, so that a late report of an ended
    // session is not taken for the next one's.
    const WPARAM session = SessionState::GetInstance().CurrentSession();
    // Counted here, not in the shared count: a heartbeat of this session that
    // comes back after it ended must not count for the next one.
    int failures = 0;
    for (;;) {
        Guarded([&] {
            InterruptionPoint();
            Pause(GetSessionTiming().presencePauseMs);
            InterruptionPoint();
            bool ok = true;
            ContactList fresh =
                GetContactStatusList(profile.branchId, profile.khjlId, GetHotlineChatPeerId(), ok);
            if (ok) WalkContacts(mainWindow, fresh, session);
            InterruptionPoint();
        });
        Guarded([&] {
            failures = DetectVisitor(profile.id) ? 0 : failures + 1;
            if (SessionState::GetInstance().CurrentSession() == session)
                g_heartbeatFailures = failures;
            if (failures >= GetSessionTiming().heartbeatFailureLimit)
                PostMessageA(mainWindow, WM_SESSION_LOST, session, 0);
            InterruptionPoint();
        });
    }
}
