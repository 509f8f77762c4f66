#pragma once
// The modal branch chooser of the login form: the branches of branch.ini by
// region group, a refresh of the directory from the server, and the chosen
// branch written into two text controls of the login window.
#include <string>

#include "ui/SkinBroadcast.h"
#include "ui/WindowImplBase.h"

class CBranchChooser : public WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    CBranchChooser(std::string skinImage, DWORD skinBkColor, SkinObserver* skinObserver);

    const char* GetWindowClassName() const override { return "CBranchChooser"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "BranchChooser.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    int Receive(SkinChangedParam param) override;

    // Appends the rows of one branch.ini group to "branchList".
    void FillBranchList(const std::string& group);

    std::string skinImage;
    DWORD skinBkColor;
    SkinObserver* skinObserver;
    // "MY", "ALL" or a group section of branch.ini.
    std::string currentGroup;
    // The login window's "branch" (id) and "branchNum" (name); set before creation.
    CControlUI* branchTarget = nullptr;
    CControlUI* branchNameTarget = nullptr;

private:
    void ShowGroup();
    void Confirm();
    void Upgrade();
    void ShowError(const std::string& text);

    CControlUI* closeBtn = nullptr;
    CListUI* branchList = nullptr;
    CControlUI* errLabel = nullptr;
};
