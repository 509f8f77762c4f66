/*
 * Runs the modal message box and hands the chosen button back through a pointer to a local in
 * ShowTipsBox. That function creates the box, registers it for skin changes and waits in
 * ShowModal, while Notify turns clicks into result codes. Once created, the box deletes itself in
 * OnFinalMessage, so nothing may use it after the wait.
 */
#include "ui/TipsBox.h"

#include <utility>

#include "core/AppContext.h"

namespace TipsBox {

namespace {

const char* const kIconImages[] = {"AlertIcon\\error.png", "AlertIcon\\info.png",
                                   "AlertIcon\\question.png", "AlertIcon\\warning.png"};

void ShowControl(CPaintManagerUI& pm, const char* name) {
    if (CControlUI* c = pm.FindControl(name)) c->SetVisible(true);
}

}  // namespace

CTipsBox::CTipsBox(int icon, int buttons, std::string text, int* result, std::string title)
    : skinImage(g_skinImage),
      skinBkColor(g_skinBkColor),
      result(result),
      icon(icon),
      buttons(buttons),
      text(std::move(text)),
      title(std::move(title)) {}

std::string CTipsBox::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

void CTipsBox::InitWindow() {
    SetIcon(133);
    // Any other icon number leaves the picture given by the layout.
    if (icon >= 0 && icon < 4) {
        if (CControlUI* c = paintManager.FindControl("tipsIcon")) c->SetBkImage(kIconImages[icon]);
    }
    if (CControlUI* c = paintManager.FindControl("title")) c->SetText(title);
    if (CControlUI* c = paintManager.FindControl("tipsText")) c->SetText(text);
    // ShowControl only reveals: 1 passes this test and the next, so OK and Cancel both appear,
    // while 9 reveals nothing.
    if (buttons == 0 || buttons == 1) ShowControl(paintManager, "layoutOK");
    if (buttons == 3 || buttons == 1) ShowControl(paintManager, "layoutCancel");
    if (buttons == 2) {
        ShowControl(paintManager, "layoutYes");
        ShowControl(paintManager, "layoutNo");
    }
}

// The result is written before closing, since ShowTipsBox reads it once the modal loop ends.
void CTipsBox::Finish(int value) {
    *result = value;
    Close(1);
}

void CTipsBox::Notify(TNotifyUI& msg) {
    if (kit::EqualsNoCase(msg.type, "windowinit")) {
        ApplySkinBackground(paintManager, skinImage, skinBkColor);
        return;
    }
    if (!kit::EqualsNoCase(msg.type, "click") || !msg.sender) return;
    const std::string& name = msg.sender->GetName();
    // Closing here skips Finish, so the result stays 0.
    if (kit::EqualsNoCase(name, "closebtn"))
        Close(1);
    else if (kit::EqualsNoCase(name, "minbtn"))
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (kit::EqualsNoCase(name, "maxbtn"))
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (kit::EqualsNoCase(name, "restorebtn"))
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    else if (kit::EqualsNoCase(name, "BtnOK"))
        Finish(1);
    else if (kit::EqualsNoCase(name, "BtnCancel"))
        Finish(2);
    else if (kit::EqualsNoCase(name, "layoutYes"))
        Finish(3);
    else if (kit::EqualsNoCase(name, "layoutNo"))
        Finish(4);
}

int CTipsBox::Receive(SkinChangedParam param) {
    return ReceiveSkinChange(paintManager, param, skinImage, skinBkColor);
}

void CTipsBox::OnFinalMessage(HWND window) {
    // The observer holds a plain pointer to this box, so it must be removed before the delete.
    RemoveFromObservers();
    WindowImplBase::OnFinalMessage(window);
    delete this;
}

}  // namespace TipsBox

int ShowTipsBox(HWND parent, int icon, int buttons, std::string text, std::string title) {
    int result = 0;
    auto* box = new TipsBox::CTipsBox(icon, buttons, std::move(text), &result, title);
    if (!box->Create(parent, title, 0x96C80000, 0, 0, 0, 0, 0)) {
        delete box;  // no native window was made, so nothing else owns it
        return result;
    }
    box->CenterWindow();
    // Registered only after Create succeeded, so the failure path above has nothing to unregister.
    g_skinObserver.AddReceiver(box);
    box->ShowModal();
    return result;
}
