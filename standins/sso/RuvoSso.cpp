// Our stand-in for the firm's sign-on library. It checks accounts at the
// sign-on server and keeps the signed-on session for the current Windows
// user in a file protected with DPAPI, from which the "current user" calls
// answer.
// clang-format off
#include <windows.h>
#include <shlobj.h>
#include <wincrypt.h>
// clang-format on

#include <json/json.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "StandinCommon.h"

using standin::Arg;
using standin::LogCall;
using standin::Masked;

namespace {

// Signs accounts on and off over HTTP and lets the exported calls answer from a session kept on
// disk. MorvekLoginQb makes a session from an account and password, MorvekLogin has the server
// confirm the stored one, and both save it with WriteCache. The query calls read it afresh through
// ReadCache, so no session stays in memory between calls. Exchange copies the shared server
// address and proxy for each request, so SetServerUrl must come before a sign-on. Results and
// error texts go into buffers the host owns.
const char kLib[] = "sso";
const char kSendFailed[] = "发送登录申请失败";
const char kBadFormat[] = "信息格式出错";
const char kNoSession[] = "没有已登录的用户";

// Sizes of the buffers the host program hands in.
const size_t kLoginBuf = 2048;
// CopyOut gets only a pointer and one of these numbers, so the number has to match what the host
// allocates for that argument. Error buffers differ by call: 2048 for CheckCache and the sign-ons,
// 256 for GetTradeLevel, 512 for the current-user calls and GetTradeId.
const size_t kSmallBuf = 256;
const size_t kErrBuf = 512;

// A stored session needs token and custId; ReadCache drops one that lacks either. userType is a
// number kept as text and turned back with atoi where a call returns or compares an int.
struct Session {
    std::string server;
    std::string token;
    std::string custId;
    std::string userType;
    std::string branchId;
    std::string tradeLevel;
    std::string user;  // the library's name of the signed-on user
};

// Guards serverUrl and proxy. Exchange and CurrentServer lock it themselves and it is not
// recursive, so do not call them while holding it.
std::mutex stateLock;
std::string serverUrl;
standin::Proxy proxy;

std::string ToText(int n) { return std::to_string(n); }

std::wstring CacheFolder() {
    std::string over = standin::GetEnv("VARA_STANDIN_SSO_DIR");
    if (!over.empty()) {
        // With -1 as the source length the count includes the terminator: a folder of 6 characters
        // gives 7, and the resize below cuts the string back to 6. This folder is used as it
        // stands and is not created here.
        int len = MultiByteToWideChar(CP_ACP, 0, over.c_str(), -1, nullptr, 0);
        std::wstring w(static_cast<size_t>(len), L'\0');
        MultiByteToWideChar(CP_ACP, 0, over.c_str(), -1, &w[0], len);
        w.resize(static_cast<size_t>(len) - 1);
        return w;
    }
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData)))
        return std::wstring();
    std::wstring folder = std::wstring(appData) + L"\\RuvoSso";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Empty when no folder was found. Without that test the name would become \session.dat, at the
// root of the current drive.
std::wstring CachePath() {
    std::wstring folder = CacheFolder();
    return folder.empty() ? folder : folder + L"\\session.dat";
}

// UTF-8 inside the cache; the session token is a secret, so the whole file
// is protected for the current user.
bool WriteCache(const Session& s) {
    Json::Value v;
    v["server"] = s.server;
    v["token"] = s.token;
    v["custId"] = s.custId;
    v["userType"] = s.userType;
    v["branchId"] = s.branchId;
    v["tradeLevel"] = s.tradeLevel;
    v["user"] = s.user;
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    std::string plain = Json::writeString(w, v);
    DATA_BLOB in{static_cast<DWORD>(plain.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    // UI_FORBIDDEN makes the call fail instead of prompting. On success out.pbData must go back
    // through LocalFree, which is why the file steps below set ok and do not return early.
    if (!CryptProtectData(&in, L"session", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        return false;
    std::wstring path = CachePath();
    bool ok = false;
    if (!path.empty()) {
        // The session is written beside the real file and then moved over it, so a full disk or a
        // short write leaves the former session in place and only the .new file is deleted.
        std::wstring temp = path + L".new";
        HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ok = WriteFile(f, out.pbData, out.cbData, &written, nullptr) && written == out.cbData;
            CloseHandle(f);
            ok = ok && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
            if (!ok) DeleteFileW(temp.c_str());
        }
    }
    LocalFree(out.pbData);
    return ok;
}

// Different failures give the same null: no file, an empty one, data protected for another user,
// text that is not a JSON object, or a missing token or custId. Callers treat them alike, as
// nobody signed on.
std::unique_ptr<Session> ReadCache() {
    std::wstring path = CachePath();
    if (path.empty()) return nullptr;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(f);
    if (bytes.empty()) return nullptr;
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(&bytes[0])};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return nullptr;
    std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    Json::Value v;
    Json::CharReaderBuilder rb;
    std::string errs;
    std::istringstream is(plain);
    if (!Json::parseFromStream(rb, is, &v, &errs) || !v.isObject()) return nullptr;
    auto s = std::make_unique<Session>();
    s->server = v.get("server", "").asString();
    s->token = v.get("token", "").asString();
    s->custId = v.get("custId", "").asString();
    s->userType = v.get("userType", "").asString();
    s->branchId = v.get("branchId", "").asString();
    s->tradeLevel = v.get("tradeLevel", "").asString();
    s->user = v.get("user", "").asString();
    if (s->token.empty() || s->custId.empty()) return nullptr;
    return s;
}

void RemoveCache() {
    std::wstring path = CachePath();
    if (!path.empty()) DeleteFileW(path.c_str());
}

// Reads a member that the server may send as text or as a number: "3" and 3 both give "3". A
// missing member, a null, a fraction or a nested value gives an empty string, which the callers
// take as not sent.
std::string MemberText(const Json::Value& v, const char* name) {
    if (!v.isObject() || !v.isMember(name)) return std::string();
    const Json::Value& m = v[name];
    if (m.isString()) return m.asString();
    if (m.isIntegral()) return std::to_string(m.asLargestInt());
    return std::string();
}

enum class Outcome { Ok, Refused, Unreachable, BadAnswer };

// One exchange with the sign-on server. On a refusal `error` holds the
// server's text (ANSI).
Outcome Exchange(const std::string& path, const Json::Value& request, Json::Value& answer,
                 std::string& error) {
    std::string url;
    standin::Proxy via;
    {
        // Both are copied under the lock and the request runs without it, so a slow server does
        // not block SetServerUrl or SetProxyServer. A change made meanwhile applies to the next
        // request.
        std::lock_guard<std::mutex> hold(stateLock);
        url = serverUrl;
        via = proxy;
    }
    while (!url.empty() && url.back() == '/') url.pop_back();
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    standin::HttpResult r = standin::HttpPostJson(url + path, Json::writeString(w, request), via);
    if (!r.reached) return Outcome::Unreachable;
    Json::CharReaderBuilder rb;
    std::string errs;
    std::istringstream is(r.body);
    // The status matters only when the body is not a JSON object: an HTML page with 502 counts as
    // Unreachable, the same page with 404 as BadAnswer. A JSON object is judged by its result
    // member, even with status 500.
    if (!Json::parseFromStream(rb, is, &answer, &errs) || !answer.isObject())
        return r.status >= 500 ? Outcome::Unreachable : Outcome::BadAnswer;
    if (MemberText(answer, "result") == "ok") return Outcome::Ok;
    error = standin::Utf8ToAnsi(MemberText(answer, "error"));
    if (error.empty()) error = kBadFormat;
    return Outcome::Refused;
}

// What the host program reads after a sign-on: CustId and usertype.
std::string LoginAnswer(const Session& s) {
    Json::Value v;
    v["CustId"] = s.custId;
    v["usertype"] = s.userType;
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return Json::writeString(w, v);
}

int Fail(char* err, size_t size, const char* text) {
    standin::CopyOut(err, size, text);
    return -1;
}

std::string CurrentServer() {
    std::lock_guard<std::mutex> hold(stateLock);
    return serverUrl;
}

}  // namespace

extern "C" {

int __stdcall Init() {
    return standin::Guarded([&] {
        LogCall(kLib, "Init", {});
        standin::HttpGlobalInit();
        return 0;
    });
}

int __stdcall Exit() {
    return standin::Guarded([&] {
        LogCall(kLib, "Exit", {});
        standin::HttpGlobalCleanup();
        return 0;
    });
}

int __stdcall SetServerUrl(const char* url) {
    return standin::Guarded([&] {
        LogCall(kLib, "SetServerUrl", {Arg(url)});
        std::lock_guard<std::mutex> hold(stateLock);
        serverUrl = Arg(url);
        return 0;
    });
}

int __stdcall SetProxyServer(int type, const char* address, const char* port, const char* acount,
                             const char* pwd) {
    return standin::Guarded([&] {
        LogCall(kLib, "SetProxyServer",
                {ToText(type), Arg(address), Arg(port), Arg(acount), Masked(pwd)});
        // The members change under one lock, so Exchange cannot copy a new address with an old
        // port.
        std::lock_guard<std::mutex> hold(stateLock);
        proxy.type = type;
        proxy.address = Arg(address);
        proxy.port = Arg(port);
        proxy.acount = Arg(acount);
        proxy.pwd = Arg(pwd);
        return 0;
    });
}

int __stdcall CheckCache(char* err) {
    return standin::Guarded([&] {
        LogCall(kLib, "CheckCache", {});
        // Here 1 means found and 0 not found, while the sign-on calls return 0 for success. The
        // server is not asked, so a session it has ended still counts until MorvekLogin is
        // refused.
        if (ReadCache()) return 1;
        standin::CopyOut(err, kLoginBuf, kNoSession);
        return 0;
    });
}

// Signs on with the cached session, after the server confirmed it.
int __stdcall MorvekLogin(int flag, const char* branchId, const char* custId, const char* password,
                          const char* clientType, char* out, char* err) {
    return standin::Guarded([&] {
        LogCall(kLib, "MorvekLogin",
                {ToText(flag), Arg(branchId), Arg(custId), Masked(password), Arg(clientType)});
        // The identity comes from the stored token. Of the arguments only clientType is sent; the
        // other inputs just go to the log.
        std::unique_ptr<Session> s = ReadCache();
        if (!s) return Fail(err, kLoginBuf, kNoSession);
        Json::Value request, answer;
        request["token"] = s->token;
        request["clientType"] = standin::AnsiToUtf8(Arg(clientType));
        std::string error;
        switch (Exchange("/sso/session", request, answer, error)) {
            case Outcome::Unreachable:
                return Fail(err, kLoginBuf, kSendFailed);
            case Outcome::BadAnswer:
                return Fail(err, kLoginBuf, kBadFormat);
            case Outcome::Refused:
                // The server turned the token down, so keeping it would only bring the same
                // refusal. Unreachable and BadAnswer leave the file, so a network failure does not
                // cost the user the session.
                RemoveCache();
                return Fail(err, kLoginBuf, error.c_str());
            case Outcome::Ok:
                break;
        }
        // The server's view of the session wins over what was cached.
        std::string text = standin::Utf8ToAnsi(MemberText(answer, "custId"));
        if (!text.empty()) s->custId = text;
        text = MemberText(answer, "usertype");
        if (!text.empty()) s->userType = text;
        text = standin::Utf8ToAnsi(MemberText(answer, "user"));
        if (!text.empty()) s->user = text;
        // Tested by presence, not by content: an empty tradeLevel in the answer clears the stored
        // one, while an empty custId, usertype or user above leaves the old value.
        if (answer.isMember("tradeLevel")) s->tradeLevel = MemberText(answer, "tradeLevel");
        s->server = CurrentServer();
        WriteCache(*s);
        standin::CopyOut(out, kLoginBuf, LoginAnswer(*s));
        return 0;
    });
}

int __stdcall MorvekLoginQb(int flag, int userType, const char* branchId, const char* custId,
                            const char* password, const char* clientType, char* out, char* err) {
    return standin::Guarded([&] {
        LogCall(kLib, "MorvekLoginQb",
                {ToText(flag), ToText(userType), Arg(branchId), Arg(custId), Masked(password),
                 Arg(clientType)});
        Json::Value request, answer;
        request["branchId"] = standin::AnsiToUtf8(Arg(branchId));
        request["userType"] = ToText(userType);
        request["custId"] = standin::AnsiToUtf8(Arg(custId));
        request["password"] = standin::AnsiToUtf8(Arg(password));
        request["clientType"] = standin::AnsiToUtf8(Arg(clientType));
        std::string error;
        switch (Exchange("/sso/login", request, answer, error)) {
            case Outcome::Unreachable:
                return Fail(err, kLoginBuf, kSendFailed);
            case Outcome::BadAnswer:
                return Fail(err, kLoginBuf, kBadFormat);
            case Outcome::Refused:
                // A refused account says nothing about a session stored earlier, so the file
                // stays, unlike in MorvekLogin.
                return Fail(err, kLoginBuf, error.c_str());
            case Outcome::Ok:
                break;
        }
        Session s;
        s.server = CurrentServer();
        s.token = MemberText(answer, "token");
        s.custId = standin::Utf8ToAnsi(MemberText(answer, "custId"));
        s.userType = MemberText(answer, "usertype");
        s.branchId = Arg(branchId);
        s.tradeLevel = MemberText(answer, "tradeLevel");
        s.user = standin::Utf8ToAnsi(MemberText(answer, "user"));
        // The order matters: user falls back to custId, so custId needs its own fallback first. If
        // the answer holds only result and token, a sign-on with account 1001 and type 2 gives
        // custId 1001, userType 2 and user 1001.
        if (s.custId.empty()) s.custId = Arg(custId);
        if (s.userType.empty()) s.userType = ToText(userType);
        if (s.user.empty()) s.user = s.custId;
        // Without a token there is nothing to confirm or sign off later, and ReadCache would
        // reject the file. Failing before WriteCache keeps the earlier session.
        if (s.token.empty()) return Fail(err, kLoginBuf, kBadFormat);
        WriteCache(s);
        standin::CopyOut(out, kLoginBuf, LoginAnswer(s));
        return 0;
    });
}

int __stdcall MorvekLogout(int userType, const char* custId, char* buf1, char* buf2) {
    return standin::Guarded([&] {
        LogCall(kLib, "MorvekLogout", {ToText(userType), Arg(custId)});
        // Emptied before the first return, so the host finds empty strings on the failure path
        // too.
        standin::CopyOut(buf1, kSmallBuf, "");
        standin::CopyOut(buf2, kSmallBuf, "");
        std::unique_ptr<Session> s = ReadCache();
        if (!s || s->custId != Arg(custId)) return -1;
        Json::Value request, answer;
        request["token"] = s->token;
        std::string error;
        // The outcome is not used: the stored session is dropped and 0 returned even when the
        // server cannot be reached.
        Exchange("/sso/logout", request, answer, error);
        RemoveCache();
        return 0;
    });
}

// Bound by the host program, never called by it.
int __stdcall MorvekTest() {
    return standin::Guarded([&] {
        LogCall(kLib, "MorvekTest", {});
        return -1;
    });
}

int __stdcall MorvekPoolInfo() {
    return standin::Guarded([&] {
        LogCall(kLib, "MorvekPoolInfo", {});
        return -1;
    });
}

int __stdcall MorvekToPool() {
    return standin::Guarded([&] {
        LogCall(kLib, "MorvekToPool", {});
        return -1;
    });
}

int __stdcall GetTradeLevel(const char* custId, int userType, char* buf, char* level, char* err) {
    return standin::Guarded([&] {
        LogCall(kLib, "GetTradeLevel", {Arg(custId), ToText(userType)});
        std::unique_ptr<Session> s = ReadCache();
        // Only the account of the stored session can be asked about. The level is the one saved at
        // the last sign-on, with no request to the server.
        if (!s || s->custId != Arg(custId)) return Fail(err, kSmallBuf, kNoSession);
        standin::CopyOut(buf, kSmallBuf, s->custId);
        standin::CopyOut(level, kSmallBuf, s->tradeLevel);
        return 0;
    });
}

int __stdcall GetCurrentUser(char* user, char* err) {
    return standin::Guarded([&] {
        LogCall(kLib, "GetCurrentUser", {});
        std::unique_ptr<Session> s = ReadCache();
        if (!s) return Fail(err, kErrBuf, kNoSession);
        // This name and the code from GetCurrentUserCD are the pair that GetTradeId checks before
        // it gives out the custId.
        standin::CopyOut(user, kSmallBuf, s->user);
        return 0;
    });
}

// The account type code of the current user, or -1.
int __stdcall GetCurrentUserCD(char* err) {
    return standin::Guarded([&] {
        LogCall(kLib, "GetCurrentUserCD", {});
        std::unique_ptr<Session> s = ReadCache();
        if (!s) return Fail(err, kErrBuf, kNoSession);
        // atoi gives 0 for text that is not a number, so 0 can also mean an unreadable type; -1
        // stands for no session.
        return atoi(s->userType.c_str());
    });
}

int __stdcall GetTradeId(const char* user, int cd, char* id, char* err) {
    return standin::Guarded([&] {
        LogCall(kLib, "GetTradeId", {Arg(user), ToText(cd)});
        std::unique_ptr<Session> s = ReadCache();
        if (!s || s->user != Arg(user) || atoi(s->userType.c_str()) != cd)
            return Fail(err, kErrBuf, kNoSession);
        standin::CopyOut(id, kSmallBuf, s->custId);
        return 0;
    });
}

}  // extern "C"
