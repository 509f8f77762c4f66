/*
 * Reads and writes the proxy settings through a modeless dialog, of which g_netSetDialog holds the
 * current one. ShowNetSet creates the dialog when that pointer is null and otherwise only brings
 * it forward. InitWindow turns the stored proxy type into a combo position, fills the fields and
 * greys those the type doesn't use; Save goes the other way and closes the window. The object must
 * come from new, because OnFinalMessage deletes it once the window is gone.
 */
#include "shell/NetSet.h"

#include "core/AppContext.h"

CNetSet* g_netSetDialog = nullptr;

namespace {

const DWORD kGrey = 0xFF808080;
const DWORD kWhite = 0xFFFFFFFF;

void SetField(CControlUI* field, bool enabled) {
    if (!field) return;
    field->SetEnabled(enabled);
    field->SetBkColor(enabled ? kWhite : kGrey);
}

}  // namespace

void ShowNetSet(SkinObserver* skinObserver, std::string skinImage, DWORD skinBkColor) {
    if (!g_netSetDialog) {
        auto* dialog = new CNetSet(std::move(skinImage), skinBkColor, skinObserver);
        if (!dialog->Create(nullptr, "网络设置", 0x10CF0000, 0x60000, 0, 0, 0, 0)) {
            delete dialog;
            return;
        }
        // Set only after Create succeeded, so a failed attempt leaves the pointer null and the
        // next call tries again.
        g_netSetDialog = dialog;
        dialog->CenterWindow();
        if (skinObserver) skinObserver->AddReceiver(dialog);
    }
    HWND window = g_netSetDialog->GetHWND();
    ::ShowWindow(window, SW_SHOW);
    ::SetActiveWindow(window);
    ::SetForegroundWindow(window);
}

CNetSet::CNetSet(std::string skinImage, DWORD skinBkColor, SkinObserver* skinObserver)
    : skinImage(std::move(skinImage)), skinBkColor(skinBkColor), skinObserver(skinObserver) {}

std::string CNetSet::GetSkinFolder() { return AppContext::GetInstance().GetClientSkinFolder() + "\\"; }

void CNetSet::InitWindow() {
    SetIcon(133);
    closeBtn = paintManager.FindControl("closebtn");
    proxyType = paintManager.Find<CComboUI>("proxyType");
    address = paintManager.FindControl("address");
    port = paintManager.FindControl("port");
    acount = paintManager.FindControl("acount");
    pwd = paintManager.FindControl("pwd");
    domain = paintManager.FindControl("domain");

    ProxySettings p = AppContext::GetInstance().GetProxySettings();
    auto fill = [](CControlUI* field, const std::string& value) {
        if (field) field->SetText(value);
    };
    // Position in the combo, which relies on the order of its items in the layout: "9" gives 1,
    // "1" gives 2, "2" gives 3, "3" gives 4, and anything else, empty included, gives 0.
    int item = 0;
    if (p.proxyType == "9") item = 1;
    else if (p.proxyType == "1") item = 2;
    else if (p.proxyType == "2") item = 3;
    else if (p.proxyType == "3") item = 4;
    if (proxyType) proxyType->SelectItem(item);
    // A stored "2" gives item 3 and fills all five fields; "9" gives item 1 and fills only the
    // last three.
    if (item >= 2) {
        fill(address, p.address);
        fill(port, p.port);
    }
    if (item >= 1) {
        fill(acount, p.acount);
        fill(pwd, p.pwd);
        fill(domain, p.domain);
    }
    SetFieldStates();
}

void CNetSet::SetFieldStates() {
    // Without a combo or a selection the index is -1, and the tests below then leave all fields
    // enabled.
    int item = proxyType ? proxyType->GetCurSel() : -1;
    SetField(address, item >= 2 || item < 0);
    SetField(port, item >= 2 || item < 0);
    SetField(acount, item != 0);
    SetField(pwd, item != 0);
    SetField(domain, item != 0);
}

void CNetSet::Save() {
    // With nothing selected there is no type to store, so the dialog stays open and unsaved.
    if (!proxyType || proxyType->GetCurSel() < 0) return;
    // What gets stored is the item's user data, not its position, so the layout's values have to
    // match the strings InitWindow compares with.
    CControlUI* item = proxyType->GetItemAt(proxyType->GetCurSel());
    auto text = [](CControlUI* field) { return field ? field->GetText() : std::string(); };
    AppContext::GetInstance().SaveProxySettings(item ? item->GetUserData() : "", text(address),
                                                text(port), text(acount), text(pwd), text(domain));
    Close(1);
}

LRESULT CNetSet::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
    // Cleared before the window is destroyed, so a ShowNetSet call from here on builds a new
    // dialog. Leaving handled false lets the normal close processing go on.
    if (g_netSetDialog == this) g_netSetDialog = nullptr;
    handled = false;
    return 0;
}

void CNetSet::Notify(TNotifyUI& msg) {
    const std::string& name = msg.sender ? msg.sender->GetName() : std::string();
    if (msg.type == "windowinit") {
        ApplySkinBackground(paintManager, skinImage, skinBkColor);
    } else if (msg.type == "itemselect") {
        if (msg.sender == proxyType) SetFieldStates();
    } else if (msg.type == "click") {
        if (name == "btnOk") Save();
        else if (name == "btnCancel" || name == "closebtn") Close(1);
        else if (name == "minbtn") ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        else if (name == "maxbtn") ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        else if (name == "restorebtn") ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
}

void CNetSet::OnFinalMessage(HWND window) {
    // Covers a window destroyed without WM_CLOSE. The comparison protects the pointer of a newer
    // dialog opened while this one was closing.
    if (g_netSetDialog == this) g_netSetDialog = nullptr;
    // Has to come before the delete, or the skin observer would keep a pointer to a freed
    // receiver.
    RemoveFromObservers();
    WindowImplBase::OnFinalMessage(window);
    delete this;
}

int CNetSet::Receive(SkinChangedParam param) {
    return ReceiveSkinChange(paintManager, param, skinImage, skinBkColor);
}
