#pragma once
// The program's modal message box, drawn from TipsBox.xml in the current skin.
#include <string>

#include "ui/SkinBroadcast.h"
#include "ui/WindowImplBase.h"

namespace TipsBox {

// Icons: 0 error, 1 information, 2 question, 3 warning.
// Buttons: 0 OK, 1 OK and Cancel, 2 Yes and No, 3 Cancel.
// Results: 0 closed otherwise, 1 OK, 2 Cancel, 3 Yes, 4 No.
class CTipsBox : public WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    CTipsBox(int icon, int buttons, std::string text, int* result, std::string title);

    const char* GetWindowClassName() const override { return "CTipsBox"; }
    UINT GetClassStyle() const override { return kDialogClassStyle; }
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override { return "TipsBox.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hwnd) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) override {
        return RestoreButtonSysCommand(uMsg, wParam, lParam, handled);
    }
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override { return SwallowedEscKeyEvent(key); }
    int Receive(SkinChangedParam param) override;

    std::string skinImage;
    DWORD skinBkColor;

private:
    void Finish(int value);

    int* result;
    int icon;
    int buttons;
    std::string text;
    std::string title;
};

}  // namespace TipsBox

// Shows the box over `parent` and returns the button that closed it, once it is gone.
int ShowTipsBox(HWND parent, int icon, int buttons, std::string text, std::string title);
