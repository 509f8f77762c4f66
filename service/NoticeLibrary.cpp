/*
 * Wraps the notice library's entry points behind one lock, so that no call runs while the library
 * is being freed. Each wrapper looks its function up by name, and a null module or a missing name
 * turns the call into nothing. Checks are numbered as they begin, which lets a caller end its own
 * check without touching a later one.
 */
#include "service/NoticeLibrary.h"

#include <mutex>

#include "core/AppContext.h"
#include "service/SsoLibrary.h"

HMODULE g_noticeModule = nullptr;
bool g_noticeLoaded = false;
bool g_noticeCheckBegun = false;

namespace {

std::mutex noticeLock;

const int kBeginCheckFirstArg = 75;

// Raised before it is handed out, so the first check is number 1 and 0 can mean none.
unsigned lastCheck = 0;  // the number of the check begun last

using SetServerUrlFn = int(__stdcall*)(const char* url);
using SetProxyServerFn = int(__stdcall*)(int type, const char* address, const char* port,
                                         const char* acount, const char* pwd);
using BeginCheckFn = int(__stdcall*)(int kind, const char* custId, const char* levelCode,
                                     const char* branchId, HWND window);
using FlagFn = int(__stdcall*)(int flag);
using EndCheckFn = int(__stdcall*)();

// Called with noticeLock held.
template <typename Fn>
Fn Lookup(const char* name) {
    // The null test matters: GetProcAddress with a null module would search the program's own
    // executable.
    if (!g_noticeModule) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(g_noticeModule, name)));
}

}  // namespace

bool LoadNoticeLibrary() {
    std::lock_guard<std::mutex> hold(noticeLock);
    // A failed load shows only as a null handle; test g_noticeModule, not the result, to learn
    // whether the library is there.
    g_noticeModule = LoadLibraryFromProgramFolder(L"ParlinoNotice.dll");
    return true;
}

void FreeNoticeLibrary() {
    std::lock_guard<std::mutex> hold(noticeLock);
    if (g_noticeModule) FreeLibrary(g_noticeModule);
    g_noticeModule = nullptr;
}

NoticeLibraryBinding::NoticeLibraryBinding() { g_noticeLoaded = LoadNoticeLibrary(); }

NoticeLibraryBinding::~NoticeLibraryBinding() { FreeNoticeLibrary(); }

void NoticeSetServerUrl(const std::string& url) {
    std::lock_guard<std::mutex> hold(noticeLock);
    if (auto fn = Lookup<SetServerUrlFn>("SetServerUrl")) fn(url.c_str());
}

void NoticeSetProxyServer(const ProxySettings& proxy) {
    int type = ProxyTypeNumber(proxy.proxyType);
    if (type == 0) return;
    std::lock_guard<std::mutex> hold(noticeLock);
    if (auto fn = Lookup<SetProxyServerFn>("SetProxyServer"))
        fn(type, proxy.address.c_str(), proxy.port.c_str(), proxy.acount.c_str(),
           proxy.pwd.c_str());
}

int NoticeBeginCheck(const std::string& custId, const std::string& levelCode,
                     const std::string& branchId, HWND window, unsigned* check) {
    std::lock_guard<std::mutex> hold(noticeLock);
    // Cleared first, so a caller whose check could not begin holds 0, which NoticeEndOwnCheck
    // ignores.
    if (check) *check = 0;
    auto fn = Lookup<BeginCheckFn>("BeginCheck");
    if (!fn) return -1;
    int result =
        fn(kBeginCheckFirstArg, custId.c_str(), levelCode.c_str(), branchId.c_str(), window);
    // Set whatever the library returned, so a check that reported an error is still ended later.
    g_noticeCheckBegun = true;
    ++lastCheck;
    if (check) *check = lastCheck;
    return result;
}

void NoticeSetPromptFlag(bool prompt) {
    std::lock_guard<std::mutex> hold(noticeLock);
    if (auto fn = Lookup<FlagFn>("SetPromptFlag")) fn(prompt ? 1 : 0);
}

void NoticeSetPlaySoundFlag(bool sound) {
    std::lock_guard<std::mutex> hold(noticeLock);
    if (auto fn = Lookup<FlagFn>("SetPlaySoundFlag")) fn(sound ? 1 : 0);
}

namespace {

// Called with noticeLock held.
void EndBegunCheck() {
    if (!g_noticeCheckBegun) return;
    if (auto fn = Lookup<EndCheckFn>("EndCheck")) fn();
    g_noticeCheckBegun = false;
}

}  // namespace

void NoticeEndCheck() {
    std::lock_guard<std::mutex> hold(noticeLock);
    EndBegunCheck();
}

void NoticeEndOwnCheck(unsigned check) {
    std::lock_guard<std::mutex> hold(noticeLock);
    // If check 1 was followed by check 2, ending 1 does nothing and ending 2 reaches the library.
    if (check != 0 && check == lastCheck) EndBegunCheck();
}
