#pragma once
// The firm's sign-on library, bound once before WinMain and released after
// it. Every call goes through the functions below, which hold the library's
// lock, hand it zero-filled buffers and terminate them before reading.
#include <windows.h>

#include <string>

struct ProxySettings;

struct SsoExports {
    int(__stdcall* Init)();
    int(__stdcall* Exit)();
    int(__stdcall* SetServerUrl)(const char* url);
    int(__stdcall* SetProxyServer)(int type, const char* address, const char* port,
                                   const char* acount, const char* pwd);
    int(__stdcall* CheckCache)(char* err);
    int(__stdcall* MorvekLogin)(int flag, const char* branchId, const char* custId,
                                const char* password, const char* clientType, char* out, char* err);
    int(__stdcall* MorvekLoginQb)(int flag, int userType, const char* branchId, const char* custId,
                                  const char* password, const char* clientType, char* out,
                                  char* err);
    int(__stdcall* MorvekLogout)(int userType, const char* custId, char* buf1, char* buf2);
    int(__stdcall* MorvekTest)();
    int(__stdcall* MorvekPoolInfo)();
    int(__stdcall* MorvekToPool)();
    int(__stdcall* GetTradeLevel)(const char* custId, int userType, char* buf, char* level,
                                  char* err);
    int(__stdcall* GetCurrentUser)(char* user, char* err);
    int(__stdcall* GetTradeId)(const char* user, int cd, char* id, char* err);
    int(__stdcall* GetCurrentUserCD)(char* err);
};

// Loads a library that ships beside the program by its full path, never
// through the search order (current folder, PATH). Null when it cannot.
HMODULE LoadLibraryFromProgramFolder(const wchar_t* fileName);

extern HMODULE g_ssoModule;
extern SsoExports g_ssoExports;
extern bool g_ssoAvailable;

// Loads RuvoSso.dll from the program's own folder, resolves the fifteen
// entry points in order and calls Init when all of them are there.
bool LoadSsoLibrary();
// Exit (when resolved) and free; safe when nothing was loaded.
void FreeSsoLibrary();

// The static object of the process: constructed before WinMain, destroyed
// after it (Exit, then free).
class SsoLibraryBinding {
public:
    SsoLibraryBinding();
    ~SsoLibraryBinding();
    SsoLibraryBinding(const SsoLibraryBinding&) = delete;
    SsoLibraryBinding& operator=(const SsoLibraryBinding&) = delete;
};

// Proxy type as passed to both libraries: 9, 1, 2 or 3 for exactly "9", "1",
// "2", "3"; 0 for every other type (no proxy call is made then).
int ProxyTypeNumber(const std::string& proxyType);

// Both libraries' level code for a trade level: "1" -> "3", "2" -> "10",
// "5" -> "1", anything else "".
std::string NoticeLevelCodeFor(const std::string& tradeLevel);

// The calls. Without g_ssoAvailable nothing is called and the results say
// failure (-1; CheckCache 0, no cached session). Client type "03" and the
// leading 0 are fixed here.
void SsoSetServerUrl(const std::string& url);
// SetProxyServer only for the four proxy types; the domain is not passed.
void SsoSetProxyServer(const ProxySettings& proxy);
int SsoCheckCache(std::string& err);
int SsoMorvekLogin(std::string& out, std::string& err);
int SsoMorvekLoginQb(int userType, const std::string& branchId, const std::string& custId,
                     const std::string& password, std::string& out, std::string& err);
// The level text as the library wrote it ("" when the call failed).
std::string SsoGetTradeLevel(const std::string& custId, int userType);
int SsoGetCurrentUser(std::string& user, std::string& err);
int SsoGetCurrentUserCD(std::string& err);
int SsoGetTradeId(const std::string& user, int cd, std::string& id, std::string& err);
void SsoMorvekLogout(int userType, const std::string& custId);
