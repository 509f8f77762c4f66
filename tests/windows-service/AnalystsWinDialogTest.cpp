// The expert consultation window, its answer poll, history panel and the
// disclaimer, against the fake servers and driven by real clicks.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ServiceWindowsFixture.h"
#include "core/AppContext.h"
#include "kit/UITest.h"
#include "kit/UIlib.h"
#include "ui/SkinBroadcast.h"
#include "windows/AnalystsWinDialog.h"
#include "windows/DisclaimerDialog.h"

namespace svcwin {
namespace {

// The default status 1 is an adviser who takes questions. RefusedFailedAndOfflineQuestions passes
// 0, for which the title ends in (离线) and sending is refused, and 2, for which it ends in (忙碌) and
// sending still works. The id comes back as the expertId of saves and history requests, so
// changing it means changing those checks too.
Contact Adviser(int status = 1) {
    Contact c;
    c.id = "3001";  // an adviser of the fake server
    c.userCategory = 2;
    c.entryType = 3;
    c.onlineStatus = status;
    c.realName = "陈分析";
    c.certificatenum = "S0001";
    c.branchName = "研究所";
    c.introduce = "擅长技术分析";
    return c;
}

// Holds one consultation window for a test. Open builds it, Ask and Type drive it as a user would,
// Answer acts on the server side, and View reads the conversation back. The tests read
// pendingQuestions and heldQuestions under the window's viewLock, and let go of the lock before
// they pump messages again, since std::mutex is not recursive.
class AnalystsWinDialogTest : public ServiceWindowTest {
protected:
    void TearDown() override {
        // Closes a disclaimer left open by a test that ended early. The global has to be null
        // whenever no dialog exists, or this would call into a destroyed one.
        if (g_disclaimerDialog) {
            EXPECT_TRUE(CloseAndWait(g_disclaimerDialog->GetHWND()));
        }
        if (window_) {
            // The close button merely hides this window and leaves its HWND alive, as
            // ClosingForgetsPendingQuestions checks. The flag is therefore set before the close
            // that has to end it.
            window_->forceClose = true;
            EXPECT_TRUE(CloseAndWait(window_->GetHWND()));
        }
        ServiceWindowTest::TearDown();
    }

    // Stores the window in window_ as well as returning its handle, so a second call in the same
    // test needs the first window to be gone, or TearDown loses sight of it. The wait for sendBtn
    // makes the controls usable on return. It is an EXPECT because gtest's ASSERT macros need a
    // function returning void; after a failure the handle still comes back and the test goes on.
    HWND Open(const Contact& adviser = Adviser(), const UserProfile& profile = Customer()) {
        window_ = static_cast<CAnalystsWinDialog*>(MakeAnalystsWindow(profile, "", 0, adviser));
        HWND w = window_->Create(nullptr, "", 0x10CF0000, 0x60000, 0, 0, 0, 0);
        window_->CenterWindow();
        window_->ShowWindow(true, true);
        g_skinObserver.AddReceiver(window_);
        EXPECT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(w, "sendBtn"); }));
        return w;
    }

    static std::string View(HWND w) { return uitest::Text(w, "msg_textVBox"); }
    static void Type(HWND w, const std::string& t) { SetText(w, "sendContentTextArea", t); }
    // Counts save requests that reached the server, answered or not. A save stalled by HangNext
    // already counts, which lets tests wait for "sent" apart from "has its id".
    size_t Questions() { return Server().Log("W", "/consult.do", "saveExpertConsult").size(); }

    // Sends a question and waits until the window has its id pending.
    std::string Ask(HWND w, const std::string& text) {
        // The number of saves so far also serves as the lower bound for the pending ones. For a
        // third question before is 2, so the wait wants 3 saves and at least 3 pending ids. Ask
        // thus fits only while every earlier question of the test is still pending: after an
        // answer or a close has removed one, the second condition would not be met.
        size_t before = Questions();
        Type(w, text);
        EXPECT_TRUE(uitest::Click(w, "sendBtn"));
        EXPECT_TRUE(uitest::PumpUntil([&] {
            std::lock_guard<std::mutex> lock(window_->viewLock);
            return Questions() == before + 1 && window_->pendingQuestions.size() > before;
        }));
        // The window is not asked for the id; it is taken from the server's last stored
        // consultation, the one just saved. An empty result means that nothing was stored.
        Json::Value state = Server().Call("/state");
        const Json::Value& consults = state["consults"];
        return consults.empty() ? "" : consults[consults.size() - 1]["id"].asString();
    }

    // Files the answer at the server and does not touch the window, which has to find it by its
    // poll or by loading the latest entries. Callers therefore wait for the text in View
    // afterwards. A null reply from the server gives false.
    bool Answer(const std::string& id, const std::string& text) {
        Json::Value a;
        a["questionId"] = id;
        a["notice"] = U8(text);
        a["realName"] = U8("陈分析");
        return !Server().Call("/consult_answer", a).isNull();
    }

    // The window reopened with its first page of the latest entries held at
    // the server; the page's rule, to let it go (0 on failure).
    int ReopenWithThePageHeld() {
        // Needs a window that is already open. Closing first makes the following Activate a new
        // opening with its own load.
        HWND w = window_->GetHWND();
        if (!ClickAndWait(w, "closeBtn", [&] { return !IsWindowVisible(w); })) return 0;
        // Armed after the close and before Activate, so that the rule catches the load of the
        // reopening. The count is taken at the same point, because earlier loads are in the log
        // too.
        int hang = Server().HangNext("W", "/consult.do", "getExpertConsult");
        size_t loads = Server().Log("W", "/consult.do", "getExpertConsult").size();
        window_->Activate();
        if (!uitest::PumpUntil([&] {
                return Server().Log("W", "/consult.do", "getExpertConsult").size() > loads;
            }))
            return 0;
        return hang;
    }

    // Null means there is nothing for TearDown to close. A test whose window has already ended
    // must set it back to null itself.
    CAnalystsWinDialog* window_ = nullptr;
};

TEST_F(AnalystsWinDialogTest, TitleAndQuestionLengths) {
    HWND w = Open();
    EXPECT_EQ(uitest::Text(w, "title"), "您正在对专家 陈分析　进行咨询");
    // The two rows sit on either side of the limit: 200 characters go out, 201 are refused with a
    // tip.
    struct Case {
        std::string text;
        bool sent;
    } cases[] = {{std::string(200, 'q'), true}, {std::string(201, 'q'), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        size_t before = Questions();
        Type(w, c.text);
        ASSERT_TRUE(uitest::Click(w, "sendBtn"));
        if (c.sent) {
            ASSERT_TRUE(uitest::PumpUntil([&] { return Questions() == before + 1; }));
            EXPECT_EQ(Server().Log("W", "/consult.do", "saveExpertConsult").back().Form("expertId"),
                      "3001");
            // A sent question empties the input box, while the refused one below stays there for
            // the user to shorten.
            EXPECT_EQ(uitest::Text(w, "sendContentTextArea"), "");
        } else {
            // The tip is awaited before the saves are counted. It shows that the click has been
            // handled, so an unchanged count means a refusal and not a click still in the queue.
            ASSERT_TRUE(uitest::PumpUntil(
                [&] { return uitest::Text(w, "tipsText") == "一次只能发送200个字符!"; }));
            EXPECT_EQ(uitest::Text(w, "sendContentTextArea"), c.text);
            EXPECT_EQ(Questions(), before);
        }
    }
}

// Three questions are pending at once and the last is answered first. Each answer has to be
// inserted below its own question, so the order in the view follows the questions and not the
// arrival of the answers.
TEST_F(AnalystsWinDialogTest, AnswersArriveUnderTheirQuestionsThroughThePoll) {
    HWND w = Open();
    std::string first = Ask(w, "第一个问题");
    std::string second = Ask(w, "第二个问题");
    std::string third = Ask(w, "第三个问题");
    ASSERT_FALSE(first.empty());
    // Answered in reverse order.
    ASSERT_TRUE(Answer(third, "答三"));
    ASSERT_TRUE(Answer(second, "答二"));
    ASSERT_TRUE(Answer(first, "答一"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return View(w).find("答一") != std::string::npos; }, 20000))
        << View(w);
    EXPECT_TRUE(uitest::PumpUntil([&] {
        return View(w).find("答二") != std::string::npos && View(w).find("答三") != std::string::npos;
    }, 20000));
    std::string v = View(w);
    size_t q1 = v.find("第一个问题"), a1 = v.find("答一"), q2 = v.find("第二个问题"),
           a2 = v.find("答二"), q3 = v.find("第三个问题"), a3 = v.find("答三");
    // find gives npos, the largest size_t, for a missing text, so a missing a3 would pass the last
    // comparison. The waits above have already found the three answers, which leaves these lines
    // to check the order alone.
    EXPECT_LT(q1, a1);
    EXPECT_LT(a1, q2);
    EXPECT_LT(q2, a2);
    EXPECT_LT(a2, q3);
    EXPECT_LT(q3, a3);
    EXPECT_NE(v.find("[专家意见，仅供参考，据此操作，风险自负]"), std::string::npos);
    std::lock_guard<std::mutex> lock(window_->viewLock);
    // An answered question leaves the pending set, so the poll has nothing left to ask for.
    EXPECT_TRUE(window_->pendingQuestions.empty());
    auto polls = Server().Log("A", "/morvek");
    ASSERT_FALSE(polls.empty());
    EXPECT_NE(polls[0].query.find("FXS_LY"), std::string::npos);
}

// The first answer goes in above the second question and pushes it down while that question has no
// id yet. Once the id arrives, the second answer must still land below the moved question and not
// at its old place.
TEST_F(AnalystsWinDialogTest, AnAnswerShownWhileTheNextQuestionIsSavedKeepsThatOnesPlace) {
    HWND w = Open();
    std::string first = Ask(w, "第一个问题");
    ASSERT_FALSE(first.empty());
    // Armed after the first Ask, whose save has to come through; the rule then holds the second
    // question's save.
    int hang = Server().HangNext("W", "/consult.do", "saveExpertConsult");
    ASSERT_NE(hang, 0);
    Type(w, "第二个问题");
    ASSERT_TRUE(ClickAndWait(w, "sendBtn", [&] { return Questions() == 2; }));
    ASSERT_TRUE(Answer(first, "答一"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return View(w).find("答一") != std::string::npos; }, 20000))
        << View(w);

    // The second question's id comes back only now.
    ASSERT_TRUE(Server().Release(hang));
    // One entry is the right number here: the first question left the set with its answer, and the
    // second joins it when its id comes back.
    ASSERT_TRUE(uitest::PumpUntil([&] {
        std::lock_guard<std::mutex> lock(window_->viewLock);
        return window_->pendingQuestions.size() == 1;
    }));
    std::string second = Server().Call("/state")["consults"][1]["id"].asString();
    ASSERT_TRUE(Answer(second, "答二"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return View(w).find("答二") != std::string::npos; }, 20000))
        << View(w);
    std::string v = View(w);
    size_t q1 = v.find("第一个问题"), a1 = v.find("答一"), q2 = v.find("第二个问题"),
           a2 = v.find("答二");
    EXPECT_LT(q1, a1) << v;
    EXPECT_LT(a1, q2) << v;
    EXPECT_LT(q2, a2) << v;
    // The notice has to follow the first answer directly. A second answer inserted at a stale
    // place could split the two, which the order checks alone might not show.
    EXPECT_NE(v.find("答一[专家意见，仅供参考，据此操作，风险自负]"), std::string::npos) << v;
}

TEST_F(AnalystsWinDialogTest, RefusedFailedAndOfflineQuestions) {
    HWND w = Open();
    Type(w, "含有违禁词的问题");
    ASSERT_TRUE(uitest::Click(w, "sendBtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] {
        return View(w).find("“含有违禁词的问题”您输入了非法字符,请重新输入!") != std::string::npos;
    })) << View(w);

    // Affects just the next save, so it has to be armed right before the question meant to fail.
    ASSERT_TRUE(Server().FailNext("W", "/consult.do", "saveExpertConsult"));
    Type(w, "没有回答的问题");
    ASSERT_TRUE(uitest::Click(w, "sendBtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] {
        return View(w).find("该“没有回答的问题”消息发送失败！") != std::string::npos;
    })) << View(w);

    Contact offline = Adviser(0);
    window_->UpdateContact(offline);
    EXPECT_EQ(uitest::Text(w, "title"), "您正在对专家 陈分析　进行咨询 (离线)");
    size_t before = Questions();
    Type(w, "离线时的问题");
    ASSERT_TRUE(uitest::Click(w, "sendBtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] {
        return uitest::Text(w, "tipsText") == "对方离线,您不能对专家 陈分析 进行咨询!";
    }));
    EXPECT_EQ(Questions(), before);
    Contact busy = Adviser(2);
    window_->UpdateContact(busy);
    EXPECT_EQ(uitest::Text(w, "title"), "您正在对专家 陈分析　进行咨询 (忙碌)");
    // Nothing is typed again: the click sends the text that the offline refusal left in the box.
    // The status change alone makes the difference between the two clicks.
    ASSERT_TRUE(uitest::Click(w, "sendBtn"));  // a busy adviser takes questions
    EXPECT_TRUE(uitest::PumpUntil([&] { return Questions() == before + 1; }));
}

TEST_F(AnalystsWinDialogTest, ComposerBuildsTheQuestion) {
    HWND w = Open();
    auto* code = dynamic_cast<CEditUI*>(uitest::Find(w, "stockcode"));
    // The characters are posted to the edit's native window, so it has to exist before the loop
    // below.
    ASSERT_TRUE(code && code->GetNativeWindow());
    // Posting WM_CHAR sends the digits through the edit control like real typing, so the composer
    // sees them as the user's changes. The messages are merely queued here; the pump in the next
    // wait delivers them.
    for (char ch : std::string("600000")) PostMessageW(code->GetNativeWindow(), WM_CHAR, ch, 0);
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return uitest::Text(w, "sendContentTextArea") == "请问：600000，？"; }))
        << uitest::Text(w, "sendContentTextArea");
    auto* type = dynamic_cast<CComboUI*>(uitest::Find(w, "questionType"));
    ASSERT_TRUE(type);
    // Index 2 is the entry 能否买入. Choosing it fills the gap before the question mark, turning
    // 请问：600000，？ into 请问：600000，能否买入？ while the code typed before stays.
    type->SelectItem(2);
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return uitest::Text(w, "sendContentTextArea") == "请问：600000，能否买入？"; }))
        << uitest::Text(w, "sendContentTextArea");
}

TEST_F(AnalystsWinDialogTest, ClosingForgetsPendingQuestions) {
    HWND w = Open();
    std::string id = Ask(w, "关闭前的问题");
    // Waits for the window to be hidden. It is not destroyed, which is why the same object can be
    // activated again further down.
    ASSERT_TRUE(ClickAndWait(w, "closeBtn", [&] { return !IsWindowVisible(w); }));
    EXPECT_TRUE(IsWindow(w));
    {
        std::lock_guard<std::mutex> lock(window_->viewLock);
        EXPECT_TRUE(window_->pendingQuestions.empty());
    }
    // The answer arrives while no question is pending, so no poll can match it to one. The
    // reopened window gets the question back from its load of the latest entries.
    ASSERT_TRUE(Answer(id, "迟到的回答"));
    size_t loads = Server().Log("W", "/consult.do", "getExpertConsult").size();
    window_->Activate();
    EXPECT_TRUE(IsWindowVisible(w));
    // The new poll shows the latest consultation again, with its answer.
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return Server().Log("W", "/consult.do", "getExpertConsult").size() > loads; }));
    EXPECT_TRUE(uitest::PumpUntil([&] { return View(w).find("关闭前的问题") != std::string::npos; }))
        << View(w);
}

// A save outlives the opening it was sent from, and its id comes back when a new conversation is
// on show. That id must not become pending there, or its answer would be polled for and shown
// under a question this view does not contain.
TEST_F(AnalystsWinDialogTest, AQuestionOfAnEarlierOpeningGetsNoPlaceInTheNextOne) {
    HWND w = Open();
    int hang = Server().HangNext("W", "/consult.do", "saveExpertConsult");
    ASSERT_NE(hang, 0);
    Type(w, "关闭前发出的问题");
    ASSERT_TRUE(ClickAndWait(w, "sendBtn", [&] { return Questions() == 1; }));
    ASSERT_TRUE(ClickAndWait(w, "closeBtn", [&] { return !IsWindowVisible(w); }));
    size_t loads = Server().Log("W", "/consult.do", "getExpertConsult").size();
    window_->Activate();
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return Server().Log("W", "/consult.do", "getExpertConsult").size() > loads; }));

    // The stalled question's id comes back while the new conversation is open.
    ASSERT_TRUE(Server().Release(hang));
    // True once the log holds n saves and the last of them has a status other than 0. Unlike
    // Questions, it tells a save that was answered from one that merely arrived.
    auto answered = [&](size_t n) {
        auto log = Server().Log("W", "/consult.do", "saveExpertConsult", 0, false);
        return log.size() == n && log.back().status != 0;
    };
    // The stale save has to be finished before the next question is sent. This also fixes the
    // order in the server's state: index 0 is the stale question and index 1 the fresh one.
    ASSERT_TRUE(uitest::PumpUntil([&] { return answered(1); }));
    std::string stale = Server().Call("/state")["consults"][0]["id"].asString();
    Type(w, "重新打开后的问题");
    ASSERT_TRUE(uitest::Click(w, "sendBtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return answered(2); }));
    std::string fresh = Server().Call("/state")["consults"][1]["id"].asString();
    // The stale id is looked for after the fresh one has been registered. Checked earlier, its
    // absence could mean no more than that the window had not handled the reply.
    ASSERT_TRUE(uitest::PumpUntil([&] {
        std::lock_guard<std::mutex> lock(window_->viewLock);
        return window_->pendingQuestions.count(fresh) == 1;
    }));
    {
        std::lock_guard<std::mutex> lock(window_->viewLock);
        EXPECT_EQ(window_->pendingQuestions.count(stale), 0u);
    }

    // Marks the end of the log before the answers are filed, so the loop at the end looks at later
    // polls alone.
    int since = Server().Log().back().seq;
    // The stale answer is filed first. By the time the fresh one shows, a window still polling for
    // the stale id would have had the chance to show that answer too.
    ASSERT_TRUE(Answer(stale, "过期的回答"));
    ASSERT_TRUE(Answer(fresh, "新的回答"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return View(w).find("新的回答") != std::string::npos; },
                                  20000))
        << View(w);
    std::string v = View(w);
    EXPECT_EQ(v.find("过期的回答"), std::string::npos) << v;
    EXPECT_LT(v.find("重新打开后的问题"), v.find("新的回答"));
    for (const auto& poll : Server().Log("A", "/morvek", "", since, false))
        EXPECT_EQ(poll.query.find(stale), std::string::npos) << poll.query;
}

// The latest entries come while a question sent meanwhile is already shown:
// that question is in the page too, and shows once.
TEST_F(AnalystsWinDialogTest, AQuestionSentWhileTheFirstPageLoadsShowsOnce) {
    HWND w = Open();
    ASSERT_FALSE(Ask(w, "较早的问题").empty());
    ASSERT_TRUE(ClickAndWait(w, "closeBtn", [&] { return !IsWindowVisible(w); }));
    int hang = Server().HangNext("W", "/consult.do", "getExpertConsult");
    ASSERT_NE(hang, 0);
    size_t loads = Server().Log("W", "/consult.do", "getExpertConsult").size();
    window_->Activate();
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return Server().Log("W", "/consult.do", "getExpertConsult").size() > loads; }));
    // Sent and saved before the page comes: its id is known.
    Type(w, "加载时发出的问题");
    ASSERT_TRUE(uitest::Click(w, "sendBtn"));
    // Closing emptied the pending set, so the single entry is the question just sent, and its id
    // is known before the page is let go.
    ASSERT_TRUE(uitest::PumpUntil([&] {
        std::lock_guard<std::mutex> lock(window_->viewLock);
        return window_->pendingQuestions.size() == 1;
    }));
    ASSERT_TRUE(Server().Release(hang));
    // The page is newest first: the earlier question shows after the new one.
    ASSERT_TRUE(uitest::PumpUntil([&] { return View(w).find("较早的问题") != std::string::npos; }))
        << View(w);
    // Delivers messages still queued after the earlier question appeared, so that a late second
    // copy would be counted as well.
    uitest::Pump();
    EXPECT_EQ(testsupport::CountOf(View(w), "加载时发出的问题"), 1u) << View(w);
}

// The page comes before the save of a question sent meanwhile has its id
// back, and holds that question: it shows once.
TEST_F(AnalystsWinDialogTest, AQuestionInTheFirstPageBeforeItsIdCameBackShowsOnce) {
    HWND w = Open();
    ASSERT_FALSE(Ask(w, "较早的问题").empty());
    int page = ReopenWithThePageHeld();
    ASSERT_NE(page, 0);
    // Holds back the reply but not the saving: the server's state reaches two consultations while
    // this rule is still in force. The page can therefore contain a question whose id the window
    // does not know yet.
    int save = Server().HangAnswerNext("W", "/consult.do", "saveExpertConsult");
    ASSERT_NE(save, 0);
    Type(w, "加载时发出的问题");
    ASSERT_TRUE(uitest::Click(w, "sendBtn"));
    ASSERT_TRUE(uitest::PumpUntil([&] { return Server().Call("/state")["consults"].size() == 2; }));
    ASSERT_TRUE(Server().Release(page));
    // Accepts either way of handling the page: the earlier question is shown at once, or both
    // entries of the page wait in heldQuestions until the open save has its id. In both cases the
    // new question must stand in the view once.
    ASSERT_TRUE(uitest::PumpUntil([&] {
        std::lock_guard<std::mutex> lock(window_->viewLock);
        return View(w).find("较早的问题") != std::string::npos ||
               window_->heldQuestions.size() == 2;
    })) << View(w);
    EXPECT_EQ(testsupport::CountOf(View(w), "加载时发出的问题"), 1u) << View(w);

    // Its id comes back: the page's other question shows, and this one stays single.
    ASSERT_TRUE(Server().Release(save));
    ASSERT_TRUE(uitest::PumpUntil([&] { return View(w).find("较早的问题") != std::string::npos; }))
        << View(w);
    EXPECT_EQ(testsupport::CountOf(View(w), "加载时发出的问题"), 1u) << View(w);
    // Neither question has an answer, so both have to be pending: the earlier one brought back by
    // the page, and the new one with its late id.
    std::lock_guard<std::mutex> lock(window_->viewLock);
    EXPECT_EQ(window_->pendingQuestions.size(), 2u);
}

// The page brings a question sent meanwhile together with its answer; the
// answer goes under the question shown, which stays single.
TEST_F(AnalystsWinDialogTest, AQuestionInTheFirstPageWithItsAnswerShowsOnce) {
    HWND w = Open();
    // The page is held before the question exists, yet it brings question and answer once
    // released, because both are stored by then.
    int page = ReopenWithThePageHeld();
    ASSERT_NE(page, 0);
    std::string id = Ask(w, "加载时发出的问题");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(Answer(id, "加载时的回答"));
    ASSERT_TRUE(Server().Release(page));
    ASSERT_TRUE(uitest::PumpUntil([&] { return View(w).find("加载时的回答") != std::string::npos; }))
        << View(w);
    uitest::Pump();  // the question, posted after its answer
    EXPECT_EQ(testsupport::CountOf(View(w), "加载时发出的问题"), 1u) << View(w);
    EXPECT_EQ(testsupport::CountOf(View(w), "加载时的回答"), 1u) << View(w);
    EXPECT_LT(View(w).find("加载时发出的问题"), View(w).find("加载时的回答"));
}

// The user asks, closes the window, and the question is refused meanwhile:
// reopening empties the view, and the refusal is told in the new one.
TEST_F(AnalystsWinDialogTest, AQuestionRefusedWhileTheWindowIsClosedIsToldOnReopening) {
    // Taken before the window opens, as the baseline for knowing that no worker runs. The wait
    // below returns to this count, which means the released save's worker has ended.
    long idle = db_.use_count();  // each worker holds the history until it ends
    HWND w = Open();
    int hang = Server().HangNext("W", "/consult.do", "saveExpertConsult");
    ASSERT_NE(hang, 0);
    Type(w, "含有违禁词的问题");
    ASSERT_TRUE(ClickAndWait(w, "sendBtn", [&] { return Questions() == 1; }));
    ASSERT_TRUE(ClickAndWait(w, "closeBtn", [&] { return !IsWindowVisible(w); }));
    ASSERT_TRUE(Server().Release(hang));
    ASSERT_TRUE(uitest::PumpUntil([&] { return db_.use_count() == idle; }));
    // The worker has ended, but what it posted may still be queued. Pumping here lets the hidden
    // window receive the refusal before it is reopened.
    uitest::Pump();

    window_->Activate();
    const std::string told = "“含有违禁词的问题”您输入了非法字符,请重新输入!";
    EXPECT_EQ(testsupport::CountOf(View(w), told), 1u) << View(w);
    // A second close and reopening shows that the refusal is told a single time: the view is
    // emptied again and the message does not come back.
    ASSERT_TRUE(ClickAndWait(w, "closeBtn", [&] { return !IsWindowVisible(w); }));
    window_->Activate();
    EXPECT_EQ(testsupport::CountOf(View(w), told), 0u) << View(w);
}

// No tip is requested here; the test relies on the one the window shows by itself after opening.
// The phases have to run in this order, since the close button can be clicked only while the bar
// is up.
TEST_F(AnalystsWinDialogTest, TipsBarFadesWithTheWholeImages) {
    HWND w = Open();
    auto tick = [&] { return window_->tipsTick; };
    struct Phase {
        const char* name;
        std::function<bool()> reached;
        int iconFade, closeFade;
    } phases[] = {
        // Fully faded in; the images then stay while the tip is held.
        {"held", [&] { return tick() >= 10 && uitest::IsShown(w, "tipsBox"); }, 255, 250},
        // Faded out after a click on the close button; the bar is hidden.
        {"closed", [&] { return tick() == 0 && !uitest::IsShown(w, "tipsBox"); }, 5, 0},
    };
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.name);
        if (std::string(p.name) == "closed") {
            ASSERT_TRUE(uitest::Click(w, "tipsclosebtn"));
        }
        ASSERT_TRUE(uitest::PumpUntil(p.reached, 20000));
        std::string f = std::to_string(p.closeFade);
        // The whole image string is compared, so a fade step that dropped the file name or the
        // source rectangle would fail. The icon's fade stays 5 above the button's in both phases:
        // 255 against 250, then 5 against 0.
        EXPECT_EQ(uitest::Find(w, "tipsBoxIcon")->GetBkImage(),
                  "file='images\\icon_safe.png' fade='" + std::to_string(p.iconFade) + "'");
        auto* close = dynamic_cast<CButtonUI*>(uitest::Find(w, "tipsclosebtn"));
        ASSERT_TRUE(close);
        EXPECT_EQ(close->GetNormalImage(), "file='close.png' source='0,0,12,12' fade='" + f + "'");
        EXPECT_EQ(close->GetHotImage(), "file='close.png' source='12,0,24,12' fade='" + f + "'");
        EXPECT_EQ(close->GetPushedImage(), "file='close.png' source='24,0,36,12' fade='" + f + "'");
    }
}

TEST_F(AnalystsWinDialogTest, HistoryPanelPagesBothTabsIndependently) {
    HWND w = Open();
    for (int i = 0; i < 13; ++i) Ask(w, "历史问题" + std::to_string(i));
    RECT closed;
    GetClientRect(w, &closed);
    // Thirteen questions fill three pages, and the panel opens on the last one, page 3.
    ASSERT_TRUE(ClickAndWait(w, "showHistory", [&] {
        return uitest::Text(w, "lbtnText_my") == "第3页/共3页  共13条记录";
    })) << uitest::Text(w, "lbtnText_my");
    RECT open;
    GetClientRect(w, &open);
    EXPECT_GT(open.right, closed.right);
    EXPECT_TRUE(uitest::IsShown(w, "rightChatLayoutID"));
    EXPECT_FALSE(uitest::IsShown(w, "rightInfoLayoutID"));
    // Paging runs from the highest page number down. On page 3 of 3 the first and previous buttons
    // are disabled, and next leads to page 2.
    EXPECT_FALSE(IsEnabled(w, "lbtnFirst_my"));
    EXPECT_FALSE(IsEnabled(w, "lbtnPrevious_my"));
    ASSERT_TRUE(ClickAndWait(w, "lbtnNext_my", [&] {
        return uitest::Text(w, "lbtnText_my") == "第2页/共3页  共13条记录";
    }));

    ASSERT_TRUE(ClickAndWait(w, "allHistoryViewbtn", [&] {
        return uitest::Text(w, "lbtnText") == "第3页/共3页  共13条记录";
    })) << uitest::Text(w, "lbtnText");
    auto all = Server().Log("W", "/consult.do", "getExpertConsult");
    // The tab for all entries sends an empty userId together with the adviser's id, so the request
    // is not narrowed to the customer.
    EXPECT_EQ(all.back().Param("userId"), "");
    EXPECT_EQ(all.back().Param("expertId"), "3001");
    EXPECT_EQ(uitest::Text(w, "lbtnText_my"), "第2页/共3页  共13条记录");  // untouched

    SetText(w, "sDate", "2030-01-02");
    SetText(w, "eDate", "2030-01-01");
    std::string boxText, boxTitle;
    // Registered before the click that brings up the box. The callback copies the texts and
    // presses OK itself, and the wait below ends once boxText is filled.
    uitest::WhenWindowShown("CTipsBox", [&](HWND box) {
        boxTitle = uitest::Text(box, "title");
        boxText = uitest::Text(box, "tipsText");
        EXPECT_TRUE(uitest::Click(box, "BtnOK"));
    });
    ASSERT_TRUE(ClickAndWait(w, "search", [&] { return !boxText.empty(); }));
    EXPECT_EQ(boxText, "开始日期不能大于截止日期！");
    EXPECT_EQ(boxTitle, "提示");
    // The refused search leaves the tab on the page it had.
    EXPECT_EQ(uitest::Text(w, "lbtnText"), "第3页/共3页  共13条记录");
}

TEST_F(AnalystsWinDialogTest, TheSessionsEndUnderTheStoreBoxOfAHistoryPageWaitsForTheBox) {
    // "my" reads msg.db; "all" files the server's page there.
    for (const char* tab : {"myHistoryViewbtn", "allHistoryViewbtn"}) {
        SCOPED_TRACE(tab);
        HWND w = Open();
        // The opening's load saw an empty server and so writes nothing later.
        ASSERT_TRUE(uitest::PumpUntil(
            [&] { return !Server().Log("W", "/consult.do", "getExpertConsult").empty(); }));
        Ask(w, "历史问题");
        // The tab is chosen while the panel is closed: nothing loads yet.
        auto* option = dynamic_cast<COptionUI*>(uitest::Find(w, tab));
        ASSERT_TRUE(option);
        option->Selected(true);
        // The click that opens the panel starts the history page of the tab chosen above, and the
        // helper ends the window under the box this raises.
        ExpectClosedUnderTheStoreBox(window_,
                                     [&] { ASSERT_TRUE(uitest::Click(w, "showHistory")); });
        // The window is gone by now, so TearDown must not close it again and the next round can
        // open its own.
        window_ = nullptr;
        // The second tab needs an empty server as well: its wait for the opening's load and the
        // counts in Ask start from nothing.
        ASSERT_TRUE(Server().Reset());
    }
}

// The security warning, the longest tip, and the question type's first entry
// are read whole at the default width and with the history open; a tip
// coming and going and the history opening leave the conversation view's
// native window as it was.
TEST_F(AnalystsWinDialogTest, TipsAndTheQuestionTypeAreReadWholeAndMoveNothing) {
    HWND w = Open();
    const std::string tip = "交谈中请勿发送密码,勿轻信汇款、中奖信息,勿轻易拨打陌生电话.";
    auto* view = dynamic_cast<CRichEditUI*>(uitest::Find(w, "msg_textVBox"));
    ASSERT_NE(nullptr, view);
    // Measured once, before any tip or history. Both rounds compare with this rectangle, so the
    // second one also covers the shift that opening the history could cause. GetWindowRect gives
    // screen coordinates, so a move of the whole window would show too.
    RECT before = {};
    ::GetWindowRect(view->GetNativeWindow(), &before);
    for (bool history : {false, true}) {
        SCOPED_TRACE(history);
        if (history) {
            ASSERT_TRUE(uitest::Click(w, "showHistory"));
            ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(w, "rightChatLayoutID"); }));
        }
        window_->ShowTips(tip);
        ASSERT_TRUE(uitest::PumpUntil([&] { return uitest::IsShown(w, "tipsBox"); }));
        EXPECT_TRUE(uitest::TextFits(w, "tipsText", tip));
        EXPECT_TRUE(uitest::TextFits(w, "questionType", "请选择问题类型"));
        ASSERT_TRUE(uitest::Click(w, "tipsclosebtn"));
        // The rectangle is compared after the bar has gone, so the check covers its coming and its
        // going.
        ASSERT_TRUE(uitest::PumpUntil([&] { return !uitest::IsShown(w, "tipsBox"); }));
        RECT after = {};
        ::GetWindowRect(view->GetNativeWindow(), &after);
        EXPECT_TRUE(::EqualRect(&before, &after));
    }
}

TEST_F(AnalystsWinDialogTest, OpeningAndClosingTheHistoryGivesBackTheWindowsSize) {
    HWND w = Open();
    int work = WorkAreaWidth(w);
    // The last width depends on the screen: a work area of 1920 gives 1820, which leaves the panel
    // just 100 beside the window.
    for (int width : {573, 700, work - 100}) {
        SCOPED_TRACE(width);
        ExpectHistoryToggleKeepsSize(w, width, 235);
    }
}

TEST_F(AnalystsWinDialogTest, EachSendKeySendsOnlyWhenItIsTheChosenOne) {
    HWND w = Open();
    // Questions is handed over as the counter by which the shared check sees whether a key press
    // sent anything.
    ExpectOnlyTheChosenKeySends(w, "热键发送的问题", [this] { return Questions(); });
}

TEST_F(AnalystsWinDialogTest, DisclaimerOpensOnceAndClosesWithEsc) {
    HWND w = Open();
    ASSERT_TRUE(ClickAndWait(w, "disclaimerBtn", [] { return g_disclaimerDialog != nullptr; }));
    CDisclaimerDialog* first = g_disclaimerDialog;
    HWND d = first->GetHWND();
    // The second click has to bring the existing dialog to the front. Comparing the pointer
    // afterwards shows that no second dialog replaced it.
    ASSERT_TRUE(ClickAndWait(w, "disclaimerBtn", [&] { return GetForegroundWindow() == d; }));
    EXPECT_EQ(g_disclaimerDialog, first);
    char title[64] = {0};
    GetWindowTextA(d, title, sizeof title);
    EXPECT_STREQ(title, "免责声明");

    uitest::PostKey(d, VK_ESCAPE);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !IsWindow(d); }));
    // Closing has to clear the global, since the button decides by it and TearDown calls through
    // it.
    EXPECT_EQ(g_disclaimerDialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(w));  // the consultation stays as it was

    // Opens a new dialog after the Esc and ends it by its button this time. Unlike the
    // consultation window, the disclaimer is destroyed by closeBtn and not hidden.
    ASSERT_TRUE(ClickAndWait(w, "disclaimerBtn", [] { return g_disclaimerDialog != nullptr; }));
    HWND again = g_disclaimerDialog->GetHWND();
    ASSERT_TRUE(ClickAndWait(again, "closeBtn", [&] { return !IsWindow(again); }));
    EXPECT_EQ(g_disclaimerDialog, nullptr);
}

TEST_F(AnalystsWinDialogTest, InternalStaffNeitherPollsNorSends) {
    UserProfile p = Customer();
    p.isInternalStaff = true;
    HWND w = Open(Adviser(), p);
    EXPECT_EQ(uitest::Text(w, "tipsText"), "内部员工不能使用该功能!");
    // The same tip is already there from opening. Clearing it makes sure that the text awaited
    // next was set by the click.
    SetText(w, "tipsText", "");
    Type(w, "内部员工的问题");
    ASSERT_TRUE(ClickAndWait(
        w, "sendBtn", [&] { return uitest::Text(w, "tipsText") == "内部员工不能使用该功能!"; }));
    // Not a single consult request was made, so besides the refused question the load of the
    // latest entries on opening is left out for staff too.
    EXPECT_TRUE(Server().Log("W", "/consult.do").empty());
}

}  // namespace
}  // namespace svcwin
