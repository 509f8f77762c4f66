// The chat window's send queue: what the user sends goes out in the order it
// was sent, one item at a time, and only while the session it was sent in
// lasts.
#include <utility>

#include "core/AppContext.h"
#include "core/SessionState.h"
#include "core/TextConv.h"
#include "core/WindowMessages.h"
#include "service/ChatCalls.h"
#include "service/TransferCalls.h"
#include "windows/ChatWinDialog.h"

ChatTiming& GetChatTiming() {
    static ChatTiming timing;
    return timing;
}

void CChatWinDialog::QueueSends(std::vector<SendQueue::Item>& items) {
    const DWORD now = ::GetTickCount();
    for (SendQueue::Item& item : items) {
        item.queuedAt = now;
        // Filed as sent and in order, whatever becomes of the send.
        if (!item.screenshot)
            StoreSentChatRow(item.peer.db, PeerSend(item.peer, "visitor_chat", item.content,
                                                    item.time, item.peer.offline, ""));
    }
    {
        std::lock_guard<std::mutex> hold(sendQueue->lock);
        if (sendQueue->stopped) return;
        for (SendQueue::Item& item : items) sendQueue->items.push_back(std::move(item));
        if (sendQueue->running) return;
        sendQueue->running = true;
    }
    try {
        sendThread.detach();
        sendThread = boost::thread(&CChatWinDialog::SendQueueThread, sendQueue, GetHWND());
    } catch (...) {
        // No worker: the next send tries again with these still queued.
        std::lock_guard<std::mutex> hold(sendQueue->lock);
        sendQueue->running = false;
    }
}

void CChatWinDialog::StopSending() {
    {
        std::lock_guard<std::mutex> hold(sendQueue->lock);
        sendQueue->stopped = true;
    }
    // An upload under way ends; a text already posted is left to its answer.
    sendThread.interrupt();
    sendThread.detach();
}

void CChatWinDialog::PostFailure(HWND window, const std::string& text, const std::string& notice) {
    auto* result = new WorkerResult;
    result->succeeded = false;
    result->resultText = text;
    result->failureNotice = notice;
    if (!::PostMessageA(window, WM_SEND_FAILED, 0, reinterpret_cast<LPARAM>(result)))
        delete result;  // the window is gone
}

namespace {

void TellNotSent(const SendQueue::Item& item, HWND window) {
    if (!item.screenshot) {
        CChatWinDialog::PostFailure(window, item.content, "");
        return;
    }
    const std::string shown = item.content.substr(FileNameStart(item.content));
    CChatWinDialog::PostFailure(window, shown, "“" + shown + "”文件上传失败！");
}

bool SessionLasts(const ChatPeer& peer) {
    return !boost::this_thread::interruption_requested() &&
           SessionState::GetInstance().CurrentSession() == peer.session;
}

}  // namespace

void CChatWinDialog::SendQueueThread(std::shared_ptr<SendQueue> queue, HWND window) {
    for (;;) {
        SendQueue::Item item;
        bool stopped;
        {
            std::lock_guard<std::mutex> hold(queue->lock);
            if (queue->items.empty()) {
                queue->running = false;
                return;
            }
            item = std::move(queue->items.front());
            queue->items.pop_front();
            stopped = queue->stopped;
        }
        try {
            // The window went with its session: nobody is left to tell.
            if (stopped) continue;
            const unsigned deadline = GetChatTiming().sendDeadlineMs;
            const DWORD waited = ::GetTickCount() - item.queuedAt;
            // A line of an ended session never goes, nor one that has waited
            // its whole time behind a slow one.
            if (!SessionLasts(item.peer) || waited >= deadline)
                TellNotSent(item, window);
            else if (item.screenshot)
                SendScreenshot(item, window);
            else
                SendTextLine(item, window, deadline - waited);
        } catch (...) {
        }
    }
}

void CChatWinDialog::SendTextLine(const SendQueue::Item& line, HWND window,
                                  unsigned long timeoutMs) {
    ChatSend send =
        PeerSend(line.peer, "visitor_chat", line.content, line.time, line.peer.offline, "");
    send.timeoutMs = timeoutMs;
    if (!PostChatMessage(line.peer.db, send)) PostFailure(window, line.content, "");
}

void CChatWinDialog::SendScreenshot(const SendQueue::Item& shot, HWND window) {
    const std::string name = ::UploadScreenshot(shot.content);
    // Interrupted with the window's transfers: nothing is sent or shown.
    if (boost::this_thread::interruption_requested()) return;
    if (!name.empty() && SessionLasts(shot.peer) &&
        SendToPeer(shot.peer, "visitor_screen", name, "", shot.peer.offline, ""))
        return;
    // Not uploaded, or not announced: either way the contact never sees it.
    TellNotSent(shot, window);
}
