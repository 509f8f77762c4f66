#pragma once
// The kit's window part, its events and the interfaces a window implements.
#include <windows.h>

#include <string>

class CControlUI;
class CPaintManagerUI;

// Events a control receives from its paint manager.
enum UIEventType {
    UIEVENT_MOUSEMOVE = 1,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_DBLCLICK,
    UIEVENT_RBUTTONDOWN,
    UIEVENT_CONTEXTMENU,
    UIEVENT_SCROLLWHEEL,
    UIEVENT_KEYDOWN,
    UIEVENT_CHAR,
    UIEVENT_SETFOCUS,
    UIEVENT_KILLFOCUS,
    UIEVENT_TIMER,
    UIEVENT_SETCURSOR,
};

struct TEventUI {
    int type = 0;
    CControlUI* sender = nullptr;
    DWORD timestamp = 0;
    POINT mouse = {0, 0};  // client coordinates of the paint window
    WPARAM wParam = 0;     // key, wheel direction (0 up, 1 down) or timer id
    LPARAM lParam = 0;
    WORD keyState = 0;  // MK_* flags
};

// A notification from a control to the window ("click", "timer", ...).
struct TNotifyUI {
    std::string type;
    CControlUI* sender = nullptr;
    DWORD timestamp = 0;
    POINT mouse = {0, 0};  // client coordinates of the paint window at the time
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual void Notify(TNotifyUI& msg) = 0;

protected:
    ~INotifyUI() = default;
};

class IMessageFilterUI {
public:
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) = 0;

protected:
    ~IMessageFilterUI() = default;
};

// Asked by the layout builder for the element names that the kit does not know.
class IDialogBuilderCallback {
public:
    virtual CControlUI* CreateControl(const std::string& className) = 0;

protected:
    ~IDialogBuilderCallback() = default;
};

// One native window; the object is reached from its handle by the window
// procedure, which hands every message to HandleMessage.
class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return hwnd; }
    operator HWND() const { return hwnd; }

    // `name` is the window text in the ANSI code page.
    HWND Create(HWND parent, const std::string& name, DWORD style, DWORD exStyle,
                int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
                int cy = CW_USEDEFAULT, HMENU menu = nullptr);
    HWND Create(HWND parent, const std::string& name, DWORD style, DWORD exStyle, const RECT& rc,
                HMENU menu = nullptr);
    void ShowWindow(bool show = true, bool takeFocus = true);
    // Shows the window and runs a nested message loop until it is destroyed;
    // the owner is disabled meanwhile. Returns the value given to Close.
    UINT ShowModal();
    // Asks the window to close (posted WM_CLOSE with `result` as wParam).
    void Close(UINT result = IDOK);
    void CenterWindow();
    // Create where CenterWindow would put a window of that size without an
    // owner, then CenterWindow only when the window did not keep that place
    // (an owner, or a layout of another size).
    HWND CreateCentred(HWND parent, const std::string& name, DWORD style, DWORD exStyle, int cx,
                       int cy);
    void SetIcon(UINT resourceId);
    // Resizes the window so that its client area is cx x cy (-1 keeps a side).
    void ResizeClient(int cx = -1, int cy = -1);

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    virtual const char* GetWindowClassName() const = 0;
    virtual const char* GetSuperClassName() const { return nullptr; }
    virtual UINT GetClassStyle() const { return 0; }
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hwnd) { (void)hwnd; }

protected:
    bool RegisterWindowClass();
    HWND hwnd = nullptr;
    bool modalRunning = false;
};
