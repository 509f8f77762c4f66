// The conversation: sending with its checks and hot keys, the failure line,
// receiving, closing and re-opening, the history pages and column, the
// rating and the skin.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "ChatFixture.h"
#include "core/AppContext.h"
#include "kit/UITest.h"
#include "store/MsgDbWrites.h"
#include "ui/SkinBroadcast.h"

namespace chat {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ChatWindowTest : public ChatTest {};

// Counts pieces, not bytes: Repeat("中", 101) is 101 characters but 202 bytes in GBK. A count of 0
// gives an empty string.
std::string Repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

using testsupport::CountOf;

enum class SendKey { Enter, CtrlEnter, AltS };

const char* KeyName(SendKey key) {
    return key == SendKey::Enter ? "Enter" : key == SendKey::CtrlEnter ? "Ctrl+Enter" : "Alt+S";
}

// The key as Windows delivers it to the focused send box: Enter as WM_KEYDOWN
// (Ctrl held in the keyboard state for Ctrl+Enter), Alt+S as WM_SYSKEYDOWN
// with the Alt context flag; every message it leads to is handled.
void PressInSendBox(CChatWinDialog* chat, SendKey key) {
    ASSERT_TRUE(chat->sendBox && chat->sendBox->GetNativeWindow());
    // Messages are posted to the native edit window rather than sent, so they pass through the
    // message loop like real input and any key handling done there takes part.
    HWND target = chat->sendBox->GetNativeWindow();
    BYTE saved[256], held[256];
    ASSERT_TRUE(::GetKeyboardState(saved));
    std::memcpy(held, saved, sizeof held);
    // Posted key messages do not change the thread's key state, so Ctrl has to be set by hand. The
    // high bit 0x80 means "down", and both the general and the left Ctrl entries are set because
    // code may ask for either.
    if (key == SendKey::CtrlEnter) held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
    ASSERT_TRUE(::SetKeyboardState(held));
    if (key == SendKey::AltS) {
        // The scan code goes into bits 16 to 23 of lParam, above the repeat count of 1. With scan
        // code 0x1F the key-down value is 0x201F0001; the key-up value adds bits 30 and 31 (was
        // down, now released) and becomes 0xE01F0001.
        const UINT scan = ::MapVirtualKeyW('S', 0);
        ::PostMessageW(target, WM_SYSKEYDOWN, 'S', 1 | (scan << 16) | (1 << 29));
        ::PostMessageW(target, WM_SYSKEYUP, 'S', 1 | (scan << 16) | (1 << 29) | 0xC0000000);
    } else {
        uitest::PostKey(target, VK_RETURN);
    }
    // Has to run before the saved state is put back: the modifier is looked up while the message
    // is handled, not when it is posted.
    uitest::Pump();
    ::SetKeyboardState(saved);
}

SIZE ClientSize(HWND window) {
    RECT rc = {};
    ::GetClientRect(window, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Width without the taskbar and docked bars, on the monitor that shows the window, or on the
// primary one when the window is on none.
int WorkAreaWidth(HWND window) {
    MONITORINFO info = {sizeof info};
    ::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork.right - info.rcWork.left;
}

// Follows one line to the places it ends up: the server's log, the conversation view and the
// contact's table. The three contacts differ in category and entry type: category 3 changes the
// method and the table, while entry type 1 changes the table alone.
TEST_F(ChatWindowTest, ASentMessageIsEchoedStoredAndPosted) {
    const struct {
        Contact contact;
        const char* server;
        const char* method;
        const char* table;
    } cases[] = {
        {Staff("1001", 1, 3, 1), "M", "sendYwzx", "TB_OnlineService_Msg"},
        {Staff("4001", 3, 3, 1, "赵六"), "M", "sendKhjl", "TB_ClientManager_Msg"},
        {Staff("2001", 1, 1, 1, "热线"), "M", "sendYwzx", "TB_OnlineService73164_Msg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Without the reset, the wait for one "visitor_chat" post would be met at once by the post
        // of the case before.
        ASSERT_TRUE(Server().Reset());
        CChatWinDialog* chat = Open(c.contact);
        ASSERT_NE(nullptr, chat);
        Type(chat, "你好 100%?");
        ASSERT_TRUE(uitest::Click(chat->GetHWND(), "sendBtn"));
        std::vector<testsupport::FakeRequest> posts = WaitForPosts("visitor_chat", 1);
        ASSERT_EQ(1u, posts.size());
        EXPECT_EQ(c.server, posts[0].server);
        EXPECT_EQ(c.method, posts[0].Form("method"));
        EXPECT_EQ(c.contact.id, posts[0].Form("msgToId"));
        // The half-width % and ? travel as their full-width forms, while the view and the table
        // checked below keep what was typed.
        EXPECT_EQ(U8("你好 100％？"), posts[0].Form("msgBody"));
        EXPECT_TRUE(ViewShows(chat, "我 说:  "));
        EXPECT_TRUE(ViewShows(chat, "你好 100%?"));
        EXPECT_EQ("", chat->sendBox->GetText());
        auto rows = Rows(std::string("SELECT msgBody FROM ") + c.table);
        // The database is not emptied between the cases. One row is still right, because each case
        // writes to a different table.
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ("你好 100%?", rows[0][0]);
    }
}

// A line whose request is slow, and one sent after it: the staff get them in
// the order they were sent, as the history has them.
TEST_F(ChatWindowTest, LinesSentAfterASlowOneReachTheStaffInTheirOrder) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    // The rule number is kept for Release below; 0 would mean that no rule was set.
    const int rule = Server().HangNext("M", "/morvekpost", "");
    ASSERT_NE(0, rule);
    Type(chat, "先买一千股");
    ASSERT_TRUE(uitest::Click(chat->GetHWND(), "sendBtn"));
    // A held request is logged on arrival, before it is answered. From here on the first line is
    // known to be under way, so the second is really sent behind a slow one.
    ASSERT_EQ(1u, WaitForPosts("visitor_chat", 1).size());
    Type(chat, "不，先别买");
    ASSERT_TRUE(uitest::Click(chat->GetHWND(), "sendBtn"));
    // Sent at once, the second would be with the server now.
    uitest::PumpUntil([&] { return Posts("visitor_chat").size() == 2; }, 3000);
    // Closing the window only hides it: its lines still go.
    ::PostMessageA(chat->GetHWND(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindowVisible(chat->GetHWND()); }));
    // Released after the window is hidden, so the second line has to leave from a window the user
    // has already closed.
    ASSERT_TRUE(Server().Release(rule));

    std::vector<std::string> received;
    ASSERT_TRUE(uitest::PumpUntil([&] {
        // The predicate runs many times, so the list is rebuilt on each poll instead of growing
        // with repeated entries. The order comes from the server's list of sent messages, not from
        // the request log.
        received.clear();
        const Json::Value state = Server().Call("/state");
        for (const Json::Value& sent : state["sent"])
            if (sent["msgType"].asString() == "visitor_chat")
                received.push_back(sent["text"].asString());
        return received.size() == 2;
    }));
    EXPECT_EQ((std::vector<std::string>{U8("先买一千股"), U8("不，先别买")}), received);
    // Sorting by rowid gives the order of insertion, which must match the order typed even though
    // the first request was answered late.
    auto rows = Rows("SELECT msgBody FROM TB_OnlineService_Msg ORDER BY rowid");
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ("先买一千股", rows[0][0]);
    EXPECT_EQ("不，先别买", rows[1][0]);
}

// Tries the three keys under each of the three options. Of the nine pairs, the three with o == k
// must send one line, and the other six must leave the view, the box and the server's log as they
// were.
TEST_F(ChatWindowTest, EachSendKeySendsOnceAndOnlyWhenItIsTheChosenOne) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    const char* const options[] = {"enterBtn", "ctrlEnterBtn", "altSBtn"};
    const SendKey keys[] = {SendKey::Enter, SendKey::CtrlEnter, SendKey::AltS};
    for (int o = 0; o < 3; ++o) {
        ASSERT_TRUE(uitest::Click(hwnd, options[o]));
        // The click takes effect through the message loop, so the selection is awaited before a
        // key is tried against it.
        ASSERT_TRUE(uitest::PumpUntil([&] {
            auto* option = dynamic_cast<COptionUI*>(uitest::Find(hwnd, options[o]));
            return option && option->IsSelected();
        }));
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::string(options[o]) + " with " + KeyName(keys[k]));
            const bool sends = o == k;
            Type(chat, "热键发送");
            uitest::Find(hwnd, "tipsText")->SetText("");
            const std::string view = ViewText(chat);
            // Counts are compared with a baseline because the log grows over the rounds. When
            // Ctrl+Enter is tried under its own option, one line is already out, so posted is 1
            // and 2 are expected.
            const size_t posted = Posts("visitor_chat").size();
            PressInSendBox(chat, keys[k]);
            if (sends) {
                EXPECT_EQ(posted + 1, WaitForPosts("visitor_chat", posted + 1).size());
                // Lets anything still queued be handled, so that a second send from the same key
                // press would show in the checks that follow.
                uitest::Pump();
                EXPECT_EQ(CountOf(view, "我 说:  ") + 1, CountOf(ViewText(chat), "我 说:  "));
                EXPECT_EQ("", chat->sendBox->GetText());
                // A second send would have found the box empty and said so.
                EXPECT_EQ("", uitest::Text(hwnd, "tipsText"));
                EXPECT_EQ(posted + 1, Posts("visitor_chat").size());
            } else {
                EXPECT_EQ(view, ViewText(chat));
                // Looked for rather than compared whole, since a key that does not send may still
                // edit the box, as Enter does when it adds a line break.
                EXPECT_NE(std::string::npos, chat->sendBox->GetText().find("热键发送"));
                EXPECT_EQ(posted, Posts("visitor_chat").size());
            }
        }
    }
    // The options were clicked in order, so the last one is the choice found in user.ini.
    EXPECT_EQ("altSBtn", AppContext::GetInstance().ReadUserIni("UserHotKey", "UserHotKey"));
}

TEST_F(ChatWindowTest, AFailedSendIsFramedInTheConversation) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    ASSERT_NE(0, Server().FailNext("M", "/morvekpost", "", 500, "error"));
    Type(chat, "请帮我查一下");
    ASSERT_TRUE(uitest::Click(chat->GetHWND(), "sendBtn"));
    // Waits for the whole framed sentence, because the typed text alone would also match the
    // ordinary echo of the line.
    EXPECT_TRUE(ViewShows(chat, "该“请帮我查一下”消息发送失败！"));
}

// Three lines in a row: whether the server fails each at once or holds the
// first, each line's failure is told within the time a line may take, not
// after the lines before it have used up theirs, and each line is filed.
TEST_F(ChatWindowTest, EachFailedLineIsToldWithinItsOwnTime) {
    // Timing settings are shared by the whole process. The old value is captured when the object
    // is created, before the change below, and the destructor puts it back even when an ASSERT
    // leaves the test early.
    struct RestoreDeadline {
        unsigned ms = GetChatTiming().sendDeadlineMs;
        ~RestoreDeadline() { GetChatTiming().sendDeadlineMs = ms; }
    } restore;
    GetChatTiming().sendDeadlineMs = 2000;
    const struct {
        const char* name;
        bool hang;  // else every answer fails
    } cases[] = {{"failing server", false}, {"the first line held", true}};
    const char* const lines[] = {"第一行", "第二行", "第三行"};
    size_t filed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Server().Reset());
        ASSERT_TRUE(Server().ClearRules());
        CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
        ASSERT_NE(nullptr, chat);
        // Open may hand back a window from the case before, whose view would still hold three
        // failure lines and spoil the count.
        chat->msgView->SetText("");
        const int rule = c.hang ? Server().HangNext("M", "/morvekpost", "", 0)
                                : Server().FailNext("M", "/morvekpost", "", 500, "error", 0);
        ASSERT_NE(0, rule);
        for (const char* line : lines) {
            Type(chat, line);
            ASSERT_TRUE(uitest::Click(chat->GetHWND(), "sendBtn"));
            // Type replaces the box's text, so the next line must wait until the click on
            // "sendBtn" has been handled and the box emptied. Otherwise a line could be
            // overwritten before it is sent.
            ASSERT_TRUE(uitest::PumpUntil([&] { return chat->sendBox->GetText().empty(); }));
        }
        std::string view;
        EXPECT_TRUE(uitest::PumpUntil([&] {
            view = ViewText(chat);
            // Counts the shared ending of the failure lines, so exactly three are wanted, whatever
            // their order. The order is checked afterwards.
            return CountOf(view, "消息发送失败！") == 3;
        }, 15000)) << view << "\ntips: " << uitest::Text(chat->GetHWND(), "tipsText");
        size_t at = 0;
        for (const char* line : lines) {
            // Each search starts where the previous line was found, so the failures must stand in
            // the order the lines were typed. A missing line yields npos and fails the check.
            at = view.find(std::string("该“") + line + "”消息发送失败！", at);
            EXPECT_NE(std::string::npos, at) << line;
        }
        // Rows add up over the cases because the database lives for the whole test: 3 are expected
        // after the first case and 6 after the second. A failed line is stored all the same.
        EXPECT_EQ(filed + 3, Rows("SELECT msgBody FROM TB_OnlineService_Msg").size());
        filed += 3;
        ASSERT_TRUE(Server().ClearRules());
    }
}

// Sets off the refusals one by one and checks that each shows its own tip and leaves the box as it
// was. The limit counts bytes: 201 letters are one too many, and 101 Chinese characters are
// refused as 202 bytes.
TEST_F(ChatWindowTest, RefusedSendsSendNothingAndKeepTheText) {
    const std::string at200(200, 'a');
    const struct {
        const char* name;
        Contact contact;
        bool staffUser;
        std::string text;
        const char* tip;
    } cases[] = {
        {"201 bytes", Staff("1001", 1, 3, 1), false, std::string(201, 'a'), "一次只能发送200个字符!"},
        {"101 Chinese characters", Staff("1001", 1, 3, 1), false, Repeat("中", 101),
         "一次只能发送200个字符!"},
        {"empty", Staff("1001", 1, 3, 1), false, "", "请输入内容再发送!"},
        {"offline contact", Staff("1002", 1, 3, 0), false, "在吗", "离线状态不能发送消息!"},
        {"internal staff", Staff("1001", 1, 3, 1), true, "在吗", "内部员工不能使用该功能!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        profile_.isInternalStaff = c.staffUser;
        g_contactWindows->CloseAll();
        // Windows are made by the registry from the profile it was given, so a changed
        // isInternalStaff needs a new registry. The old windows are closed first, while their
        // registry still exists.
        g_contactWindows.reset(new ContactWindowRegistry(profile_));
        CChatWinDialog* chat = Open(c.contact);
        ASSERT_NE(nullptr, chat);
        Type(chat, c.text);
        // Called directly instead of through the button, so the tip and the text can be checked as
        // soon as it returns.
        chat->SendContent();
        EXPECT_EQ(c.tip, uitest::Text(chat->GetHWND(), "tipsText"));
        EXPECT_EQ(c.text, chat->sendBox->GetText());
    }
    uitest::Pump();
    // Checked once for all five refusals, after the queue has been pumped.
    EXPECT_TRUE(Posts("visitor_chat").empty());

    // Exactly 200 bytes go out.
    profile_.isInternalStaff = false;
    g_contactWindows->CloseAll();
    g_contactWindows.reset(new ContactWindowRegistry(profile_));
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    Type(chat, at200);
    // The other side of the limit: 200 letters are accepted where 201 were refused above.
    chat->SendContent();
    EXPECT_EQ(1u, WaitForPosts("visitor_chat", 1).size());
}

// These messages carry a type and no body, so the text looked for must come from the window
// itself.
TEST_F(ChatWindowTest, ReceivedTypesAndNotices) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    const struct {
        const char* type;
        const char* shown;
    } cases[] = {
        {"hmd_zxjl_customerService", "您被打入黑名单"},
        {"customservice_refuse", "客服拒绝"},
        {"customservice_accept", "客服同意"},
        {"customservice_tran", "转接客服"},
        {"fileUpload_accept", "客服已成功接收您的文件!"},
        {"fileUpload_refuse", "客服拒绝接收您的文件!"},
    };
    for (const auto& c : cases) {
        ChatMessage m;
        m.msgType = c.type;
        chat->OnReceiveMessage(m);
        EXPECT_TRUE(ViewShows(chat, c.shown)) << c.type;
    }
    const std::string before = ViewText(chat);
    ChatMessage unknown;
    unknown.msgType = "customservice_unknown";
    // The body is set so that a window which treated an unknown type as ordinary chat would change
    // the view and fail the comparison below.
    unknown.msgBody = "不显示";
    chat->OnReceiveMessage(unknown);
    EXPECT_EQ(before, ViewText(chat));
}

// Paints of one native window, counted in front of its own handling.
class PaintCounter {
public:
    // Registers the object before installing Proc, because Proc finds it through the map from the
    // first message on. The map has one entry per window, so a window can have one counter at a
    // time.
    explicit PaintCounter(HWND window) : window(window) {
        counters()[window] = this;
        old = (WNDPROC)::SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)&Proc);
    }
    // The old procedure goes back before the entry is erased; the other way round, a message in
    // between would find no counter. A window destroyed earlier has no procedure to restore, and
    // then only the entry is removed.
    ~PaintCounter() {
        if (::IsWindow(window)) ::SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)old);
        counters().erase(window);
    }
    int paints = 0;
    int sizes = 0;
    int positions = 0;  // every SetWindowPos that reached it, same rectangle or not

private:
    // A window procedure is a plain callback without an object, so the way from HWND to counter
    // leads through this shared map.
    static std::map<HWND, PaintCounter*>& counters() {
        static std::map<HWND, PaintCounter*> all;
        return all;
    }
    // Counts first and then passes the message on unchanged, so the control behaves as it would
    // without the counter.
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        PaintCounter* self = counters()[h];
        if (msg == WM_PAINT) ++self->paints;
        if (msg == WM_SIZE) ++self->sizes;
        if (msg == WM_WINDOWPOSCHANGED) ++self->positions;
        return ::CallWindowProcW(self->old, h, msg, wp, lp);
    }
    HWND window;
    WNDPROC old = nullptr;
};

// The sender is the contact the tests open, and the time is fixed so that two runs of the same
// message give the same text.
ChatMessage StaffChat(const std::string& body) {
    ChatMessage m;
    m.msgType = "customservice_chat";
    m.msgFromName = "王五";
    m.msgFromId = "1001";
    m.time = "2026-12-19 10:00:00";
    m.msgBody = body;
    return m;
}

TEST_F(ChatWindowTest, MessagesHandledInARowAreDrawnOnceScrolledToTheEnd) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    CRichEditUI* view = chat->paintManager.Find<CRichEditUI>("msg_textVBox");
    ASSERT_NE(nullptr, view);
    HWND native = view->GetNativeWindow();
    // Handles the paints left over from opening the window before the counter is attached, so that
    // the single paint expected below belongs to the messages.
    uitest::Pump();
    PaintCounter counter(native);
    // The records of one poll answer, handled one after another.
    for (int i = 0; i < 30; ++i)
        chat->OnReceiveMessage(StaffChat("第" + std::to_string(i) + "条[img:1]"));
    // Three conditions mark the end of drawing: redraw is no longer deferred, the native window is
    // visible, and no part of it still waits for a paint.
    ASSERT_TRUE(uitest::PumpUntil([&] {
        return !view->IsRedrawDeferred() && ::IsWindowVisible(native) &&
               !::GetUpdateRect(native, nullptr, FALSE);
    }));
    EXPECT_EQ(1, counter.paints);
    EXPECT_NE(std::string::npos, ViewText(chat).find("第29条"));
    // The last line is inside the view, the first scrolled away above it.
    RECT client = {};
    ::GetClientRect(native, &client);
    // A rich edit takes the address of the point in wParam and the character index in lParam.
    // Three characters before the end still lies in the last message. The y values are relative to
    // the client area, so a negative one is scrolled off above.
    POINTL last = {}, first = {};
    ::SendMessageW(native, EM_POSFROMCHAR, (WPARAM)&last, view->GetTextLength() - 3);
    ::SendMessageW(native, EM_POSFROMCHAR, (WPARAM)&first, 0);
    EXPECT_GE(last.y, 0);
    EXPECT_LT(last.y, client.bottom);
    EXPECT_LT(first.y, 0);
}

// Lists the character positions of the objects embedded in the edit, which is how faces are held.
// An edit without an OLE interface gives an empty list.
std::vector<long> ObjectPositions(CRichEditUI* edit) {
    std::vector<long> cps;
    IRichEditOle* ole = edit->GetRichEditOle();
    for (LONG i = 0; ole && i < ole->GetObjectCount(); ++i) {
        REOBJECT reo = {};
        reo.cbStruct = sizeof reo;
        // No interfaces are requested with the object, so there are none to release here; the
        // reference to the edit's own interface is released after the loop.
        if (SUCCEEDED(ole->GetObject(i, &reo, REO_GETOBJ_NO_INTERFACES))) cps.push_back(reo.cp);
    }
    if (ole) ole->Release();
    return cps;
}

// A poll's messages handed over together show as they would one by one:
// the same text and faces, notices in their place.
TEST_F(ChatWindowTest, MessagesHandedOverTogetherShowAsOneByOne) {
    // Covers the places a face can take: between text, missing, alone, and first before text, with
    // an empty body among them. The notice is then inserted at index 2, so it interrupts the run
    // between "无表情" and "[大哭]".
    std::vector<ChatMessage> run = {StaffChat("一[img:1]二"), StaffChat("无表情"),
                                    StaffChat("[大哭]"), StaffChat(""), StaffChat("[img:2]完")};
    ChatMessage notice;
    notice.msgType = "fileUpload_refuse";
    run.insert(run.begin() + 2, notice);
    run.back().msgFromName = "名[img:3]";  // a name is never a face
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    CImageRichEditUI* view = chat->paintManager.Find<CImageRichEditUI>("msg_textVBox");
    ASSERT_NE(nullptr, view);
    // Starts from an empty view and shows the same messages in one of the two ways. It returns the
    // text with its face tokens along with the objects' positions, so both can be compared.
    auto shown = [&](bool together) {
        view->SetText("");
        if (together)
            chat->OnReceiveMessages(run);
        else
            for (const ChatMessage& m : run) chat->OnReceiveMessage(m);
        // The notice is stamped with the time of day: the two may be a second apart.
        std::string text = view->GetTextWithTokens();
        // Every digit becomes 0, so 10:00:59 and 10:01:00 both read 00:00:00. Digits inside face
        // tokens are levelled in the same way.
        std::replace_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }, '0');
        return std::make_pair(text, ObjectPositions(view));
    };
    const auto alone = shown(false);
    const auto together = shown(true);
    EXPECT_NE(std::string::npos, alone.first.find("客服拒绝接收您的文件!"));
    EXPECT_EQ(4u, alone.second.size());
    EXPECT_EQ(alone.first, together.first);
    EXPECT_EQ(alone.second, together.second);
}

TEST_F(ChatWindowTest, ALongMessageShowsItsBeginningAndANoteWithoutHoldingTheWindow) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    // The five-character piece repeated 20000 times makes 100000 characters between the two
    // markers, so the end marker shows whether the text was cut.
    const std::string body = "开头" + Repeat("很长的消息", 20000) + "结尾";
    chat->OnReceiveMessage(StaffChat(body));
    const std::string shown = ViewText(chat);
    EXPECT_NE(std::string::npos, shown.find("开头很长的消息"));
    EXPECT_EQ(std::string::npos, shown.find("结尾"));
    EXPECT_NE(std::string::npos, shown.find("全文请查看消息记录"));
    CRichEditUI* view = chat->paintManager.Find<CRichEditUI>("msg_textVBox");
    ASSERT_NE(nullptr, view);
    // The extra 200 leave room for what surrounds the message, such as the sender's line and the
    // note about the full text.
    EXPECT_LT(view->GetTextLength(), (long)(kMaxShownMessageChars + 200));
}

// A key pressed with Ctrl held, as Windows delivers it to the focused control.
void PressWithCtrl(HWND target, WPARAM key) {
    BYTE saved[256], held[256];
    ASSERT_TRUE(::GetKeyboardState(saved));
    std::memcpy(held, saved, sizeof held);
    held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
    ASSERT_TRUE(::SetKeyboardState(held));
    // Same order as in PressInSendBox: the key is posted, then handled with Ctrl still marked as
    // down, and the saved state is restored last.
    uitest::PostKey(target, key);
    uitest::Pump();
    ::SetKeyboardState(saved);
}

// What the customer pastes into the send box goes out as it shows there:
// faces copied from the conversation stay faces, and what is typed after a
// paste follows it.
TEST_F(ChatWindowTest, APastedTextIsSentAsItShowsInTheSendBox) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    chat->OnReceiveMessage(StaffChat("您好[img:1]请讲"));
    CImageRichEditUI* view = chat->msgView;
    CImageRichEditUI* box = chat->sendBox;
    ASSERT_TRUE(view && box);
    const long at = (long)view->GetTextW().find(L"您好");
    ASSERT_GE(at, 0);
    view->SetFocus();
    // Positions count a Chinese character as one and a face as one object, so "您好", the face and
    // "请讲" take 2 + 1 + 2 = 5 places.
    view->SetSel(at, at + 5);
    PressWithCtrl(view->GetNativeWindow(), 'C');

    box->SetFocus();
    PressWithCtrl(box->GetNativeWindow(), 'V');
    // Overwrites the copied rich content with plain text, so the second paste brings its face as a
    // token that the box has to turn into an object.
    ASSERT_TRUE(testsupport::SetClipboardText(L"[img:2]再见"));
    PressWithCtrl(box->GetNativeWindow(), 'V');
    ::PostMessageW(box->GetNativeWindow(), WM_CHAR, L'!', 1);
    // The three inputs join in the order given: the copied piece, the pasted token with its text,
    // then the typed character. No separate caret move is made, so each must land behind the one
    // before.
    const std::string sent = "您好[img:1]请讲[img:2]再见!";
    EXPECT_TRUE(uitest::PumpUntil([&] { return box->GetTextWithTokens() == sent; }))
        << box->GetTextWithTokens();
    EXPECT_EQ(2u, ObjectPositions(box).size()) << "both faces show as faces";

    // Taken before sending, because the received message already put a face into the view: with 1
    // there, 3 are expected after the echo.
    const size_t before = ObjectPositions(view).size();
    ASSERT_TRUE(uitest::Click(chat->GetHWND(), "sendBtn"));
    std::vector<testsupport::FakeRequest> posts = WaitForPosts("visitor_chat", 1);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(U8(sent), posts[0].Form("msgBody"));
    EXPECT_EQ(before + 2, ObjectPositions(view).size()) << "the echo shows both faces";
}

// Two close requests in a row may send one notice between them, because the second finds the
// window already hidden. Showing the window again allows one more, which brings the total to 2.
TEST_F(ChatWindowTest, ClosingHidesAndSendsTheClosingNoticeOncePerShowing) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // Set beforehand so that the empty value checked after closing proves that closing cleared it.
    // The draft in the send box serves the same end.
    SetHotlineChatPeerId("2001");
    Type(chat, "草稿");
    for (int i = 0; i < 2; ++i) {
        ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
        ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindowVisible(hwnd); }));
    }
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ("", chat->sendBox->GetText());
    EXPECT_EQ("", GetHotlineChatPeerId());
    EXPECT_EQ(1u, WaitForPosts("five_min_inform", 1).size());

    Contact again = Staff("1001", 1, 3, 1);
    g_contactWindows->OpenContactWindow(again, "", 0, false);
    // Clicks the old handle: re-opening the same contact shows the hidden window again instead of
    // making another. This time the button closes it rather than WM_CLOSE.
    ASSERT_TRUE(uitest::Click(hwnd, "closebtn"));
    EXPECT_EQ(2u, WaitForPosts("five_min_inform", 2).size());
}

TEST_F(ChatWindowTest, ClosingAndTheSessionsEndNeverWaitForTheClosingNotice) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // The server takes the notices and never answers while the test runs.
    const int rule = Server().HangNext("M", "/morvekpost", "", 2);
    ASSERT_NE(0, rule);
    ASSERT_TRUE(uitest::Click(hwnd, "closebtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !::IsWindowVisible(hwnd); }));
    std::vector<testsupport::FakeRequest> held = WaitForPosts("five_min_inform", 1);
    ASSERT_EQ(1u, held.size());
    // A status of 0 marks a request that was received but not yet answered, so the window was
    // hidden while its notice was still waiting.
    EXPECT_EQ(0, held[0].status);

    Contact again = Staff("1001", 1, 3, 1);
    g_contactWindows->OpenContactWindow(again, "", 0, false);
    ASSERT_TRUE(uitest::PumpUntil([&] { return ::IsWindowVisible(hwnd) != FALSE; }));
    g_contactWindows->CloseAll();
    // CloseAll destroys the window, where the close button merely hid it. Both notices are still
    // unanswered, as the status of the second one shows afterwards.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !::IsWindow(hwnd); }));
    held = WaitForPosts("five_min_inform", 2);
    ASSERT_EQ(2u, held.size());
    EXPECT_EQ(0, held[1].status);
    // Ends the hold so that the waiting requests can finish before the test is torn down.
    Server().Release(rule);
}

TEST_F(ChatWindowTest, HistoryPagesReadFromTheOldest) {
    MsgDbHandle db = AppContext::GetInstance().GetMsgDb();
    // Thirteen messages dated today, one minute apart, so their numbers follow their times and
    // show which page is on screen.
    for (int i = 1; i <= 13; ++i) {
        ChatMessage m;
        m.msgFromId = "1001";
        m.msgFromName = "王五";
        m.msgToId = visitorId_;
        m.msgToName = "张三";
        m.msgType = "customservice_chat";
        char time[32];
        snprintf(time, sizeof time, "%s 10:%02d:00", FormatDateMonthsFromNow(0).c_str(), i);
        m.time = time;
        m.msgBody = "第" + std::to_string(i) + "条";
        ASSERT_TRUE(InsertOnlineServiceMsg(db, "1001", false, m));
    }
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    RECT before = {};
    ::GetClientRect(hwnd, &before);
    // What the user is typing stays through opening and paging.
    Type(chat, "还没发出的话");
    ASSERT_TRUE(uitest::Click(hwnd, "showHistory"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(hwnd, "rightChatLayoutID"); }));
    RECT wide = {};
    ::GetClientRect(hwnd, &wide);
    // A client rectangle starts at 0, so its right edge is the width; the column adds 235 to it.
    EXPECT_EQ(before.right + 235, wide.right);

    // Pages hold six messages, and the newest page carries the highest number: page 3 has 8 to 13,
    // page 2 has 2 to 7 and page 1 has message 1 alone. "lbtnNext" therefore leads to older
    // messages and lower page numbers.
    const struct {
        const char* click;
        const char* label;
        const char* first;
        const char* last;
        bool back;
        bool forward;
    } steps[] = {
        {nullptr, "第3页/共3页  共13条记录", "第8条", "第13条", false, true},
        {"lbtnNext", "第2页/共3页  共13条记录", "第2条", "第7条", true, true},
        {"lbtnLast", "第1页/共3页  共13条记录", "第1条", "第1条", true, false},
        {"lbtnFirst", "第3页/共3页  共13条记录", "第8条", "第13条", false, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.label);
        // The first step has no click: it checks the page shown right after the column opens.
        if (s.click) {
            ASSERT_TRUE(uitest::Click(hwnd, s.click));
        }
        ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::Text(hwnd, "lbtnText") == s.label; }));
        const std::string text = ViewText(chat, "viewKhlyVbox");
        EXPECT_NE(std::string::npos, text.find(s.first));
        // Adding 1 serves two cases. If the last text is missing, npos + 1 wraps to 0 and the
        // check fails. If first and last are the same message, as on page 1, the equal positions
        // still pass.
        EXPECT_LT(text.find(s.first), text.rfind(s.last) + 1);
        // A button counts as usable when its disabled bit is clear. "back" stands for the way to
        // newer messages and "forward" for the way to older ones.
        EXPECT_EQ(s.back, (uitest::State(hwnd, "lbtnPrevious") & UISTATE_DISABLED) == 0);
        EXPECT_EQ(s.forward, (uitest::State(hwnd, "lbtnNext") & UISTATE_DISABLED) == 0);
        EXPECT_EQ("还没发出的话", chat->sendBox->GetText());
    }
    // Page 0 is shown as the first query page.
    chat->ShowHistoryPage(0);
    EXPECT_EQ("第3页/共3页  共13条记录", uitest::Text(hwnd, "lbtnText"));

    ASSERT_TRUE(uitest::Click(hwnd, "showHistory"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !uitest::IsShown(hwnd, "rightChatLayoutID"); }));
    RECT narrow = {};
    ::GetClientRect(hwnd, &narrow);
    EXPECT_EQ(before.right, narrow.right);
}

TEST_F(ChatWindowTest, ClosingTheHistoryColumnGivesBackTheWidthOpeningAdded) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    const int work = WorkAreaWidth(hwnd);
    // The widest start is clamped at the work area when the column opens.
    for (int width : {573, 700, work - 100}) {
        SCOPED_TRACE(width);
        RECT wr = {};
        ::GetWindowRect(hwnd, &wr);
        ::SetWindowPos(hwnd, nullptr, 0, 0, width, wr.bottom - wr.top, SWP_NOZORDER | SWP_NOMOVE);
        const SIZE start = ClientSize(hwnd);
        // Window width and client width are expected to be equal, so the widths below can be
        // reckoned from the value passed to SetWindowPos.
        ASSERT_EQ(width, start.cx);
        // The second round shows whether a small difference is left behind by opening and closing.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(uitest::Click(hwnd, "showHistory"));
            ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(hwnd, "rightChatLayoutID"); }));
            // From 573 the window grows to 808. In a work area of 1920 the widest start is 1820,
            // and 1820 + 235 is cut to 1920. Closing must then take off the 100 really added, not
            // 235, to get back to 1820.
            EXPECT_EQ(std::min(width + 235, work), ClientSize(hwnd).cx);
            EXPECT_EQ(start.cy, ClientSize(hwnd).cy);
            ASSERT_TRUE(uitest::Click(hwnd, "showHistory"));
            ASSERT_TRUE(uitest::PumpUntil([&] { return !uitest::IsShown(hwnd, "rightChatLayoutID"); }));
            EXPECT_EQ(start.cx, ClientSize(hwnd).cx);
            EXPECT_EQ(start.cy, ClientSize(hwnd).cy);
        }
    }
}

// The first rating is posted and thanked for; the second click on the same day gets a different
// tip and must not reach the server.
TEST_F(ChatWindowTest, OneRatingPerContactAndDay) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    ASSERT_TRUE(ShowRatingPage(hwnd));
    ASSERT_TRUE(uitest::Click(hwnd, "satisfactionBtn3"));
    ASSERT_TRUE(uitest::Click(hwnd, "optionBtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::Text(hwnd, "tipsText") == "谢谢您的参与。"; }));
    std::vector<testsupport::FakeRequest> rated = Posts("visitor_appraisal");
    ASSERT_EQ(1u, rated.size());
    // The level posted matches the number in the name of the button clicked.
    EXPECT_EQ("3", rated[0].Form("appraisalLevel"));

    ASSERT_TRUE(uitest::Click(hwnd, "optionBtn"));
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return uitest::Text(hwnd, "tipsText") == "您今天已经对该客服人员做了评价。"; }));
    EXPECT_EQ(1u, Posts("visitor_appraisal").size());
}

TEST_F(ChatWindowTest, AFailedRatingIsShownAndLeavesTheDayOpen) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    ASSERT_TRUE(ShowRatingPage(hwnd));
    ASSERT_TRUE(uitest::Click(hwnd, "satisfactionBtn2"));
    ASSERT_NE(0, Server().FailNext("M", "/morvekpost", "", 500));
    // Emptied so that the check after the failure can tell that no thanks were shown.
    uitest::Find(hwnd, "tipsText")->SetText("");
    ASSERT_TRUE(uitest::Click(hwnd, "optionBtn"));
    EXPECT_TRUE(ViewShows(chat, "该“一般”消息发送失败！"));
    EXPECT_EQ("", uitest::Text(hwnd, "tipsText"));
    // The failed rating left no row, and the next attempt is accepted. The row appears with the
    // success checked at the end.
    EXPECT_TRUE(Rows("SELECT * FROM TB_Appraisal_Msg").empty());

    ASSERT_TRUE(uitest::Click(hwnd, "optionBtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::Text(hwnd, "tipsText") == "谢谢您的参与。"; }));
    std::vector<testsupport::FakeRequest> rated = Posts("visitor_appraisal");
    // The log holds the failed attempt too, so the accepted rating is the second entry.
    ASSERT_EQ(2u, rated.size());
    EXPECT_EQ("2", rated[1].Form("appraisalLevel"));
    EXPECT_EQ(1u, Rows("SELECT * FROM TB_Appraisal_Msg").size());
}

// Picks an item of a combo as the user does: a click opens its list, a click
// on the item chooses it.
void ChooseInCombo(HWND hwnd, const char* name, int index) {
    auto* combo = dynamic_cast<CComboUI*>(uitest::Find(hwnd, name));
    ASSERT_NE(nullptr, combo);
    ::SetForegroundWindow(hwnd);
    ASSERT_TRUE(uitest::Click(hwnd, name));
    HWND drop = nullptr;
    // The predicate also stores the handle it finds, because the list is a window of its own that
    // exists only after the click.
    ASSERT_TRUE(uitest::PumpUntil([&] { return (drop = uitest::FindShownWindow("ComboWnd")) != nullptr; }));
    // Aims at the middle of the item: one pixel at the top, the items above, then half an item.
    // With an item height of 20, index 5 gives y = 1 + 100 + 10 = 111.
    const LPARAM at = MAKELPARAM(10, 1 + index * combo->itemHeight + combo->itemHeight / 2);
    ::PostMessageW(drop, WM_MOUSEMOVE, 0, at);
    ::PostMessageW(drop, WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(uitest::PumpUntil([&] { return combo->GetCurSel() == index && !combo->IsDroppedDown(); }));
}

// Selects the first place where the view holds the text; false when it does not.
bool SelectInView(CRichEditUI* view, const std::string& text) {
    // View positions count wide characters, so the length is converted first: "字体测试" is 8 bytes in
    // GBK but 4 positions. Called without a buffer, the function just returns that length.
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), (int)text.size(), nullptr, 0);
    for (long at = 0; at + wide <= view->GetTextLength(); ++at) {
        view->SetSel(at, at + wide);
        // The match stays selected on return, and the caller reads the character format from that
        // selection.
        if (view->GetSelText() == text) return true;
    }
    return false;
}

TEST_F(ChatWindowTest, TheFontButtonOpensTheBarAndItsChoicesAreUsedAndKept) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    EXPECT_FALSE(uitest::IsShown(hwnd, "fontbar"));
    ASSERT_TRUE(uitest::Click(hwnd, "fontbtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(hwnd, "fontbar"); }));
    // SetUp tries to delete user.ini, so these are the values a user without saved choices sees.
    EXPECT_EQ("微软雅黑", uitest::Text(hwnd, "font_type"));
    EXPECT_EQ("12", uitest::Text(hwnd, "font_size"));

    ChooseInCombo(hwnd, "font_type", 1);
    ChooseInCombo(hwnd, "font_size", 5);
    ASSERT_TRUE(uitest::Click(hwnd, "boldbtn"));
    // The click is handled through the message loop; once fontBold is set, the saved values can be
    // read.
    ASSERT_TRUE(uitest::PumpUntil([&] { return chat->fontBold; }));
    const AppContext& app = AppContext::GetInstance();
    EXPECT_EQ("宋体", app.ReadUserIni("UserFont", "font_face_name"));
    EXPECT_EQ("16", app.ReadUserIni("UserFont", "font_size"));
    EXPECT_EQ("true", app.ReadUserIni("UserFont", "bold"));

    // The user's own line shows in the chosen font; the message carries none.
    Type(chat, "字体测试");
    ASSERT_TRUE(uitest::Click(hwnd, "sendBtn"));
    ASSERT_TRUE(ViewShows(chat, "字体测试"));
    ASSERT_TRUE(SelectInView(chat->msgView, "字体测试"));
    CHARFORMAT2W format = {};
    // The control tells the CHARFORMAT versions apart by this size, so it is set before the format
    // is requested.
    format.cbSize = sizeof format;
    ASSERT_TRUE(chat->msgView->GetSelectionCharFormat(format));
    EXPECT_STREQ(L"宋体", format.szFaceName);
    EXPECT_NE(0u, format.dwEffects & CFE_BOLD);
    std::vector<testsupport::FakeRequest> posts = WaitForPosts("visitor_chat", 1);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(U8("字体测试"), posts[0].Form("msgBody"));

    // A second click closes the bar; changes then are no longer saved.
    ASSERT_TRUE(uitest::Click(hwnd, "fontbtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !uitest::IsShown(hwnd, "fontbar"); }));
    auto* italic = dynamic_cast<COptionUI*>(uitest::Find(hwnd, "italicbtn"));
    ASSERT_NE(nullptr, italic);
    // Selected directly because the button is hidden along with the bar and cannot be clicked. The
    // window's own flag follows the change, while the value in user.ini stays as it was.
    italic->Selected(true);
    EXPECT_TRUE(chat->fontItalic);
    EXPECT_EQ("false", app.ReadUserIni("UserFont", "italic"));
}

TEST_F(ChatWindowTest, TheLayoutsRichEditsAreMadeWhateverTheCaseOfTheirClass) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    for (const char* name : {"ImageRichEdit", "imagerichedit", "IMAGERICHEDIT"}) {
        // The caller owns the control it gets back, so the unique_ptr frees it after the type
        // check.
        std::unique_ptr<CControlUI> made(chat->CreateControl(name));
        EXPECT_NE(nullptr, dynamic_cast<CImageRichEditUI*>(made.get())) << name;
    }
    // A class name the window does not handle itself yields null, so there is nothing to free.
    EXPECT_EQ(nullptr, chat->CreateControl("RichEdit"));
}

TEST_F(ChatWindowTest, TheTipsBarFadesInAndTheCloseButtonJumpsToTheFadeOut) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // Opening the window shows this tip without any action by the user, so the fade can be watched
    // from here.
    EXPECT_EQ("交谈中请勿发送密码,勿轻信汇款、中奖信息,勿轻易拨打陌生电话.",
              uitest::Text(hwnd, "tipsText"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(hwnd, "tipsBox"); }));
    ASSERT_TRUE(uitest::Click(hwnd, "tipsclosebtn"));
    EXPECT_TRUE(uitest::PumpUntil([&] { return !uitest::IsShown(hwnd, "tipsBox"); }, 5000));
    // The tick is back at 0 once the bar is gone, so a later tip starts its fade from the
    // beginning.
    EXPECT_EQ(0, chat->tipsTick);
}

// A message while the tips bar is shown, holding or fading out, shows its tip
// from the start of the fade, for the tip's whole time; the conversation
// below is never resized.
TEST_F(ChatWindowTest, AMessageWhileTheTipsBarIsShownShowsItsTipItsWholeTime) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // Waits until the opening tip is past its fade-in, so that the tick values set below replace a
    // running display.
    ASSERT_TRUE(uitest::PumpUntil([&] { return chat->tipsTick > 10; }, 5000));
    CRichEditUI* view = chat->paintManager.Find<CRichEditUI>("msg_textVBox");
    ASSERT_NE(nullptr, view);
    for (int tick : {50, 105}) {
        SCOPED_TRACE(tick);
        // Puts the bar straight into the wanted phase instead of waiting for it: 50 is in the
        // holding time and 105 in the fade-out.
        chat->tipsTick = tick;
        PaintCounter counter(view->GetNativeWindow());
        chat->OnReceiveMessage(StaffChat("又一条"));
        EXPECT_EQ(0, chat->tipsTick) << "the fade starts again";
        // The predicate is never true, so this pumps messages for the full 400 ms. The tick may
        // have reached 10 at most by then, which shows that it restarted and did not go on from 50
        // or 105.
        uitest::PumpUntil([] { return false; }, 400);
        EXPECT_TRUE(uitest::IsShown(hwnd, "tipsBox"));
        EXPECT_LE(chat->tipsTick, 10);
        EXPECT_EQ(0, counter.sizes);
    }
}

// Only the user resizes the conversation view: a tip coming and going, the
// font bar and the history column opening and closing leave its native
// window where it is (a rich edit given its rectangle anew, even the same
// one, lays out all its text again: seconds in a long conversation).
TEST_F(ChatWindowTest, TipsTheFontBarAndTheHistoryColumnLeaveTheConversationsSize) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    CRichEditUI* view = chat->paintManager.Find<CRichEditUI>("msg_textVBox");
    ASSERT_NE(nullptr, view);
    // The opening tip is let in first, so its arrival is not counted against the first case.
    ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(hwnd, "tipsBox"); }));
    RECT sendBox = uitest::Rect(hwnd, "sendContentTextArea");
    // The cases build on each other and must keep this order: the bar and the column are opened by
    // one case and closed by the next. Each action returns false when its click or its wait fails.
    const struct {
        const char* what;
        std::function<bool()> act;
    } cases[] = {
        {"a tip comes and goes",
         [&] {
             chat->ShowTips("一次只能发送200个字符!");
             return uitest::PumpUntil([&] { return uitest::IsShown(hwnd, "tipsBox"); }) &&
                    uitest::Click(hwnd, "tipsclosebtn") &&
                    uitest::PumpUntil([&] { return !uitest::IsShown(hwnd, "tipsBox"); });
         }},
        {"the font bar opens",
         [&] {
             return uitest::Click(hwnd, "fontbtn") &&
                    uitest::PumpUntil([&] { return uitest::IsShown(hwnd, "fontbar"); });
         }},
        {"the font bar closes",
         [&] {
             return uitest::Click(hwnd, "fontbtn") &&
                    uitest::PumpUntil([&] { return !uitest::IsShown(hwnd, "fontbar"); });
         }},
        {"the history column opens",
         [&] {
             return uitest::Click(hwnd, "showHistory") &&
                    uitest::PumpUntil([&] { return uitest::IsShown(hwnd, "rightChatLayoutID"); });
         }},
        {"the history column closes",
         [&] {
             return uitest::Click(hwnd, "showHistory") &&
                    uitest::PumpUntil([&] { return !uitest::IsShown(hwnd, "rightChatLayoutID"); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new counter for each case starts from zero, so a failure points to the action named in
        // the trace.
        PaintCounter counter(view->GetNativeWindow());
        ASSERT_TRUE(c.act());
        // Handles what the action left in the queue before the counts are read.
        uitest::Pump();
        EXPECT_EQ(0, counter.positions);
        EXPECT_EQ(0, counter.sizes);
    }
    // The font bar took its room from the send box, which has it back.
    const RECT now = uitest::Rect(hwnd, "sendContentTextArea");
    // Compares heights, because the bar opens and closes above or below the box and the width is
    // not at issue.
    EXPECT_EQ(sendBox.bottom - sendBox.top, now.bottom - now.top);
}

// The longest tip, the security warning, is read whole in the bar at the
// window's default width and with the history column open.
TEST_F(ChatWindowTest, TheSecurityTipIsReadWholeAtEveryWidth) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    const std::string tip = "交谈中请勿发送密码,勿轻信汇款、中奖信息,勿轻易拨打陌生电话.";
    for (bool history : {false, true}) {
        SCOPED_TRACE(history);
        // Opened by a direct call, since the button is covered by the history tests.
        if (history) chat->ShowHistoryPanel(true);
        chat->ShowTips(tip);
        ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(hwnd, "tipsBox"); }));
        EXPECT_TRUE(uitest::TextFits(hwnd, "tipsText", tip));
        // The counter-check: three times the text must not fit, which shows that TextFits can say
        // no at this width.
        EXPECT_FALSE(uitest::TextFits(hwnd, "tipsText", tip + tip + tip)) << "three lines";
    }
}

TEST_F(ChatWindowTest, ASkinBroadcastRepaintsTheBackgroundAndIsKept) {
    CChatWinDialog* chat = Open(Staff("1001", 1, 3, 1));
    ASSERT_NE(nullptr, chat);
    HWND hwnd = chat->GetHWND();
    // The second case has no image, so it also checks that the picture set by the first is taken
    // away and the plain colour remains.
    const struct {
        const char* image;
        DWORD color;
        // The background gets more than the file name: the window adds a corner setting to it. An
        // empty name stays empty, without that setting.
        const char* shown;
    } cases[] = {
        {"Skin\\bg1.png", 0xFF336699, "file='Skin\\bg1.png' corner='600,200,1,1'"},
        {"", 0xFF112233, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        SkinChangedParam skin;
        skin.bkImage = c.image;
        skin.bkColor = c.color;
        // The result is checked without pumping, so the broadcast has to reach the window before
        // the call returns.
        g_skinObserver.Broadcast(skin);
        CControlUI* bg = uitest::Find(hwnd, "bg");
        ASSERT_NE(nullptr, bg);
        EXPECT_EQ(c.shown, bg->GetBkImage());
        EXPECT_EQ(c.color, bg->GetBkColor());
        // The window's own re-application uses the new skin too.
        bg->SetBkColor(0);
        chat->ApplySkinBackground();
        EXPECT_EQ(c.color, bg->GetBkColor());
        EXPECT_EQ(c.image, chat->skinImage);
    }
}

}  // namespace
}  // namespace chat
