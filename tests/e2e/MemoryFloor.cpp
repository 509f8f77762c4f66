// What the platform itself keeps for the windows of VARA.exe signed on with
// three chat windows: the rich-edit library, COM and OLE, GDI+, a main window
// of 600 x 800 and three windows of 640 x 560, each with a conversation view
// holding a message and a send box, all shown; with an argument N, also N
// threads that wait, as the session's workers do. The memory benchmark
// compares VARA.exe with it. Runs until it is closed.
#include <ole2.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace {

int open = 0;

LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(h, &ps);
            ::FillRect(dc, &ps.rcPaint, (HBRUSH)::GetStockObject(WHITE_BRUSH));
            ::EndPaint(h, &ps);
            return 0;
        }
        case WM_DESTROY:
            if (--open == 0) ::PostQuitMessage(0);
            return 0;
    }
    return ::DefWindowProcW(h, msg, wp, lp);
}

HWND Window(HINSTANCE instance, int w, int h) {
    ++open;
    HWND window = ::CreateWindowExW(0x60000, L"VaraMemoryFloor", L"floor", 0x16CF0000, 0, 0, w, h,
                                    nullptr, nullptr, instance, nullptr);
    ::ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

HWND RichEdit(HWND parent, int x, int y, int w, int h) {
    return ::CreateWindowExW(0, L"RichEdit20W", L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, x, y, w, h,
                             parent, nullptr, nullptr, nullptr);
}

DWORD WINAPI Wait(void*) {
    ::Sleep(INFINITE);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    for (int i = std::atoi(commandLine); i > 0; --i)
        ::CloseHandle(::CreateThread(nullptr, 0, &Wait, nullptr, 0, nullptr));
    ::LoadLibraryW(L"Riched20.dll");
    ::CoInitialize(nullptr);
    ::OleInitialize(nullptr);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = L"VaraMemoryFloor";
    ::RegisterClassW(&wc);
    Window(instance, 600, 800);
    for (int i = 0; i < 3; ++i) {
        HWND chat = Window(instance, 640, 560);
        HWND view = RichEdit(chat, 10, 40, 420, 350);
        ::SetWindowTextW(view, L"\x5BA2\x670D 12:00:00\r\nidle");
        RichEdit(chat, 10, 420, 420, 90);
    }
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
