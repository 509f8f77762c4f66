#pragma once
// The firm's notice library, loaded before WinMain and freed after it. Its
// entry points are looked up at each call and skipped when missing; every
// call holds the library's lock.
#include <windows.h>

#include <string>

struct ProxySettings;

extern HMODULE g_noticeModule;
extern bool g_noticeLoaded;
// BeginCheck was called in this session and EndCheck not yet.
extern bool g_noticeCheckBegun;

// Loads ParlinoNotice.dll from the program's own folder; true after the
// attempt whatever its outcome (the handle stays null when it failed).
bool LoadNoticeLibrary();
void FreeNoticeLibrary();

// The static object of the process, made last of the start-up objects so
// that its library is the first one freed.
class NoticeLibraryBinding {
public:
    NoticeLibraryBinding();
    ~NoticeLibraryBinding();
    NoticeLibraryBinding(const NoticeLibraryBinding&) = delete;
    NoticeLibraryBinding& operator=(const NoticeLibraryBinding&) = delete;
};

void NoticeSetServerUrl(const std::string& url);
// Same rule as the sign-on library: only for the four proxy types.
void NoticeSetProxyServer(const ProxySettings& proxy);
// BeginCheck(75, ...) and sets g_noticeCheckBegun; -1 when it is missing.
// `check`, when given, receives the number of the check begun (0: none).
int NoticeBeginCheck(const std::string& custId, const std::string& levelCode,
                     const std::string& branchId, HWND window, unsigned* check = nullptr);
void NoticeSetPromptFlag(bool prompt);
void NoticeSetPlaySoundFlag(bool sound);
// EndCheck when a check was begun, then clears g_noticeCheckBegun.
void NoticeEndCheck();
// The same, but only while `check` is the check begun last: a cancelled login
// ends the check it began, never the one of a login after it.
void NoticeEndOwnCheck(unsigned check);
