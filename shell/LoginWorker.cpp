#include "shell/LoginWorker.h"

#include <json/json.h>
#include <shellapi.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/AppContext.h"
#include "core/TextConv.h"
#include "core/WindowMessages.h"
#include "service/ContactCalls.h"
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"
#include "service/VisitorCalls.h"
#include "shell/SessionWorkers.h"

namespace {

std::atomic<int> g_loginWorkers{0};

const char kErrorTail[] = ":网络连接失败或服务器异常";

std::string ErrorText(const char* code) { return std::string("ERROR-") + code + kErrorTail; }

// Ends the pass with a text for the main window.
struct LoginFailure {
    std::string text;
    bool post = true;  // false: already reported
};

void Fail(const std::string& text) { throw LoginFailure{text, true}; }

// The pass's number goes with its failure: the main window drops one of a
// pass that a later login has replaced.
thread_local unsigned t_pass = 0;

void PostFailure(HWND mainWindow, const std::string& text) {
    std::string* copy = new std::string(text);
    if (!PostMessageA(mainWindow, WM_LOGIN_FAILED, t_pass, reinterpret_cast<LPARAM>(copy)))
        delete copy;
}

void InterruptionPoint() { boost::this_thread::interruption_point(); }

bool Cancelled() { return boost::this_thread::interruption_requested(); }

// The library's two known error texts get codes; any other is shown as written.
std::string SignOnErrorText(const std::string& err) {
    if (err == "发送登录申请失败") return ErrorText("059");
    if (err == "信息格式出错") return ErrorText("060");
    return err;
}

bool ParseJson(const std::string& text, Json::Value& root) {
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    return Json::parseFromStream(builder, in, &root, &errors);
}

// A member read as text: missing or null gives "", anything but a string
// is an unreadable answer.
std::string MemberText(const Json::Value& root, const char* name) {
    const Json::Value& v = root[name];
    if (v.isNull()) return "";
    if (!v.isString()) throw std::runtime_error("sign-on answer member is not a string");
    return v.asString();
}

void SignOn(LoginInfo& working) {
    std::string out, err;
    Json::Value answer;
    if (working.custId.empty()) {
        if (SsoCheckCache(err) == 0) Fail("");
        if (SsoMorvekLogin(out, err) != 0) Fail(SignOnErrorText(err));
        working.isSave = false;
        if (!ParseJson(out, answer)) Fail(ErrorText("052"));
    } else {
        if (SsoMorvekLoginQb(std::atoi(working.userType.c_str()), working.branchId, working.custId,
                             working.password, out, err) != 0)
            Fail(SignOnErrorText(err));
        if (!ParseJson(out, answer)) Fail(ErrorText("053"));
    }
    if (!answer.isObject() && !answer.isNull())
        throw std::runtime_error("sign-on answer is not an object");
    working.custId = MemberText(answer, "CustId");
    working.userType = MemberText(answer, "usertype");
}

// Returns the number of the check begun (0: none).
unsigned SetUpNoticeLibrary(HWND mainWindow, const LoginInfo& working, const UserProfile& profile) {
    AppContext& app = AppContext::GetInstance();
    NoticeSetServerUrl(app.ReadDomainIni("domain", "ANNOUNCEMENT_DOMAIN"));
    NoticeSetProxyServer(app.GetProxySettings());
    std::string level = SsoGetTradeLevel(working.custId, std::atoi(working.userType.c_str()));
    unsigned check = 0;
    NoticeBeginCheck(working.custId, NoticeLevelCodeFor(level), profile.branchId, mainWindow,
                     &check);
    NoticeSetPromptFlag(app.ReadDomainIni("notice", "isPrompt") == "true");
    NoticeSetPlaySoundFlag(app.ReadDomainIni("notice", "isPlaySound") == "true");
    return check;
}

void RememberAccount(const LoginInfo& request) {
    AppContext& app = AppContext::GetInstance();
    app.WriteUserIni("UserInfo", "isSave", request.isSave ? "1" : "0");
    app.WriteUserIni("UserInfo", "branchId", request.branchId);
    app.WriteUserIni("UserInfo", "branchName", request.branchName);
    app.WriteUserIni("UserInfo", "userType", request.userType);
    app.WriteUserIni("UserInfo", "custId", request.custId);
    app.WriteBranchIni("MY", "id0", request.branchId + "," + request.branchName);
}

// The pass; returns normally only on success.
void RunLogin(HWND mainWindow, const LoginInfo& request, LoginInfo& working) {
    AppContext& app = AppContext::GetInstance();
    if (!g_ssoAvailable) Fail(ErrorText("051"));
    InterruptionPoint();

    // Read now, so a server or proxy changed since start-up is used.
    SsoSetServerUrl("http://" + app.ReadDomainIni("sso", "server"));
    SsoSetProxyServer(app.GetProxySettings());
    InterruptionPoint();

    SignOn(working);
    InterruptionPoint();
    InterruptionPoint();

    if (!app.PrepareUserFolders(working.custId)) Fail(ErrorText("054"));
    if (!app.OpenUserMsgDb()) Fail(ErrorText("055"));

    UserProfile profile;
    bool loggedIn = LoginForAir(working.custId, working.password, working.userType, profile);
    if (loggedIn) profile.isInternalStaff = working.userType == "16";
    // The web login cannot be cut short: a pass cancelled during it keeps the
    // profile to itself, as a later login may have published its own.
    if (!Cancelled()) SetUserProfile(profile);
    if (!loggedIn) {
        if (profile.forceversion == "true") {
            PostFailure(mainWindow, "您的版本太低，请先更新后再登录!");
            // Only a web page: a value naming a file or program is not run.
            std::string url = app.ReadDomainIni("domain", "UPDATE_PACK_URL");
            if (IsWebAddress(url))
                ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            throw LoginFailure{"", false};
        }
        Fail(ErrorText("056"));
    }
    InterruptionPoint();

    app.ResetClock(!profile.khjlTime.empty() ? profile.khjlTime : profile.ywzxTime);
    InterruptionPoint();

    if (!InsertVisitor(profile.display)) Fail(ErrorText("057"));
    // Nor can the calls below: a pass cancelled during one stops before it
    // writes what a later login's session uses.
    InterruptionPoint();
    g_heartbeatFailures = 0;
    InterruptionPoint();

    unsigned check = SetUpNoticeLibrary(mainWindow, working, profile);
    try {
        InterruptionPoint();

        ContactList contacts = GetContactList(profile.branchId, profile.khjlId);
        InterruptionPoint();
        RefreshContactStatus(profile.branchId, profile.khjlId, contacts);
        InterruptionPoint();
        SetContactList(std::move(contacts));
        InterruptionPoint();
        InterruptionPoint();

        // Only a typed account is remembered; the password never is.
        if (!request.custId.empty()) RememberAccount(request);
        InterruptionPoint();
    } catch (const boost::thread_interrupted&) {
        // No session ends the check this pass began; a later login's stays.
        NoticeEndOwnCheck(check);
        throw;
    }

    SetLoginInfo(working);
    PostMessageA(mainWindow, WM_LOGIN_SUCCEEDED, 0, 0);
}

}  // namespace

void LoginThreadProc(HWND mainWindow, LoginInfo request, unsigned pass) {
    ++g_loginWorkers;
    t_pass = pass;
    struct Running {
        ~Running() { --g_loginWorkers; }
    } running;
    // The request as received is only for remembering the account; the
    // working copy takes the sign-on's account and type.
    LoginInfo received = request;
    LoginInfo working = std::move(request);
    try {
        RunLogin(mainWindow, received, working);
    } catch (const boost::thread_interrupted&) {
        // Cancelled: nothing is reported.
    } catch (const LoginFailure& failure) {
        if (failure.post) PostFailure(mainWindow, failure.text);
    } catch (...) {
        PostFailure(mainWindow, ErrorText("058"));
    }
}

int LoginWorkersRunning() { return g_loginWorkers; }

bool WaitForLoginWorkers(unsigned ms) {
    for (unsigned waited = 0; g_loginWorkers > 0; waited += 10) {
        if (waited >= ms) return false;
        ::Sleep(10);
    }
    return true;
}
