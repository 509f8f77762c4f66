#pragma once
// A plain window drawn by the kit from layout text, recording the
// notifications it receives.
#include <functional>
#include <string>
#include <vector>

#include "kit/UITest.h"
#include "kit/UIlib.h"

struct SeenNotify {
    std::string type;
    std::string sender;
    WPARAM wParam;
    LPARAM lParam;
};

class KitTestWindow : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
public:
    // Creates the window (visible unless told otherwise) with the layout text.
    explicit KitTestWindow(const std::string& layout, int width = 400, int height = 300,
                           bool visible = true, HWND owner = nullptr);
    ~KitTestWindow() override;

    const char* GetWindowClassName() const override { return "KitTestWindow"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const std::string& className) override;

    CControlUI* Find(const std::string& name) { return pm.FindControl(name); }
    template <class T>
    T* Find(const std::string& name) {
        return pm.Find<T>(name);
    }
    // Lays out now so that positions can be read.
    void Layout() { pm.UpdateLayout(); }
    bool Seen(const std::string& type, const std::string& sender) const;
    int Count(const std::string& type, const std::string& sender = std::string()) const;
    // Waits until the notification arrives.
    bool WaitFor(const std::string& type, const std::string& sender, DWORD timeoutMs = 5000);

    CPaintManagerUI pm;
    std::string layout;
    std::vector<SeenNotify> seen;
    std::function<void(TNotifyUI&)> onNotify;
    // Runs first for every message; setting the flag consumes it.
    std::function<LRESULT(UINT, WPARAM, LPARAM, bool&)> onMessage;
    std::function<CControlUI*(const std::string&)> makeControl;
};
