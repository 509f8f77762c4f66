// The chat window's life: the tips bar, closing (hides), re-showing, presence
// and the skin.
#include <cstdio>

#include "core/AppContext.h"
#include "core/LoggedInState.h"
#include "windows/ChatWinDialog.h"

namespace {

// Identifies the tips timer in OnTimer; it is not the interval, which ShowTips sets to 100 ms.
const UINT kTipsTimer = 5000;

// The format must hold exactly one %d; text beyond 159 characters is cut.
std::string Fade(const char* format, int fade) {
    char text[160];
    std::snprintf(text, sizeof text, format, fade);
    return text;
}

}  // namespace

void CChatWinDialog::ShowTips(const std::string& text) {
    CControlUI* box = Find("tipsBox");
    if (!box) return;
    // Each tip fades in anew and shows its whole time. The bar keeps its room
    // in the layout, so it never resizes the conversation; one already shown
    // is not hidden for the new fade (that would lay out the whole window
    // again), the fade's first step makes it faint.
    if (CControlUI* label = Find("tipsText")) label->SetText(text);
    tipsTick = 0;
    // A fade under way just starts over: every received message shows a tip,
    // and setting a timer is a round trip to the window server under Wine.
    if (!tipsFading) tipsFading = paintManager.SetTimer(box, kTipsTimer, 100);
}

void CChatWinDialog::OnTimer(TNotifyUI& msg) {
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    if (name == "viewKhlyVbox" && msg.wParam == 6000) {
        paintManager.KillTimer(msg.sender, 6000);
        if (historyView) historyView->EndDown();
        return;
    }
    if (name != "tipsBox" || msg.wParam != kTipsTimer) return;
    const int t = ++tipsTick;
    if (t > 110) {
        paintManager.KillTimer(msg.sender, kTipsTimer);
        tipsFading = false;
        msg.sender->SetVisible(false);
        tipsTick = 0;
        return;
    }
    if (t > 10 && t <= 100) return;
    ApplyTipsLook(t);
    if (t <= 10) msg.sender->SetVisible(true);
}

// Meant for ticks 1 to 10 and 101 to 110; in between the formulas leave their ranges. Tick 1 gives
// alpha 2, m 200 and fade 25, a pale red on almost nothing; tick 10 gives 20, 20 and 250, and the
// icon's extra 5 makes 255. Tick 110 ends with alpha and fade at 0.
void CChatWinDialog::ApplyTipsLook(int t) {
    const bool fadingIn = t <= 10;
    const int alpha = fadingIn ? 2 * t : 2 * (110 - t);
    const int m = fadingIn ? 20 * (11 - t) : 15 * (t - 99);
    const int fade = fadingIn ? 25 * t : 25 * (110 - t);
    if (CControlUI* bk = Find("tipsBoxBk")) bk->SetBkColor((DWORD)alpha << 24);
    if (auto* text = Find<CLabelUI>("tipsText"))
        text->SetTextColor(0xFFFF0000 | ((DWORD)m << 8) | (DWORD)m);
    if (CControlUI* icon = Find("tipsBoxIcon"))
        icon->SetBkImage(Fade("file='images\\icon_safe.png' fade='%d'", fade + 5));
    if (auto* close = Find<CButtonUI>("tipsclosebtn")) {
        close->SetNormalImage(Fade("file='close.png' source='0,0,12,12' fade='%d'", fade));
        close->SetHotImage(Fade("file='close.png' source='12,0,24,12' fade='%d'", fade));
        close->SetPushedImage(Fade("file='close.png' source='24,0,36,12' fade='%d'", fade));
    }
}

// The leading :: is needed: unqualified, the name would find this member, which takes no
// arguments.
void CChatWinDialog::ApplySkinBackground() {
    ::ApplySkinBackground(paintManager, skinImage, skinBkColor);
}

int CChatWinDialog::Receive(SkinChangedParam param) {
    return ReceiveSkinChange(paintManager, param, skinImage, skinBkColor);
}

// Ends in one of two ways: with forceClose the message is left unhandled and the real closing goes
// on, otherwise the window is emptied and hidden for Activate to show again.
LRESULT CChatWinDialog::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
    SetHotlineChatPeerId("");
    // Sent once for each showing: the flag is cleared here and set again by Activate, so closing a
    // window that is already hidden sends nothing more.
    if (fiveMinInformPending) {
        // From a worker: the server may be slow or gone (the end of a session),
        // and neither a close nor the session's end waits for it.
        boost::thread worker([](Peer peer) {
            // An exception that left the thread function would end the whole program.
            try {
                SendToPeer(peer, "five_min_inform", "", "", false, "");
            } catch (...) {
            }
        }, CurrentPeer());
        // The worker may outlive the window. It captures nothing and works on the Peer copied
        // before it started.
        worker.detach();
        fiveMinInformPending = false;
    }
    if (forceClose) {
        handled = false;
        return 0;
    }
    if (sendBox) sendBox->SetText("");
    ::SendMessageA(GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ShowWindow(false, false);
    return 0;
}

void CChatWinDialog::Activate() {
    // A window on screen is left alone, with its typed text and open panels. A minimised one
    // counts as visible here too.
    if (::IsWindowVisible(GetHWND())) return;
    fiveMinInformPending = true;
    if (sendBox) sendBox->SetText("");
    if (CControlUI* start = Find("sDate")) start->SetText(FormatDateMonthsFromNow(-1));
    if (CControlUI* end = Find("eDate")) end->SetText(FormatDateMonthsFromNow(0));
    ShowHistoryPanel(false);
    ShowWindow(true, true);
    ShowTips("交谈中请勿发送密码,勿轻信汇款、中奖信息,勿轻易拨打陌生电话.");
}

void CChatWinDialog::UpdateContact(Contact& fresh) {
    // Control names paired with the contact fields they show; a further plain text field needs one
    // more row.
    const std::pair<const char*, std::string Contact::*> labels[] = {
        {"realName", &Contact::realName},
        {"employeeId", &Contact::employeeId},
        {"certificatenum", &Contact::certificatenum},
        {"branchName", &Contact::branchName}};
    for (const auto& label : labels) {
        if (fresh.*label.second == contact.*label.second) continue;
        if (CControlUI* control = Find(label.first)) {
            control->SetText(fresh.*label.second);
            control->SetToolTip(fresh.*label.second);
        }
    }
    if (fresh.introduce != contact.introduce) {
        if (CControlUI* introduce = Find("introduce")) introduce->SetText(fresh.introduce);
    }
    // The title is built from baseTitle each time, so that suffixes do not pile up when the status
    // changes again.
    if (fresh.onlineStatus != contact.onlineStatus) {
        const char* suffix = fresh.onlineStatus == 0   ? " (离线)"
                             : fresh.onlineStatus == 2 ? " (忙碌)"
                                                       : "";
        SetTitleText(baseTitle + suffix);
    }
    // Must come last: all the comparisons above need the old values.
    contact = fresh;
}
