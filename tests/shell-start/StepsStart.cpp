// The steps of VARA.exe's start with nothing of its own in them: the rich-edit
// library, COM and OLE, GDI+, a visible main window that drops its caption, is
// centred, shown and hidden at its first message, then a second window shown.
// What the start costs under Wine before any layout, image or setting.
#include <ole2.h>
#include <windows.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

namespace {

const UINT kHideAndGoOn = WM_APP + 1;

LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            LONG style = ::GetWindowLongW(h, GWL_STYLE);
            ::SetWindowLongW(h, GWL_STYLE, (style & 0xFF3FFFFF) | 0x06000000);
            RECT rc;
            ::GetClientRect(h, &rc);
            ::SetWindowPos(h, nullptr, 0, 0, rc.right, rc.bottom, SWP_FRAMECHANGED);
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(h, &ps);
            ::FillRect(dc, &ps.rcPaint, (HBRUSH)::GetStockObject(WHITE_BRUSH));
            ::EndPaint(h, &ps);
            return 0;
        }
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
    }
    return ::DefWindowProcW(h, msg, wp, lp);
}

void Centre(HWND w) {
    RECT r;
    ::GetWindowRect(w, &r);
    ::SetWindowPos(w, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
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
    wc.lpszClassName = L"VaraStepsMain";
    ::RegisterClassW(&wc);
    wc.lpszClassName = L"VaraStepsLogin";
    ::RegisterClassW(&wc);
    HWND main = ::CreateWindowExW(0x60000, L"VaraStepsMain", L"KQ", 0x10CF0000, 0, 0, 600, 800,
                                  nullptr, nullptr, instance, nullptr);
    Centre(main);
    ::ShowWindow(main, SW_SHOW);
    // As the main window does once its layout is ready: hide, make the next one.
    ::PostMessageW(main, kHideAndGoOn, 0, 0);
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == kHideAndGoOn) {
            ::ShowWindow(main, SW_HIDE);
            HWND login = ::CreateWindowExW(0x60000, L"VaraStepsLogin", L"login", 0x10CF0000, 0, 0,
                                           600, 800, nullptr, nullptr, instance, nullptr);
            Centre(login);
            ::ShowWindow(login, SW_SHOW);
            continue;
        }
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
