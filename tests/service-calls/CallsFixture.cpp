/*
 * Prepares the state that the service calls share: a visitor known to the fake server, the same id
 * in SessionState, empty cursors and an empty receive queue.
 */
#include "CallsFixture.h"

#include "core/LoggedInState.h"
#include "core/SessionState.h"

namespace calls {

void CallsTest::SetUp() {
    CallsFixtureBase::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked before
    // the server is used.
    if (HasFatalFailure()) return;
    visitorId_ = Server().AddVisitor("10001");
    ASSERT_FALSE(visitorId_.empty()) << Server().LastError();
    SessionState& session = SessionState::GetInstance();
    session.SetVisitorId(visitorId_);
    session.SetYwzxMsgTime("");
    session.SetKhjlMsgTime("");
    // SessionState outlives a test, so messages left in its queue are popped here.
    while (session.PopRecvMessage()) {
    }
    SetHotlineStaffId("");
}

void CallsTest::Answer(const std::string& server, const std::string& route,
                       const std::string& method, const std::string& utf8Bytes) {
    ASSERT_NE(0, Server().AnswerNext(server, route, method, utf8Bytes)) << Server().LastError();
}

std::string WithoutCacheBuster(const std::string& query) {
    return testsupport::CutCacheBuster(query, "<no ram>");
}

}  // namespace calls
