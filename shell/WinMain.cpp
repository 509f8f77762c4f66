// The process entry: single instance, command line, the platform libraries,
// the main window and the message loop, then the shutdown in reverse.
#include <ole2.h>
#include <windows.h>
// after ole2.h: GDI+ needs the COM declarations
#include <gdiplus.h>

#include <new>
#include <string>

#include "core/AppContext.h"
#include "core/MsgDb.h"
#include "kit/UIlib.h"
#include "service/HttpTransport.h"
#include "service/NoticeLibrary.h"
#include "service/ProcessExit.h"
#include "service/SsoLibrary.h"
#include "shell/ComModule.h"
#include "shell/CommandLine.h"
#include "shell/LoginWorker.h"
#include "shell/MainFrame.h"
#include "shell/SingleInstance.h"
#include "shell/WorkerExit.h"
#include "store/MsgDbSchema.h"
#include "ui/TipsBox.h"

namespace {

// Made before WinMain in this order: the sign-on library first (loaded,
// resolved, Init), the notice library last. They are released in the reverse
// order at the end of WinMain (ReleaseProcessLibraries), with libcurl's
// clean-up between them; their destructors only cover the early returns.
SsoLibraryBinding g_ssoBinding;
NoticeLibraryBinding g_noticeBinding;

// Main window: visible overlapped window with caption, system menu, sizing
// frame, minimise and maximise boxes; app window with a static edge.
constexpr DWORD kMainStyle = 0x10CF0000;
constexpr DWORD kMainExStyle = 0x60000;
// A worker's step ends within about a second once its request aborts; this
// bounds one that does not.
constexpr unsigned kWorkersExitMs = 8000;

std::string ProgramFolder() {
    std::string folder = CPaintManagerUI::GetInstancePath();
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

// The system's copy only, never one found through the search order.
HMODULE LoadSystemRichEdit() {
    wchar_t path[MAX_PATH] = {};
    UINT n = ::GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH - 16) return nullptr;
    std::wstring full = std::wstring(path, n) + L"\\Riched20.dll";
    return ::LoadLibraryW(full.c_str());
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    HWND running = FindRunningInstance();

    CPaintManagerUI::SetInstance(instance);
    CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath());

    AppContext& app = AppContext::GetInstance();
    app.LoadConfiguration(ProgramFolder());
    SetMsgDbOpener(&OpenMsgDb);

    CommandLineArgs args;
    ParseCommandLine(commandLine, args);
    // A value too long to be stored keeps the saved settings; told once the kit can draw.
    bool proxyRefused = !args.proxyType.empty() &&
                        !app.SaveProxySettings(args.proxyType, args.address, args.port,
                                               args.acount, args.pwd, args.domain);
    app.SetStartParam(args.StartKqParam);
    bool hidden = args.visible == "0";
    if (hidden) app.SetStartHidden(true);

    if (running && AskRunningInstance(running, !hidden) == kInstanceStays) return 0;

    HMODULE richEdit = LoadSystemRichEdit();  // rich edits fail later without it; we go on
    ::CoInitialize(nullptr);
    ::OleInitialize(nullptr);
    g_comModule.Init(instance);
    if (FAILED(::CoInitialize(nullptr))) return 0;

    Gdiplus::GdiplusStartupInput gdiplusInput;
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);
    if (proxyRefused) ShowTipsBox(nullptr, 3, 0, "命令行中的代理设置过长，未能保存！", "提示");

    // A hidden start makes the window without WS_VISIBLE, so it never shows;
    // its layout still gets ready and it still hides itself.
    MainFrame* frame = new (std::nothrow) MainFrame();
    if (frame) {
        DWORD style = hidden ? (kMainStyle & ~WS_VISIBLE) : kMainStyle;
        if (frame->CreateCentred(nullptr, "KQ", style, kMainExStyle, 600, 800)) {
            if (!hidden) frame->ShowWindow(true, true);
            CPaintManagerUI::MessageLoop();
            // The session's workers read what the end of the process frees:
            // out of their requests, they stop at their next step.
            StopTransfers();
            WaitForWorkersLetGo(kWorkersExitMs);
        } else {
            delete frame;
        }
    }

    CPaintManagerUI::Term();
    g_comModule.Term();
    ::OleUninitialize();
    ::CoUninitialize();
    if (richEdit) ::FreeLibrary(richEdit);
    Gdiplus::GdiplusShutdown(gdiplusToken);
    WaitForLoginWorkers(5000);
    ReleaseProcessLibraries();
    return 0;
}
