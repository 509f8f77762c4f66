// The notice stand-in's check: it asks the announcement server for the
// customer's new notices, shows them in its own window when prompting is
// on, and EndCheck stops and joins its worker, even mid-request.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "StandinTestSupport.h"
#include "service/NoticeLibrary.h"
#include "ui/OnlineTipsBox.h"
#include "tests/support/FakeServer.h"

using standintest::CallNames;
using standintest::ReadCallLog;
using standintest::ScopedEnv;

namespace {

const wchar_t kToastClass[] = L"StandinNoticeToast";

// The toast of this process: a client started by another test beside this one
// may have its own.
HWND OwnToast() {
    HWND h = nullptr;
    while ((h = FindWindowExW(nullptr, h, kToastClass, nullptr))) {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid == GetCurrentProcessId()) return h;
    }
    return nullptr;
}

class NoticeCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs.ok()) << fs.LastError();
        ASSERT_TRUE(fs.Reset());
        ASSERT_NE(g_noticeModule, nullptr);
        NoticeSetServerUrl(fs.Host("A"));
    }
    void TearDown() override { NoticeEndCheck(); }

    std::string AddNotice(const std::string& subject, const std::string& account) {
        Json::Value n;
        n["subject"] = testsupport::AnsiToUtf8Text(subject);
        n["notice"] = testsupport::AnsiToUtf8Text("正文");
        n["khh"] = account;
        return fs.Call("/notice", n)["id"].asString();
    }
    size_t Logged(const std::string& call) {
        std::vector<std::string> calls = CallNames(ReadCallLog(logPath));
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
    // Calls whose line begins with `prefix` (a notice of any id, say).
    size_t LoggedStartingWith(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& c : CallNames(ReadCallLog(logPath)))
            if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    void Begin(bool prompt, bool sound) {
        NoticeBeginCheck("10001", "3", "3101", GetDesktopWindow());
        NoticeSetPromptFlag(prompt);
        NoticeSetPlaySoundFlag(sound);
    }

    testsupport::FakeServer fs;
    testsupport::TempDir scratch{"standin-notice"};
    std::string logPath = scratch / "calls.log";
    ScopedEnv log{"VARA_STANDIN_LOG", logPath};
    ScopedEnv poll{"VARA_STANDIN_NOTICE_POLL_MS", "50"};
};

TEST_F(NoticeCheckTest, NewNoticesOfTheCustomerAreShownOnceEach) {
    std::string first = AddNotice("第一条", "10001");
    AddNotice("别人的", "10002");
    Begin(true, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Logged("notice Shown " + first) == 1; }));
    // The notices for everyone count too: one beep for each notice received.
    // (The worker may be between a notice and its beep when the log is read.)
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Logged("notice Beep") == LoggedStartingWith("notice Notice "); }));
    HWND toast = OwnToast();
    ASSERT_NE(toast, nullptr);
    // Clear of the cells the program's online toasts take, the first ten of them.
    RECT shown, work;
    GetWindowRect(toast, &shown);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    std::vector<POINT> taken;
    for (int i = 0; i < 10; ++i) {
        POINT cell = FindFreeToastCell(work.right - work.left, work.bottom - work.top, taken);
        taken.push_back(cell);
        RECT c = {cell.x, cell.y, cell.x + kToastCellWidth, cell.y + kToastCellHeight};
        RECT overlap;
        EXPECT_FALSE(IntersectRect(&overlap, &shown, &c)) << "cell " << i;
    }

    std::string second = AddNotice("第二条", "10001");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Logged("notice Shown " + second) == 1; }));
    // Later checks ask from where the last one ended.
    size_t asked = fs.Log("A", "/notice/new").size();
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return fs.Log("A", "/notice/new").size() > asked + 1; }));
    EXPECT_EQ(Logged("notice Shown " + first), 1u);
    EXPECT_EQ(Logged("notice Shown " + second), 1u);
    EXPECT_EQ(Logged("notice Notice " + first), 1u);
    EXPECT_EQ(Logged("notice Notice " + second), 1u);

    NoticeEndCheck();
    EXPECT_FALSE(g_noticeCheckBegun);
    EXPECT_EQ(OwnToast(), nullptr);
}

TEST_F(NoticeCheckTest, WithPromptingOffNothingIsShownOrHeard) {
    std::string id = AddNotice("公告", "10001");
    Begin(false, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Logged("notice Notice " + id) == 1; }));
    EXPECT_EQ(LoggedStartingWith("notice Shown "), 0u);
    EXPECT_EQ(OwnToast(), nullptr);
    // (The worker may be between a notice and its beep when the log is read.)
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Logged("notice Beep") == LoggedStartingWith("notice Notice "); }));
}

TEST_F(NoticeCheckTest, EndCheckStopsAWorkerWhoseRequestHangs) {
    int rule = fs.HangNext("A", "/notice/new", "");
    ASSERT_NE(rule, 0);
    Begin(true, false);
    ASSERT_EQ(fs.WaitForRequests("A", "/notice/new", "").size(), 1u);
    NoticeEndCheck();  // returns once the worker has ended
    EXPECT_FALSE(g_noticeCheckBegun);
    fs.Release(rule);
    size_t asked = fs.Log("A", "/notice/new").size();
    // A new check starts a fresh worker that asks again.
    Begin(false, false);
    EXPECT_EQ(fs.WaitForRequests("A", "/notice/new", "", asked + 1).size(), asked + 1);
}

}  // namespace
