// The chat window's received messages in the order the server gave them: a
// screenshot is fetched beside the window, and what came after it waits until
// it is shown, or its failure in its place once it has taken too long.
#include "core/AppContext.h"
#include "windows/ChatWinDialog.h"

namespace {

const UINT kHeldCheckMs = 250;

// Signed, so that the tick counter's wrap does not matter.
bool Passed(DWORD deadline) { return (LONG)(::GetTickCount() - deadline) >= 0; }

}  // namespace

void CChatWinDialog::HoldReceived(const ChatMessage& message) {
    HeldMessage held;
    held.message = message;
    held.arrived = FormatNow();
    if (message.msgType == "customservice_screen") {
        held.screenshot = true;
        held.serial = screenshotsAsked++;
        held.deadline = ::GetTickCount() + GetChatTiming().screenshotWaitMs;
        FetchScreenshot(message, held.serial);
        if (msgView) paintManager.SetTimer(msgView, kHeldTimer, kHeldCheckMs);
    }
    heldMessages.push_back(std::move(held));
}

void CChatWinDialog::ShowHeldMessages() {
    // Showing may run a message loop that brings more: the pass under way
    // shows them after what it took already.
    if (showingHeld) return;
    showingHeld = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{showingHeld};
    while (!heldMessages.empty()) {
        HeldMessage& front = heldMessages.front();
        if (front.screenshot) {
            if (!front.ready) return;
            ReceivedScreenshot shot;
            shot.fromName = front.message.msgFromName;
            shot.name = front.message.msgBody;
            shot.time = front.message.time.empty() ? front.arrived : front.message.time;
            shot.path = front.path;
            heldMessages.pop_front();
            ShowReceivedScreenshot(shot);
            continue;
        }
        // The chat lines in a row are added in one go.
        std::vector<ChatMessage> chats;
        while (!heldMessages.empty() && !heldMessages.front().screenshot &&
               heldMessages.front().message.msgType == "customservice_chat") {
            chats.push_back(std::move(heldMessages.front().message));
            heldMessages.pop_front();
        }
        if (!chats.empty()) {
            ShowReceivedChats(chats.data(), chats.data() + chats.size());
            ShowTips(kChatSecurityTip);
            continue;
        }
        HeldMessage next = std::move(heldMessages.front());
        heldMessages.pop_front();
        HandleReceived(next.message, next.arrived);
    }
}

void CChatWinDialog::OnScreenshotFetched(unsigned serial, const ReceivedScreenshot& shot) {
    for (HeldMessage& held : heldMessages) {
        if (!held.screenshot || held.serial != serial) continue;
        // One already given up on keeps its failure.
        if (held.ready) return;
        held.ready = true;
        held.path = shot.path;
        ShowHeldMessages();
        return;
    }
}

void CChatWinDialog::ExpireHeldScreenshots() {
    bool waiting = false;
    for (HeldMessage& held : heldMessages) {
        if (!held.screenshot || held.ready) continue;
        if (Passed(held.deadline)) {
            held.ready = true;
            held.path.clear();
        } else {
            waiting = true;
        }
    }
    if (!waiting && msgView) paintManager.KillTimer(msgView, kHeldTimer);
    ShowHeldMessages();
}
