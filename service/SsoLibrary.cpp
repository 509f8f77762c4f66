/*
 * Loads the sign-on library, resolves its exports into a table and wraps them in functions that
 * take and return std::string. Each wrapper checks g_ssoAvailable under ssoLock and keeps the lock
 * through the library call, so calls run one at a time and FreeSsoLibrary cannot unload the code
 * under a running one. Texts come back through fixed buffers that are copied out after the call.
 * When the library is unavailable, the wrappers return early and leave the caller's output strings
 * untouched.
 */
#include "service/SsoLibrary.h"

#include <mutex>
#include <vector>

#include "core/AppContext.h"

HMODULE g_ssoModule = nullptr;
// The pointers lead into the loaded module and are valid only until FreeLibrary.
SsoExports g_ssoExports = {};
// True when the load found all the exports and Init was called; the wrappers test this, not the
// module handle.
bool g_ssoAvailable = false;

namespace {

std::mutex ssoLock;

const char kClientType[] = "03";

// Called with ssoLock held. The slot is overwritten even on failure, so a missing export leaves it
// null.
template <typename Fn>
bool Resolve(Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(g_ssoModule, name)));
    return slot != nullptr;
}

// A zero-filled buffer the library writes into; Text() cuts it at its last
// byte, so a library that fills it to the end is never read past.
class OutBuffer {
public:
    explicit OutBuffer(size_t size) : bytes_(size, '\0') {}
    char* Data() { return bytes_.data(); }
    std::string Text() {
        // Only the last byte is lost, and only when the library filled the buffer completely; a
        // shorter text ends at its own zero.
        bytes_.back() = '\0';
        return std::string(bytes_.data());
    }

private:
    std::vector<char> bytes_;
};

}  // namespace

// Builds the full path from the running executable, so the current directory and the PATH play no
// part in finding the file. Null when the path cannot be read or the load fails.
HMODULE LoadLibraryFromProgramFolder(const wchar_t* fileName) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return nullptr;
        // A length equal to the buffer size means the path was cut, so the buffer is doubled and
        // the call repeated. From 260 the sizes run to 33280, past the longest path Windows
        // allows, and there the loop gives up.
        if (n < path.size()) break;
        if (path.size() >= 32768) return nullptr;
        path.resize(path.size() * 2);
    }
    std::wstring full(path.data());
    size_t slash = full.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return nullptr;
    full.resize(slash + 1);
    full += fileName;
    // With this flag the DLLs that the library itself needs are searched for in its own folder
    // instead of the program's. It requires an absolute path, which full is.
    return LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool LoadSsoLibrary() {
    std::lock_guard<std::mutex> hold(ssoLock);
    g_ssoModule = LoadLibraryFromProgramFolder(L"RuvoSso.dll");
    if (!g_ssoModule) return false;
    SsoExports& e = g_ssoExports;
    // The chain stops at the first missing name, so the slots after it are not filled. One missing
    // export makes the whole library unavailable.
    bool all =
        Resolve(e.Init, "Init") && Resolve(e.Exit, "Exit") &&
        Resolve(e.SetServerUrl, "SetServerUrl") && Resolve(e.SetProxyServer, "SetProxyServer") &&
        Resolve(e.CheckCache, "CheckCache") && Resolve(e.MorvekLogin, "MorvekLogin") &&
        Resolve(e.MorvekLoginQb, "MorvekLoginQb") && Resolve(e.MorvekLogout, "MorvekLogout") &&
        Resolve(e.MorvekTest, "MorvekTest") && Resolve(e.MorvekPoolInfo, "MorvekPoolInfo") &&
        Resolve(e.MorvekToPool, "MorvekToPool") && Resolve(e.GetTradeLevel, "GetTradeLevel") &&
        Resolve(e.GetCurrentUser, "GetCurrentUser") && Resolve(e.GetTradeId, "GetTradeId") &&
        Resolve(e.GetCurrentUserCD, "GetCurrentUserCD");
    if (!all) return false;
    e.Init();
    return true;
}

void FreeSsoLibrary() {
    std::lock_guard<std::mutex> hold(ssoLock);
    if (!g_ssoModule) return;
    // Exit is code inside the module and has to run before FreeLibrary.
    if (g_ssoExports.Exit) g_ssoExports.Exit();
    FreeLibrary(g_ssoModule);
    // Clearing the handle makes a second call return at once. That happens when
    // ReleaseProcessLibraries has already freed the library and the binding's destructor follows.
    g_ssoModule = nullptr;
    g_ssoExports = SsoExports{};
    g_ssoAvailable = false;
}

SsoLibraryBinding::SsoLibraryBinding() { g_ssoAvailable = LoadSsoLibrary(); }

SsoLibraryBinding::~SsoLibraryBinding() { FreeSsoLibrary(); }

// Compares the exact text, so "01" or an empty setting gives 0, on which the proxy setters of both
// libraries make no call.
int ProxyTypeNumber(const std::string& proxyType) {
    if (proxyType == "9") return 9;
    if (proxyType == "1") return 1;
    if (proxyType == "2") return 2;
    if (proxyType == "3") return 3;
    return 0;
}

// An unlisted level gives an empty code, not an error.
std::string NoticeLevelCodeFor(const std::string& tradeLevel) {
    if (tradeLevel == "1") return "3";
    if (tradeLevel == "2") return "10";
    if (tradeLevel == "5") return "1";
    return "";
}

void SsoSetServerUrl(const std::string& url) {
    std::lock_guard<std::mutex> hold(ssoLock);
    if (!g_ssoAvailable) return;
    g_ssoExports.SetServerUrl(url.c_str());
}

void SsoSetProxyServer(const ProxySettings& proxy) {
    int type = ProxyTypeNumber(proxy.proxyType);
    // Decided before locking, since it needs nothing from the library. A proxy set earlier stays
    // in force, as no call is made to clear it.
    if (type == 0) return;
    std::lock_guard<std::mutex> hold(ssoLock);
    if (!g_ssoAvailable) return;
    g_ssoExports.SetProxyServer(type, proxy.address.c_str(), proxy.port.c_str(),
                                proxy.acount.c_str(), proxy.pwd.c_str());
}

int SsoCheckCache(std::string& err) {
    OutBuffer errBuf(2048);
    int result;
    {
        std::lock_guard<std::mutex> hold(ssoLock);
        // Returns 0 when the library is unavailable, where the other int wrappers return -1, so 0
        // alone does not prove that the cache was asked.
        if (!g_ssoAvailable) return 0;
        result = g_ssoExports.CheckCache(errBuf.Data());
    }
    err = errBuf.Text();
    return result;
}

int SsoMorvekLogin(std::string& out, std::string& err) {
    OutBuffer outBuf(2048), errBuf(2048);
    int result;
    {
        std::lock_guard<std::mutex> hold(ssoLock);
        if (!g_ssoAvailable) return -1;
        result = g_ssoExports.MorvekLogin(0, "", "", "", kClientType, outBuf.Data(), errBuf.Data());
    }
    // The buffers are local to this call, so copying them needs no lock. They are copied whatever
    // the result; where the library wrote nothing, the zero fill gives an empty text.
    out = outBuf.Text();
    err = errBuf.Text();
    return result;
}

int SsoMorvekLoginQb(int userType, const std::string& branchId, const std::string& custId,
                     const std::string& password, std::string& out, std::string& err) {
    OutBuffer outBuf(2048), errBuf(2048);
    int result;
    {
        std::lock_guard<std::mutex> hold(ssoLock);
        if (!g_ssoAvailable) return -1;
        result =
            g_ssoExports.MorvekLoginQb(0, userType, branchId.c_str(), custId.c_str(),
                                       password.c_str(), kClientType, outBuf.Data(), errBuf.Data());
    }
    out = outBuf.Text();
    err = errBuf.Text();
    return result;
}

std::string SsoGetTradeLevel(const std::string& custId, int userType) {
    OutBuffer first(256), level(256), errBuf(256);
    {
        std::lock_guard<std::mutex> hold(ssoLock);
        if (!g_ssoAvailable) return "";
        // Neither the return value nor the other two buffers are looked at, so a failed call shows
        // only through whatever is in level, which is empty when nothing was written.
        g_ssoExports.GetTradeLevel(custId.c_str(), userType, first.Data(), level.Data(),
                                   errBuf.Data());
    }
    return level.Text();
}

int SsoGetCurrentUser(std::string& user, std::string& err) {
    OutBuffer userBuf(256), errBuf(512);
    int result;
    {
        std::lock_guard<std::mutex> hold(ssoLock);
        if (!g_ssoAvailable) return -1;
        result = g_ssoExports.GetCurrentUser(userBuf.Data(), errBuf.Data());
    }
    user = userBuf.Text();
    err = errBuf.Text();
    return result;
}

int SsoGetCurrentUserCD(std::string& err) {
    OutBuffer errBuf(512);
    int result;
    {
        std::lock_guard<std::mutex> hold(ssoLock);
        if (!g_ssoAvailable) return -1;
        result = g_ssoExports.GetCurrentUserCD(errBuf.Data());
    }
    err = errBuf.Text();
    return result;
}

// Output order matters for callers that reuse strings: id and err are both replaced after a call
// that reached the library, even one that failed.
int SsoGetTradeId(const std::string& user, int cd, std::string& id, std::string& err) {
    OutBuffer idBuf(256), errBuf(512);
    int result;
    {
        std::lock_guard<std::mutex> hold(ssoLock);
        if (!g_ssoAvailable) return -1;
        result = g_ssoExports.GetTradeId(user.c_str(), cd, idBuf.Data(), errBuf.Data());
    }
    id = idBuf.Text();
    err = errBuf.Text();
    return result;
}

void SsoMorvekLogout(int userType, const std::string& custId) {
    // The library expects two output buffers here too; what it writes into them is dropped, and
    // the caller is not told whether the logout succeeded.
    OutBuffer first(256), second(256);
    std::lock_guard<std::mutex> hold(ssoLock);
    if (!g_ssoAvailable) return;
    g_ssoExports.MorvekLogout(userType, custId.c_str(), first.Data(), second.Data());
}
