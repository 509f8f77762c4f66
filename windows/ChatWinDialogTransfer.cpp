// The chat window's files and screenshots: one file sent and one received at
// a time through the file server, screenshots cut out of the screen.
#include <algorithm>
#include <cstdio>

#include <windows.h>
#include <commdlg.h>

#include "core/AppContext.h"
#include "core/TextConv.h"
#include "core/WindowMessages.h"
#include "service/TransferCalls.h"
#include "windows/ChatWinDialog.h"
#include "windows/ScreenCapture.h"

namespace {

const char kStaffRefused[] = "内部员工不能使用该功能!";
const char kOfflineFile[] = "离线状态不能发送文件!";
// 4 * 1024 * 1024. TakeFileToSend refuses what is larger, so a file of exactly this size still
// passes.
const long long kMaxFileBytes = 4194304;

std::string AfterLastBackslash(const std::string& path) { return path.substr(FileNameStart(path)); }

// Waits while this thread's windows go on with their messages, so that those
// a minimised window uncovered repaint; then until no paint is pending.
void WaitPumping(DWORD ms) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (!CPaintManagerUI::PumpPendingMessages()) return;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        const DWORD elapsed = ::GetTickCount() - start;
        // Past this test elapsed is below ms, so the remaining wait cannot wrap round to a huge
        // number.
        if (elapsed >= ms) return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
}

}  // namespace

// Looks at the file name alone, so that a dot in a folder name is not taken for an extension.
// FileExtension lowers the case, which lets "Setup.EXE" match "exe"; entries of the list must be
// lower case.
bool IsProgramFile(const std::string& path) {
    static const char* const programs[] = {
        "exe", "com", "bat", "cmd", "scr", "pif", "msi", "vbs", "vbe", "js",  "jse",
        "wsf", "wsh", "hta", "lnk", "cpl", "reg", "ps1", "jar", "chm", "msc", "url",
        "application", "sct", "wsc", "inf", "scf"};
    const std::string extension = FileExtension(AfterLastBackslash(path));
    for (const char* program : programs)
        if (extension == program) return true;
    return false;
}

// 500 gives "500 B", 1024 gives "1.00 KB" and 1536 gives "1.50 KB". Just below a megabyte the
// rounding shows: 1048575 gives "1024.00 KB".
std::string FormatFileSize(long long bytes) {
    char text[48];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%d B", (int)bytes);
    else if (bytes < 1048576)
        std::snprintf(text, sizeof text, "%.2f KB", (double)(float)(bytes / 1024.0));
    else
        std::snprintf(text, sizeof text, "%.2f MB", (double)(float)(bytes / 1048576.0));
    return text;
}

// "archive.tar.GZ" gives "gz"; a name that ends in a dot gives "", as does one without a dot. The
// last dot of the whole string counts, so a caller who passes a path may get one from a folder
// name.
std::string FileExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return "";
    std::string extension = path.substr(dot + 1);
    // Bytes from 0x80 up are kept as they are. As a signed char they would be negative and pass
    // the test for c < 0x80.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return (char)(c < 0x80 ? std::tolower(c) : c); });
    return extension;
}

// Whole extensions are compared, in lower case: "js" is refused, "json" is not.
bool IsRefusedExtension(const std::string& lowerExtension) {
    static const char* const refused[] = {"js", "jsp", "html", "class", "java", "htm",
                                          "sh", "pl",  "cgi",  "php",   "rb",   "exe"};
    for (const char* extension : refused)
        if (lowerExtension == extension) return true;
    return false;
}

// A name of 20 bytes is shown by its last 5; one of 15 or fewer has nothing to cut and is shown
// whole.
std::string ShownOfferName(const std::string& serverName) {
    return serverName.size() > 15 ? serverName.substr(15) : serverName;
}

// "C:\shots\a.bmp" gives "C:\shots\a_Thum.jpg". The send box receives just the picture's path from
// CaptureScreen, so SendScreenshotPart derives the thumbnail's from it.
std::string ThumbnailPath(const std::string& picturePath) {
    size_t dot = picturePath.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return picturePath.substr(0, dot) + "_Thum.jpg";
}

// Routes the clicks of both transfer panels and the screenshot button. Internal staff are turned
// away before a file or screenshot is sent or accepted, while cancelling and refusing stay open to
// them.
void CChatWinDialog::OnTransferClick(const std::string& name) {
    if (name == "upload_file") {
        if (userProfile.isInternalStaff)
            ShowTips(kStaffRefused);
        else
            ChooseFileToSend();
    } else if (name == "agreeSend") {
        // Disabled before any test, against a second click; SetSendPending enables it again for
        // the next file.
        if (CControlUI* agree = Find("agreeSend")) agree->SetEnabled(false);
        if (userProfile.isInternalStaff) {
            ShowTips(kStaffRefused);
        } else if (contact.onlineStatus == 0) {
            ShowTips(kOfflineFile);
        } else {
            CControlUI* file = Find("filename");
            // The full path, which TakeFileToSend left in the label's user data; the label's text
            // is just the name.
            const std::string path = file ? file->GetUserData() : std::string();
            if (uploadThread) {  // a second click while one runs starts nothing
                return;
            }
            // The worker gets copies of all it needs, and a new serial that it hands back with its
            // report, so that the report of an abandoned upload can be told from that of the
            // current one.
            uploadThread.reset(new boost::thread(&CChatWinDialog::UploadFileThread, path,
                                                 (void*)Find<CProgressUI>("fileprogress"),
                                                 GetHWND(), CurrentPeer(), ++uploadSerial));
        }
    } else if (name == "cancelSend" || name == "filesendclosebtn") {
        CancelFileSend();
    } else if (name == "agreeRecv") {
        if (CControlUI* agree = Find("agreeRecv")) agree->SetEnabled(false);
        if (userProfile.isInternalStaff)
            ShowTips(kStaffRefused);
        else
            AcceptFile();
    } else if (name == "cancelRecv") {
        if (CControlUI* agree = Find("agreeRecv")) agree->SetEnabled(false);
        RefuseFile();
    } else if (name == "filerecvclosebtn") {
        RefuseFile();
    } else if (name == "screenBtn") {
        if (userProfile.isInternalStaff)
            ShowTips(kStaffRefused);
        else if (contact.onlineStatus == 0)
            ShowTips("离线状态不能发送截屏!");
        else
            CaptureScreen();
    }
}

// Both refusals come before the dialog opens, so the user does not choose a file in vain.
void CChatWinDialog::ChooseFileToSend() {
    if (contact.onlineStatus == 0) {
        ShowTips(kOfflineFile);
        return;
    }
    if (sendPending) {
        ShowTips("一次只能发送一个文件!");
        return;
    }
    // Zeroed because the dialog takes the buffer's text as the name to start with.
    char path[260] = {0};
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetHWND();
    dialog.lpstrFile = path;
    dialog.nMaxFile = 259;
    dialog.lpstrTitle = "请选择要上传文件";
    // Nothing here demands that the file exists; a mistyped name is caught when TakeFileToSend
    // opens it.
    dialog.Flags = OFN_EXPLORER;
    BOOL chosen = FALSE;
    {
        ModalRun run(*this);
        chosen = ::GetOpenFileNameA(&dialog);
    }
    // The dialog ran a message loop, in which a close may have come in.
    if (!chosen || ClosePending()) return;
    TakeFileToSend(path);
}

// Checks the file and fills the send panel, but sends nothing: the upload starts when the user
// clicks agreeSend. The panel is touched after all checks have passed, so a refused file leaves it
// unchanged.
void CChatWinDialog::TakeFileToSend(const std::string& path) {
    const std::string name = AfterLastBackslash(path);
    if (path.find('.') != std::string::npos) {
        const std::string extension = FileExtension(path);
        if (IsRefusedExtension(extension)) {
            ShowNotice("该格式“" + extension + "”文件不支持传输！", 1);
            return;
        }
    }
    // Opened to prove that it can be read and to get its size, then closed again. Since writing is
    // not shared, a file that another program holds open for writing fails here.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ShowNotice("文件打开失败！", 0);
        return;
    }
    LARGE_INTEGER size = {};
    const BOOL sized = ::GetFileSizeEx(file, &size);
    ::CloseHandle(file);
    if (!sized) {
        ShowNotice("文件打开失败！", 0);
        return;
    }
    if (size.QuadPart > kMaxFileBytes) {
        ShowNotice("文件大小超过4MB,不支持传输！", 1);
        return;
    }
    const std::string sizeText = FormatFileSize(size.QuadPart);
    if (CControlUI* label = Find("filename")) {
        label->SetText(name);
        label->SetToolTip(name);
        label->SetUserData(path);
    }
    if (CControlUI* label = Find("filesize")) {
        label->SetText(sizeText);
        label->SetToolTip(sizeText);
    }
    // The bar would otherwise still show where the previous transfer ended.
    if (auto* bar = Find<CProgressUI>("fileprogress")) bar->SetValue(0);
    SetSendPending(true);
}

// Uploads the file, announces it to the contact by the name the server answered, and reports one
// result for both steps. It is static and works on copies, so it does not touch the window object,
// which may go away meanwhile.
void CChatWinDialog::UploadFileThread(std::string path, void* progressBar, HWND window, Peer peer,
                                      unsigned transfer) {
    try {
        boost::this_thread::interruption_point();
        TransferProgress progress;
        progress.window = window;
        progress.control = progressBar;
        // Categories 1 and 3 have an upload service each. Any other leaves the answer empty, which
        // is reported as a failure.
        std::string answer = peer.userCategory == 1 ? UploadFileForYwzx(path, progress)
                             : peer.userCategory == 3 ? UploadFileForKhjl(path, progress)
                                                      : std::string();
        // An interrupt from CancelFileSend takes effect at points like this one, as an exception.
        // Stopping here keeps a file cancelled during its upload from being announced.
        boost::this_thread::interruption_point();
        const std::string name = AfterLastBackslash(path);
        boost::this_thread::interruption_point();
        WorkerResult result;
        // Uploaded but not announced, the file would never reach the contact.
        if (!answer.empty() && answer != "error" &&
            SendToPeer(peer, "fileUpload", answer, "", peer.offline, "")) {
            result.succeeded = true;
            result.resultText = "“" + name + "”文件上传成功,等待对方接收！";
        } else {
            result.succeeded = false;
            result.resultText = "“" + name + "”文件上传失败！";
        }
        // The result may live on this stack, because SendMessage returns only after the window has
        // handled it.
        boost::this_thread::interruption_point();
        ::SendMessageA(window, WM_UPLOAD_DONE, transfer, reinterpret_cast<LPARAM>(&result));
    } catch (...) {  // interrupted, or anything else: nothing is reported
    }
}

// The worker is interrupted and let go, not joined: it may be inside SendMessage waiting for this
// very thread, and a join would then hang both.
void CChatWinDialog::CancelFileSend() {
    if (uploadThread) {
        uploadThread->interrupt();
        uploadThread->detach();
        // An empty pointer is what lets agreeSend start the next upload.
        uploadThread.reset();
    }
    ShowNotice("您取消文件传输!", 1);
    SetSendPending(false);
}

// One offer is open at a time. A further one is refused at once on the user's behalf, and the open
// offer and its panel stay as they are.
void CChatWinDialog::OfferFile(const std::string& serverName) {
    if (receivePending) {
        SendToPeer(CurrentPeer(), "fileUpload_refuse", serverName, "", false, "");
        ShowTips("已有正在接收文件，“" + serverName + "”文件已被自动拒绝接收！");
        return;
    }
    if (CControlUI* label = Find("recvfilename")) {
        const std::string shown = ShownOfferName(serverName);
        // The full server name is kept for AcceptFile and RefuseFile, which send it back to the
        // server; the shortened one is for display.
        label->SetUserData(serverName);
        label->SetText(shown);
        label->SetToolTip(shown);
    }
    if (auto* bar = Find<CProgressUI>("recvfileprogress")) bar->SetValue(0);
    SetReceivePending(true);
}

// A download that is still held means one is running, so a second click starts nothing.
void CChatWinDialog::AcceptFile() {
    CControlUI* label = Find("recvfilename");
    if (!label || downloadThread) return;
    downloadThread.reset(new boost::thread(&CChatWinDialog::DownloadFileThread,
                                           label->GetUserData(),
                                           (void*)Find<CProgressUI>("recvfileprogress"), GetHWND(),
                                           CurrentPeer(), ++downloadSerial));
}

// The counterpart of UploadFileThread. The result's text depends on the outcome: the local path
// after a success, the server's name after a failure, and OnFileReceived reads it the same way.
void CChatWinDialog::DownloadFileThread(std::string serverName, void* progressBar, HWND window,
                                        Peer peer, unsigned transfer) {
    try {
        boost::this_thread::interruption_point();
        TransferProgress progress;
        progress.window = window;
        progress.control = progressBar;
        const std::string path = DownloadFile(serverName, progress);
        // A download given up by RefuseFile ends here without any answer to the contact, since
        // RefuseFile sends the refusal itself.
        boost::this_thread::interruption_point();
        const bool offline = peer.offline;
        boost::this_thread::interruption_point();
        WorkerResult result;
        if (!path.empty()) {
            SendToPeer(peer, "fileUpload_accept", "", "", offline, "");
            result.succeeded = true;
            result.resultText = path;
        } else {
            SendToPeer(peer, "fileUpload_refuse", "", "", offline, "");
            result.succeeded = false;
            result.resultText = serverName;
        }
        boost::this_thread::interruption_point();
        ::SendMessageA(window, WM_DOWNLOAD_DONE, transfer, reinterpret_cast<LPARAM>(&result));
    } catch (...) {
    }
}

void CChatWinDialog::OnFileReceived(const std::string& text, bool succeeded) {
    if (!succeeded) {
        ShowNotice("您接收该" + text + "文件失败!", 0);
        return;
    }
    ShowNotice("您成功接收该文件!", 2);
    std::lock_guard<std::mutex> hold(viewLock);
    if (!msgView) return;
    // The text is a local path here; what stands before its file name is the folder.
    const std::string folder = text.substr(0, FileNameStart(text));
    msgView->AppendLink("打开文件夹", folder, false);
    AppendRichText(msgView, "  ", 0, true);
    // A received program is never started from here: its link shows the folder.
    msgView->AppendLink("打开文件", IsProgramFile(text) ? folder : text, false);
    AppendRichText(msgView, "\n", 0, true);
}

// Serves both an offer that is declined and a download broken off halfway. The worker is detached
// without a join for the same reason as in CancelFileSend.
void CChatWinDialog::RefuseFile() {
    if (downloadThread) {
        downloadThread->interrupt();
        downloadThread->detach();
        downloadThread.reset();
    }
    CControlUI* label = Find("recvfilename");
    const std::string serverName = label ? label->GetUserData() : std::string();
    const std::string shown = label ? label->GetText() : std::string();
    SendToPeer(CurrentPeer(), "fileUpload_refuse", serverName, "", contact.onlineStatus == 0, "");
    SetReceivePending(false);
    ShowNotice("您拒绝接收该(" + shown + ")文件!", 1);
}

// The flag is set first, as all visibility below is derived from it. panelLock is held to the end,
// so nothing called from here may take it again.
void CChatWinDialog::SetSendPending(bool pending) {
    std::lock_guard<std::mutex> hold(panelLock);
    sendPending = pending;
    if (CControlUI* info = Find("rightInfoLayoutID")) info->SetVisible(!sendPending && !receivePending);
    if (CControlUI* panel = Find("filesendLayoutID")) panel->SetVisible(sendPending || receivePending);
    if (CControlUI* box = Find("filesendbox")) box->SetVisible(sendPending);
    if (CControlUI* agree = Find("agreeSend")) agree->SetEnabled(sendPending);
    // A pending transfer closes the history to make room. Without one, the present state is passed
    // in, which resizes nothing and just sets the panels.
    ShowHistoryPanel((sendPending || receivePending) ? false : historyShown);
}

// Does for receiving what SetSendPending does for sending. The outer panel is shared: when a
// download ends while a send is pending, filerecvbox goes but filesendLayoutID stays.
void CChatWinDialog::SetReceivePending(bool pending) {
    std::lock_guard<std::mutex> hold(panelLock);
    receivePending = pending;
    if (CControlUI* info = Find("rightInfoLayoutID")) info->SetVisible(!sendPending && !receivePending);
    if (CControlUI* panel = Find("filesendLayoutID")) panel->SetVisible(sendPending || receivePending);
    if (CControlUI* box = Find("filerecvbox")) box->SetVisible(receivePending);
    if (CControlUI* agree = Find("agreeRecv")) agree->SetEnabled(receivePending);
    ShowHistoryPanel((sendPending || receivePending) ? false : historyShown);
}

// Gets the window out of the way, lets the user cut a picture from the screen, then restores the
// window and puts the picture into the send box, from where it goes out with the rest of the text.
void CChatWinDialog::CaptureScreen() {
    HWND self = GetHWND();
    ::SendMessageA(self, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // The minimised window leaves the screen and what it covered repaints
    // before the screen is frozen.
    WaitPumping(200);
    // Messages ran during the wait and may have destroyed the window. The saved handle is asked
    // because the object itself may no longer be usable.
    if (!::IsWindow(self)) return;
    std::string picture;
    std::string thumbnail;
    auto* capture = new CScreenCapture(picture, thumbnail);
    RECT desktop = {};
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    if (capture->Create(::GetDesktopWindow(), "", WS_POPUP, WS_EX_TOPMOST, desktop)) {
        capture->CenterWindow();
        ModalRun run(*this);
        capture->ShowModal();  // the window deletes itself when closed
    } else {
        // A window that was not created does not delete itself.
        delete capture;
    }
    if (ClosePending()) return;  // the session ended meanwhile
    ::SendMessageA(self, WM_SYSCOMMAND, SC_RESTORE, 0);
    // An empty path means that no picture was taken.
    if (!picture.empty() && sendBox) sendBox->InsertImage(picture);
}

// Shows the thumbnail with a link to the full picture at once and uploads behind it. A failure is
// told later, through PostFailure.
void CChatWinDialog::SendScreenshotPart(const std::string& picturePath) {
    if (!msgView) return;
    const std::string thumbnail = ThumbnailPath(picturePath);
    // Moves the insertion point to the end of the text; without it the image would go in wherever
    // the user had last clicked or selected.
    msgView->SetSel(-1, -1);
    msgView->InsertImage(thumbnail);
    msgView->AppendLink("查看原图", picturePath, false);
    PruneScreenshotThreads();
    screenshotThreads.emplace_back(&CChatWinDialog::UploadScreenshotThread, picturePath, GetHWND(),
                                   CurrentPeer());
}

// A join with no waiting time succeeds for a thread that has ended and fails at once for one still
// running, so the GUI thread is not held up. Called before each new worker, it keeps the list from
// growing over a long session.
void CChatWinDialog::PruneScreenshotThreads() {
    auto& workers = screenshotThreads;
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->try_join_for(boost::chrono::milliseconds(0)))
            it = workers.erase(it);
        else
            ++it;
    }
}

// Reports failures alone, since the picture already stands in the conversation. An exception or an
// interrupt ends it silently.
void CChatWinDialog::UploadScreenshotThread(std::string path, HWND window, Peer peer) {
    try {
        const std::string name = UploadScreenshot(path);
        // Interrupted with the window's transfers: nothing is sent or shown.
        boost::this_thread::interruption_point();
        if (!name.empty() && SendToPeer(peer, "visitor_screen", name, "", peer.offline, "")) return;
        // Not uploaded, or not announced: either way the contact never sees it.
        const std::string shown = AfterLastBackslash(path);
        // The bare file name is the text that did not go out; the second string is the notice
        // shown in its place.
        PostFailure(window, shown, "“" + shown + "”文件上传失败！");
    } catch (...) {
    }
}

// The message body is the picture's name on the server. Serials are given out in order of arrival:
// if the download with serial 1 ends before that with serial 0, it is kept in screenshotsFetched
// until 0 has been shown.
void CChatWinDialog::FetchScreenshot(const ChatMessage& message) {
    ReceivedScreenshot shot;
    shot.fromName = message.msgFromName;
    shot.name = message.msgBody;
    PruneScreenshotThreads();
    screenshotThreads.emplace_back(&CChatWinDialog::FetchScreenshotThread, shot, GetHWND(),
                                   screenshotsAsked++);
}

// A failed download is reported too, with an empty path, because a serial that did not come back
// would hold up all later pictures. The inner catch also takes an interrupt during the download,
// which is then reported the same way.
void CChatWinDialog::FetchScreenshotThread(ReceivedScreenshot shot, HWND window, unsigned serial) {
    try {
        try {
            shot.path = DownloadScreenshot(shot.name);
        } catch (...) {
            shot.path.clear();  // told as not fetched: later ones wait for its turn
        }
        // Posted, not sent, so the worker need not wait for the window. The record must therefore
        // be on the heap, and it belongs to the window once the post succeeds.
        auto* record = new ReceivedScreenshot(std::move(shot));
        if (!::PostMessageA(window, WM_SCREENSHOT_FETCHED, serial,
                            reinterpret_cast<LPARAM>(record)))
            delete record;  // the window is gone
    } catch (...) {
    }
}

void CChatWinDialog::ShowReceivedScreenshot(const ReceivedScreenshot& shot) {
    if (shot.path.empty()) {  // no picture, so nothing to link to
        ShowNotice("您接收该" + shot.name + "文件失败!", 0);
        return;
    }
    std::lock_guard<std::mutex> hold(viewLock);
    if (!msgView) return;
    // The time shown is when the picture is displayed, not when it was sent.
    AppendRichText(msgView, shot.fromName + ": " + FormatNow() + "\n", 0xDC0000, true);
    msgView->SetSel(-1, -1);
    msgView->InsertImage(shot.path);
    msgView->AppendLink("查看原图", shot.path, false);
    AppendRichText(msgView, "\n", 0, false);
}
