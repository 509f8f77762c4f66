#pragma once
// The paint manager of one native window: the control tree, painting,
// mouse and keyboard routing, focus, notifiers, message filters, control
// timers, fonts, images and the window's layout properties.
#include <windows.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kit/UIBase.h"

class CControlUI;

struct TFontInfo {
    HFONT font = nullptr;
    std::string face;
    int size = 12;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    TEXTMETRICW metrics = {};
};

// A decoded image with premultiplied alpha, ready for AlphaBlend.
struct TImageInfo {
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    bool alpha = false;
};

namespace kit {
// How an image file is decoded: the imaging component, with GDI+ for what it
// cannot read (Any, what GetImage does), or only one of them (for the tests).
enum class ImageDecoder { Any, Wic, Gdiplus };
// A new image (the caller owns it and its bitmap), or null.
TImageInfo* DecodeImageFile(const std::string& path, DWORD mask, ImageDecoder how);
}  // namespace kit

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    void Init(HWND window);
    HWND GetPaintWindow() const { return paintWindow; }
    HDC GetPaintDC() const { return paintDC; }
    static CPaintManagerUI* FromWindow(HWND window);

    // Process-wide: the module, its folder (with a trailing backslash) and the
    // folder that layout and image file names are relative to.
    static void SetInstance(HINSTANCE instance);
    static HINSTANCE GetInstance();
    static std::string GetInstancePath();
    static void SetResourcePath(const std::string& path);
    static const std::string& GetResourcePath();
    // The message loop; every message first passes the pre-message filters of
    // the windows it is addressed to (and their parents).
    static void MessageLoop();
    static bool TranslateMessage(const MSG* msg);
    // Handles the messages waiting now, as the message loop would; false when
    // a WM_QUIT came (it is posted again for the loop that ends on it).
    static bool PumpPendingMessages();
    // Frees the shared images; GDI+ is shut down when the kit started it.
    static void Term();

    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return root; }
    // Links a subtree to this manager (done by containers when children join).
    void InitControls(CControlUI* control, CControlUI* parent);
    // Called when a control is destroyed: the manager forgets it.
    void ReapObjects(CControlUI* control);

    SIZE GetInitSize() const { return initSize; }
    void SetInitSize(int cx, int cy);
    RECT GetSizeBox() const { return sizeBox; }
    void SetSizeBox(const RECT& rc) { sizeBox = rc; }
    RECT GetCaptionRect() const { return captionRect; }
    void SetCaptionRect(const RECT& rc) { captionRect = rc; }
    SIZE GetRoundCorner() const { return roundCorner; }
    void SetRoundCorner(int cx, int cy) { roundCorner = {cx, cy}; }
    SIZE GetMinInfo() const { return minInfo; }
    void SetMinInfo(int cx, int cy) { minInfo = {cx, cy}; }
    SIZE GetMaxInfo() const { return maxInfo; }
    void SetMaxInfo(int cx, int cy) { maxInfo = {cx, cy}; }
    // Whole-window opacity 0..255 through a layered window.
    void SetTransparent(int opacity);
    int GetTransparent() const { return opacity; }

    // Fonts: index -1 is the default font ("微软雅黑" 12 px unless the layout says).
    int AddFont(const std::string& face, int size, bool bold, bool underline, bool italic);
    void SetDefaultFont(const std::string& face, int size, bool bold, bool underline, bool italic);
    HFONT GetFont(int index) const;
    const TFontInfo& GetFontInfo(int index) const;
    int GetFontCount() const { return (int)fonts.size(); }
    DWORD GetDefaultFontColor() const { return defaultFontColor; }
    void SetDefaultFontColor(DWORD color) { defaultFontColor = color; }
    DWORD GetDefaultDisabledColor() const { return defaultDisabledColor; }
    void SetDefaultDisabledColor(DWORD color) { defaultDisabledColor = color; }

    // Images by file name (relative to the resource path, or absolute); cached
    // for the whole process. Null when the file cannot be read.
    static const TImageInfo* GetImage(const std::string& file);
    // Starts decoding an image that a window will soon draw on a thread of its
    // own; GetImage then waits for it instead of decoding it again.
    static void PrefetchImage(const std::string& file);
    // The same for several images, decoded one after another on one thread.
    static void PrefetchImages(const std::vector<std::string>& files);
    static std::string ResolvePath(const std::string& file);

    // Attribute lists that the builder applies to every control of a class.
    void AddDefaultAttributeList(const std::string& controlClass, const std::string& list);
    std::string GetDefaultAttributeList(const std::string& controlClass) const;

    CControlUI* FindControl(const std::string& name) const;
    CControlUI* FindControl(POINT pt) const;
    template <class T>
    T* Find(const std::string& name) const {
        return dynamic_cast<T*>(FindControl(name));
    }
    CControlUI* FindSubControlByName(CControlUI* parent, const std::string& name) const;
    CControlUI* FindSubControlByPoint(CControlUI* parent, POINT pt) const;

    // Options of one group.
    void AddOptionGroup(const std::string& group, CControlUI* control);
    const std::vector<CControlUI*>* GetOptionGroup(const std::string& group) const;
    void RemoveOptionGroup(const std::string& group, CControlUI* control);

    CControlUI* GetFocus() const { return focus; }
    // Moves the focus, sending "killfocus" and "setfocus".
    void SetFocus(CControlUI* control);
    // The focus moved to a native child that `control` owns.
    void SetFocusFromNative(CControlUI* control);
    CControlUI* GetHot() const { return hot; }

    // Control timers: "timer" notifications with the id in wParam.
    bool SetTimer(CControlUI* control, UINT timerId, UINT elapse);
    bool KillTimer(CControlUI* control, UINT timerId);
    void KillTimer(CControlUI* control);
    void RemoveAllTimers();
    bool HasTimer(CControlUI* control, UINT timerId) const;

    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const { return captured; }
    POINT GetMousePos() const { return mousePos; }

    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    // Delivered to the notifiers of the sender's window (this manager's, or the
    // one the sender control belongs to); async: later, from the message loop.
    void SendNotify(TNotifyUI& msg, bool async = false);
    void SendNotify(CControlUI* control, const std::string& type, WPARAM wParam = 0,
                    LPARAM lParam = 0, bool async = false);
    // Filters run by the message loop before a message is dispatched.
    bool AddPreMessageFilter(IMessageFilterUI* filter);
    bool RemovePreMessageFilter(IMessageFilterUI* filter);
    // Filters run first by MessageHandler.
    bool AddMessageFilter(IMessageFilterUI* filter);
    bool RemoveMessageFilter(IMessageFilterUI* filter);

    // Handles the window's messages for the controls; true when it took it.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    void Invalidate();
    void Invalidate(const RECT& rc);
    // Lays the tree out again before the next paint.
    void NeedUpdate();
    // Lays out now when needed (tests and code that read positions at once).
    void UpdateLayout();
    bool IsUpdateNeeded() const { return updateNeeded; }
    // Paints of the window so far.
    unsigned GetPaintCount() const { return paintCount; }

private:
    void PaintWindow();
    void DeliverNotify(TNotifyUI& msg);
    void DispatchMouse(UINT uMsg, WPARAM wParam, LPARAM lParam);
    bool HandleShortcut(char key);
    void SendEvent(CControlUI* control, int type, POINT pt, WPARAM wParam = 0, LPARAM lParam = 0,
                   WORD keyState = 0);
    void UpdateToolTip(CControlUI* control, POINT pt);
    void ClearReferences(CControlUI* control);

    struct TimerInfo {
        CControlUI* control;
        UINT id;
        UINT nativeId;
    };

    HWND paintWindow = nullptr;
    HDC paintDC = nullptr;
    unsigned paintCount = 0;
    CControlUI* root = nullptr;
    CControlUI* focus = nullptr;
    CControlUI* hot = nullptr;
    CControlUI* clicked = nullptr;
    bool captured = false;
    bool updateNeeded = false;
    // Within UpdateLayout: what controls ask to be painted is gathered.
    bool layingOut = false;
    bool invalidatedInLayout = false;
    bool firstLayout = true;
    bool mouseTracking = false;
    POINT mousePos = {-1, -1};
    SIZE initSize = {0, 0};
    RECT sizeBox = {0, 0, 0, 0};
    RECT captionRect = {0, 0, 0, 0};
    SIZE roundCorner = {0, 0};
    SIZE minInfo = {0, 0};
    SIZE maxInfo = {0, 0};
    int opacity = 255;
    HWND toolTipWindow = nullptr;
    CControlUI* toolTipControl = nullptr;
    std::string toolTipText;
    RECT toolTipRect = {};
    std::vector<TFontInfo> fonts;
    TFontInfo defaultFont;
    DWORD defaultFontColor = 0xFF222222;
    DWORD defaultDisabledColor = 0xFFA0A0A0;
    std::vector<INotifyUI*> notifiers;
    std::vector<IMessageFilterUI*> preFilters;
    std::vector<IMessageFilterUI*> filters;
    std::deque<TNotifyUI> asyncNotifies;
    std::vector<TimerInfo> timers;
    UINT nextTimerId = 0x100;
    std::map<std::string, std::vector<CControlUI*>> optionGroups;
    std::map<std::string, std::string> defaultAttributes;
};
