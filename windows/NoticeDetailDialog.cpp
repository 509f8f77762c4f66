/*
 * Shows the texts of one notice and follows skin changes while the window is open. InitWindow
 * fills the labels once from the copy the object holds, and the background is applied when
 * windowinit arrives. The object must come from new, as OnFinalMessage ends by deleting it.
 */
#include "windows/NoticeDetailDialog.h"

#include "core/AppContext.h"
#include "windows/ServiceWindowParts.h"

CNoticeDetailDialog::CNoticeDetailDialog(const Notice& notice, const std::string& skinImage,
                                         DWORD skinBkColor)
    : skinImage(skinImage), skinBkColor(skinBkColor), notice(notice) {}

std::string CNoticeDetailDialog::GetSkinFolder() {
    return AppContext::GetInstance().GetClientSkinFolder() + "\\";
}

void CNoticeDetailDialog::InitWindow() {
    SetIcon(133);
    minBtn = paintManager.FindControl("minBtn");
    closeBtn = paintManager.FindControl("closeBtn");
    bg = paintManager.FindControl("bg");
    // The pointers lead into the member notice and are used only in this call; a label the skin
    // lacks is skipped.
    const std::pair<const char*, const std::string*> labels[] = {
        {"subject", &notice.subject},
        {"noticeTime", &notice.noticeTime},
        {"realName", &notice.realName},
        {"notice", &notice.notice},
    };
    for (const auto& label : labels)
        if (CControlUI* c = paintManager.FindControl(label.first)) c->SetText(*label.second);
}

void CNoticeDetailDialog::OnFinalMessage(HWND window) {
    // Done before the delete, so that no later skin broadcast reaches a freed object.
    RemoveFromObservers();
    WindowImplBase::OnFinalMessage(window);
    delete this;
}

void CNoticeDetailDialog::Notify(TNotifyUI& msg) {
    if (msg.type == "windowinit") {
        ApplySkinBackground(paintManager, skinImage, skinBkColor);
    } else if (msg.type == "click" && msg.sender) {
        HandleCaptionClick(*this, msg.sender->GetName());
    }
}

int CNoticeDetailDialog::Receive(SkinChangedParam param) {
    return ReceiveSkinChange(paintManager, param, skinImage, skinBkColor);
}
