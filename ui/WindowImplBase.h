#pragma once
// The common base of the program's kit windows: the window procedure as a
// table of overridable handlers, the layout built at creation, Enter and Esc
// routed to one operation, and the borderless behaviour (caption drag, size
// box, maximised size, rounded corners).
#include <string>
#include <vector>

#include "core/LoggedInState.h"
#include "core/Records.h"
#include "kit/UIlib.h"

class WindowImplBase : public CWindowWnd,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
public:
    // The class style of the program's dialogs: CS_VREDRAW | CS_HREDRAW |
    // CS_DBLCLKS | CS_SAVEBITS.
    static const UINT kDialogClassStyle = 0x80B;

    WindowImplBase();
    ~WindowImplBase() override;

    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Removes this window's filter and notifier and reaps the layout's
    // controls; the window object is not deleted here.
    void OnFinalMessage(HWND hwnd) override;

    // Runs once inside WM_CREATE, after the layout is attached.
    virtual void InitWindow() {}
    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnNcCalcSize(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnNcPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    // Gives the window its rounded region for its size, unless it has it.
    void UpdateRoundCorners();
    // Reads the layout file ahead of Create, which then builds from it; the
    // image files it draws first, for CPaintManagerUI::PrefetchImages.
    std::vector<std::string> PrepareLayout();
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    // Every message that no handler above took; declines by default.
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    // Shows the window and gives it the focus.
    virtual void Activate();
    virtual void UpdateContact(Contact& contact);
    virtual void OnReceiveMessage(ChatMessage message);
    // Messages received in a row, in order; one by one unless a window shows
    // them better together.
    virtual void OnReceiveMessages(const std::vector<ChatMessage>& messages);
    // The kit's instance path followed by "skin\"; the program's windows
    // return the ClientSkin folder followed by "\".
    virtual std::string GetSkinFolder();
    virtual std::string GetSkinFile() = 0;
    // Esc closes the window (Close with 1) and gives 1; any other key 0.
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM key);

    // Key filter: Enter and Esc go to ResponseDefaultKeyEvent; never handled.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    // Makes no control: the builder then makes only the kit's own.
    CControlUI* CreateControl(const std::string& className) override;

    // Set just before the session's end closes a service window: it is then
    // destroyed instead of hidden.
    bool forceClose = false;
    CPaintManagerUI paintManager;

    // Held around a modal run that this window's own code waits for (a box,
    // a dialog, the capture). A close that would destroy the window meanwhile
    // hides it and is carried out once the last run has returned, so the code
    // after the run still has its window; it then sees ClosePending().
    class ModalRun {
    public:
        explicit ModalRun(WindowImplBase& window);
        ~ModalRun();
        ModalRun(const ModalRun&) = delete;
        ModalRun& operator=(const ModalRun&) = delete;

    private:
        WindowImplBase& window;
    };
    bool ClosePending() const { return closePending; }

protected:
    // Shared variants for the overrides of the program's windows.
    // Restore-button OnSysCommand: the default handling, then "maxbtn" and
    // "restorebtn" swap visibility when the maximised state changed; 0, handled.
    LRESULT RestoreButtonSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    // Swallowed Esc: 1 for Esc (the window stays open), 0 for anything else.
    static LRESULT SwallowedEscKeyEvent(WPARAM key) { return key == VK_ESCAPE ? 1 : 0; }

private:
    int modalRuns = 0;
    bool closePending = false;
    // Width, height and corner size of the region last given to the window.
    RECT regionShape = {0, 0, 0, 0};
    // The layout read by PrepareLayout, until the window is built from it.
    CDialogBuilder preparedLayout;
};
