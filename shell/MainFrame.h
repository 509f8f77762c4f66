#pragma once
// The program's main window: it lives as long as the process, hides itself as
// soon as its layout is ready and opens the login window; after sign-on it
// shows the contact list, owns the tray icon and the skin, and is the hub of
// the session (its messages, start commands and the end of a session).
#include <windows.h>
#include <shellapi.h>

#include <boost/thread/thread.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "core/LoggedInState.h"
#include "shell/ColorSkinWindow.h"
#include "ui/WindowImplBase.h"

struct FriendNode;
class CFriendsUI;

class MainFrame : public WindowImplBase, public IColorSkinTarget {
public:
    MainFrame();
    ~MainFrame() override;

    const char* GetWindowClassName() const override { return "KQMainFrame"; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "mainFrame.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    // The caption buttons follow maximising and restoring; the system's Close
    // (Alt+F4) does nothing, as the close button only hides the window.
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        if ((wParam & 0xFFF0) == SC_CLOSE) return 0;
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    CControlUI* CreateControl(const std::string& className) override;

    // "Skin\bg%d.png" with skinImageIndex when "bg" shows an image, else "".
    std::string GetSkinImagePath() const;
    void ApplyColorSkin(DWORD color) override;
    void ApplyImageSkin(int index);
    void FillContactList();
    void SetTrayIcon(UINT iconId, bool add);
    void AddTrayIcon();
    void OnTrayNotify(LPARAM mouseMessage);
    // Asks first unless told not to; then ends the session and the program.
    void QuitWithConfirmation(bool quitWithoutAsking);

    // Start commands ("parameter,command"); false when not handled.
    bool HandleStartParam(const std::string& text, bool signedOn);
    void StartLoginThread(const LoginInfo& info);
    LRESULT CancelLoginThread(bool& handled);
    void OnLoginSucceeded();
    void ReturnToLogin();
    // Nothing unless a session is active.
    void EndSession();

    std::mutex loginLock;
    std::mutex sessionLock;
    FriendNode* serviceGroupNode = nullptr;
    FriendNode* adviserGroupNode = nullptr;
    FriendNode* managerGroupNode = nullptr;
    int skinImageIndex = 0;
    // The open login window, null while none is open.
    HWND loginWindow = nullptr;
    boost::thread pollThread;
    boost::thread dispatchThread;
    boost::thread presenceThread;
    boost::thread loginThread;
    // The number of the login pass started last; a failure of an earlier one is dropped.
    unsigned loginPass = 0;
    // A session is active.
    bool loggedIn = false;
    // The quit box is open; a login that succeeds meanwhile waits for its answer.
    bool askingToQuit = false;
    bool loginSucceededWhileAsking = false;
    // The active session's id (SessionState); what its workers post carries it.
    unsigned sessionId = 0;
    NOTIFYICONDATAA trayIcon = {};  // cbSize 0 while the icon is not in the tray
    UINT trayIconId = 0;            // the icon it shows, or will show once added
    static constexpr UINT_PTR kTrayIconTimer = 0xFE01;

private:
    void OnWindowInit();
    void ApplySavedSkin();
    bool OpenLoginWindow(bool autoLogin, bool showAnyway);
    LRESULT OnNewInstance(WPARAM showIt);
    LRESULT OnCopyData(LPARAM lParam);
    // The workers' reports of the active session only.
    bool IsThisSession(WPARAM session) const { return loggedIn && session == sessionId; }
    void OnMessagesReceived(WPARAM session, LPARAM lParam);
    // The sender's window, opened (hidden) when it is not yet; null when the
    // sender is no contact.
    WindowImplBase* WindowForMessage(const ChatMessage& message);
    // At most this many received messages are handled between two looks at
    // the window's other messages.
    static const size_t kMaxMessageBatch = 200;
    void OnContactChanged(LPARAM lParam);
    void OnTreeItem(TNotifyUI& msg, bool activated);
    void OnClick(TNotifyUI& msg);
    void OnKillFocus(TNotifyUI& msg);
    void OpenWebPage(const char* key);
    void OpenMenu(bool systemMenu, POINT anchor);
    FriendNode* GroupNode(int userCategory);
    void ShowInFront();
    void RemoveTrayIcon();
    // Ends the session, removes the tray icon and closes: the program ends.
    void EndProgram();
    // Interrupts the three session workers and hands them to the end of the process.
    void LetSessionWorkersGo();
    CFriendsUI* Friends() const;
    DWORD BgColor() const;

    // The program is ending: the close is on its way.
    bool closing = false;
    CControlUI* closeButton = nullptr;
    CControlUI* maxButton = nullptr;
    CControlUI* sysMenuButton = nullptr;
    CControlUI* minButton = nullptr;
};

// 2 when the sign-on library's current user is the account signed on here, else 1.
int CheckSsoSameUser();
