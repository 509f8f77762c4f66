// The program's side of each call: the fixed arguments, the proxy and level
// rules, the output buffers and the one lock per library. The sign-on
// library is replaced by functions of this test; the notice library is our
// stand-in, watched through its call log.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "StandinTestSupport.h"
#include "core/AppContext.h"
#include "service/NoticeLibrary.h"
#include "service/SsoLibrary.h"

using standintest::CallNames;
using standintest::ReadCallLog;
using standintest::ScopedEnv;

namespace {

// What the fake sign-on library saw and answers.
struct Fake {
    // Calls in order, each as its name and arguments. CheckCache, GetCurrentUser and
    // GetCurrentUserCD add nothing here, so tests watch those through their results, the buffers
    // or the counters below.
    std::vector<std::string> calls;
    // Turns false at the first nonzero byte found in a caller's buffer and stays so for the rest
    // of the test.
    bool buffersWereZero = true;
    // What FakeGetTradeLevel answers. The word "full" is special: it fills the level buffer to its
    // end instead of being copied.
    std::string level;
    // Threads inside FakeGetCurrentUser at this moment, and below it the highest number seen so
    // far.
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
};
// The exported functions have no context argument, so they find the running test's state through
// this pointer. It is set in SetUp and null between tests.
Fake* fake = nullptr;

// Checks that the caller's buffer is zero-filled, then fills every byte of
// it without a terminator.
void FillWhole(char* buffer, size_t size) {
    // All size bytes are read and then written, so the sizes the fakes pass must not be larger
    // than the buffers the wrappers hand over.
    for (size_t i = 0; i < size; ++i)
        if (buffer[i] != '\0') fake->buffersWereZero = false;
    memset(buffer, 'x', size);
}

// A std::string must not be built from a null pointer; this way a null argument also shows up in
// the recorded call.
std::string S(const char* t) { return t ? t : "<null>"; }

// The comma operator records the call first and then yields 0 as the result.
int __stdcall FakeInit() { return fake->calls.push_back("Init"), 0; }
int __stdcall FakeExit() { return fake->calls.push_back("Exit"), 0; }
int __stdcall FakeSetServerUrl(const char* url) {
    return fake->calls.push_back("SetServerUrl " + S(url)), 0;
}
int __stdcall FakeSetProxyServer(int type, const char* a, const char* p, const char* u,
                                 const char* pw) {
    fake->calls.push_back("SetProxyServer " + std::to_string(type) + " " + S(a) + " " + S(p) + " " +
                          S(u) + " " + S(pw));
    return 0;
}
int __stdcall FakeCheckCache(char* err) {
    FillWhole(err, 2048);
    return 1;
}
int __stdcall FakeMorvekLogin(int flag, const char* b, const char* c, const char* p,
                              const char* type, char* out, char* err) {
    // The brackets make empty arguments visible: three empty strings are recorded as [][][].
    fake->calls.push_back("MorvekLogin " + std::to_string(flag) + " [" + S(b) + "][" + S(c) + "][" +
                          S(p) + "] " + S(type));
    FillWhole(out, 2048);
    FillWhole(err, 2048);
    return 0;
}
int __stdcall FakeMorvekLoginQb(int flag, int userType, const char* b, const char* c, const char* p,
                                const char* type, char* out, char* err) {
    fake->calls.push_back("MorvekLoginQb " + std::to_string(flag) + " " + std::to_string(userType) +
                          " " + S(b) + " " + S(c) + " " + S(p) + " " + S(type));
    FillWhole(out, 2048);
    FillWhole(err, 2048);
    return 0;
}
int __stdcall FakeMorvekLogout(int userType, const char* c, char* b1, char* b2) {
    fake->calls.push_back("MorvekLogout " + std::to_string(userType) + " " + S(c));
    FillWhole(b1, 256);
    FillWhole(b2, 256);
    return 0;
}
int __stdcall FakeUnused() { return fake->calls.push_back("unused"), 0; }
int __stdcall FakeGetTradeLevel(const char* c, int userType, char* buf, char* level, char* err) {
    fake->calls.push_back("GetTradeLevel " + S(c) + " " + std::to_string(userType));
    FillWhole(buf, 256);
    FillWhole(err, 256);
    memset(level, 0, 256);
    // Any other level is copied with its terminator, so "1" writes two bytes.
    if (fake->level == "full")
        FillWhole(level, 256);
    else
        memcpy(level, fake->level.c_str(), fake->level.size() + 1);
    return 0;
}
int __stdcall FakeGetCurrentUser(char* user, char* err) {
    int now = ++fake->inside;
    // Raises the maximum without losing a higher value from another thread: a failed exchange
    // loads the current maximum into seen, and the loop ends once now is no longer above it.
    int seen = fake->mostInside;
    while (now > seen && !fake->mostInside.compare_exchange_weak(seen, now)) {
    }
    // Long enough for a second caller to arrive if nothing kept it out.
    Sleep(1);
    FillWhole(user, 256);
    FillWhole(err, 512);
    --fake->inside;
    return 0;
}
int __stdcall FakeGetTradeId(const char* user, int cd, char* id, char* err) {
    // The length stands in for the text, which shows whether a user name of 255 bytes arrived
    // uncut.
    fake->calls.push_back("GetTradeId " + std::to_string(strlen(user)) + " " + std::to_string(cd));
    FillWhole(id, 256);
    FillWhole(err, 512);
    return 0;
}
int __stdcall FakeGetCurrentUserCD(char* err) {
    FillWhole(err, 512);
    return 7;
}

// Puts the fakes into the function table the wrappers call through and marks the library as
// available. Each test gets a new fixture object and so a fresh state.
class SsoCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &state;
        // The entries are matched by position, so this list has to follow the member order of
        // SsoExports. FakeUnused fills the places of calls these tests do not make.
        g_ssoExports =
            SsoExports{FakeInit,           FakeExit,        FakeSetServerUrl,    FakeSetProxyServer,
                       FakeCheckCache,     FakeMorvekLogin, FakeMorvekLoginQb,   FakeMorvekLogout,
                       FakeUnused,         FakeUnused,      FakeUnused,          FakeGetTradeLevel,
                       FakeGetCurrentUser, FakeGetTradeId,  FakeGetCurrentUserCD};
        g_ssoAvailable = true;
    }
    void TearDown() override {
        g_ssoAvailable = false;
        g_ssoExports = SsoExports{};
        fake = nullptr;
    }
    Fake state;
};

// The caller gives neither the leading 0 nor the "03"; both must come from the wrappers. The plain
// login also has to pass three empty strings, not null pointers.
TEST_F(SsoCallTest, FixedArgumentsOfTheTwoLogins) {
    std::string out, err;
    SsoMorvekLogin(out, err);
    SsoMorvekLoginQb(16, "0101", "10001", "secret", out, err);
    std::vector<std::string> expected = {"MorvekLogin 0 [][][] 03",
                                         "MorvekLoginQb 0 16 0101 10001 secret 03"};
    EXPECT_EQ(state.calls, expected);
}

// The fakes leave no terminator, so each wrapper has to bound the text itself. One byte of every
// buffer is lost to that: 2048 gives 2047 characters, 512 gives 511 and 256 gives 255.
TEST_F(SsoCallTest, ABufferFilledToItsEndIsReadUpToItsLastByte) {
    struct Case {
        const char* call;
        std::vector<std::string> texts;
        std::vector<size_t> lengths;
    };
    std::string out, err, user, id;
    SsoCheckCache(err);
    // Each Case copies the texts at once, because the following calls write into the same out and
    // err.
    Case checkCache{"CheckCache", {err}, {2047}};
    SsoMorvekLogin(out, err);
    Case login{"MorvekLogin", {out, err}, {2047, 2047}};
    SsoMorvekLoginQb(1, "b", "c", "p", out, err);
    Case loginQb{"MorvekLoginQb", {out, err}, {2047, 2047}};
    SsoGetCurrentUser(user, err);
    Case current{"GetCurrentUser", {user, err}, {255, 511}};
    SsoGetCurrentUserCD(err);
    Case cd{"GetCurrentUserCD", {err}, {511}};
    // user still holds the 255 characters read by SsoGetCurrentUser, and 7 is what
    // FakeGetCurrentUserCD returns; the check at the end looks for exactly this pair.
    SsoGetTradeId(user, 7, id, err);
    Case tradeId{"GetTradeId", {id, err}, {255, 511}};
    // Must be set before the next line, which makes the call while it builds the Case.
    state.level = "full";
    Case level{"GetTradeLevel", {SsoGetTradeLevel("c", 1)}, {255}};
    for (const Case& c : {checkCache, login, loginQb, current, cd, tradeId, level}) {
        SCOPED_TRACE(c.call);
        for (size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(c.texts[i].size(), c.lengths[i]);
            EXPECT_EQ(c.texts[i].find_first_not_of('x'), std::string::npos);
        }
    }
    EXPECT_TRUE(state.buffersWereZero);
    // The user read back is what goes on to GetTradeId, with the code.
    EXPECT_NE(std::find(state.calls.begin(), state.calls.end(), "GetTradeId 255 7"),
              state.calls.end());
}

// Without the library the calls that report success as 0 must give something else, while the cache
// check gives 0 and the level is empty. FakeCheckCache would have returned 1 and
// FakeGetCurrentUser 0, so the results reveal a call to these two although they record nothing.
TEST_F(SsoCallTest, NothingReachesALibraryThatIsNotAvailable) {
    g_ssoAvailable = false;
    std::string out, err, user, id;
    ProxySettings proxy;
    // Type "1" is passed on when the library is available, so it is the missing library that keeps
    // this call back, not the type rule.
    proxy.proxyType = "1";
    SsoSetServerUrl("http://x");
    SsoSetProxyServer(proxy);
    EXPECT_EQ(SsoCheckCache(err), 0);
    EXPECT_NE(SsoMorvekLogin(out, err), 0);
    EXPECT_NE(SsoMorvekLoginQb(1, "b", "c", "p", out, err), 0);
    EXPECT_NE(SsoGetCurrentUser(user, err), 0);
    EXPECT_NE(SsoGetTradeId(user, 1, id, err), 0);
    EXPECT_EQ(SsoGetTradeLevel("c", 1), "");
    SsoMorvekLogout(1, "c");
    EXPECT_TRUE(state.calls.empty());
}

TEST_F(SsoCallTest, TwoThreadsNeverCallIntoTheLibraryAtOnce) {
    auto caller = [] {
        std::string user, err;
        for (int i = 0; i < 40; ++i) SsoGetCurrentUser(user, err);
    };
    std::thread a(caller), b(caller);
    a.join();
    b.join();
    // Exactly 1 also shows that the fake was reached; an overlap of the two threads would have
    // left 2.
    EXPECT_EQ(state.mostInside.load(), 1);
}

// Only the exact texts "1", "2" and "5" have a code: 3, 10 and 1. Nothing is trimmed or read as a
// number, so "01" and "1 " give an empty code, as do the 255 characters of "full".
TEST_F(SsoCallTest, TradeLevelBecomesTheNoticeLevelCode) {
    const struct {
        const char* level;
        const char* code;
    } cases[] = {{"1", "3"}, {"2", "10"}, {"5", "1"}, {"3", ""},  {"", ""},
                 {"0", ""},  {"01", ""},  {"10", ""}, {"1 ", ""}, {"full", ""}};
    for (const auto& c : cases) {
        state.level = c.level;
        EXPECT_EQ(NoticeLevelCodeFor(SsoGetTradeLevel("10001", 1)), c.code) << c.level;
    }
    // The customer and user type given to the wrapper reach the library unchanged.
    EXPECT_EQ(state.calls.back(), "GetTradeLevel 10001 1");
}

// The notice library is our stand-in, loaded as the program loads it.
class NoticeCallTest : public SsoCallTest {
protected:
    void SetUp() override {
        // The sign-on fakes stay in place here, since some tests drive both libraries.
        SsoCallTest::SetUp();
        g_noticeModule = LoadLibraryFromProgramFolder(L"ParlinoNotice.dll");
        ASSERT_NE(g_noticeModule, nullptr);
        g_noticeLoaded = true;
        // This is the first call in the log, so the expected lists below start with it unless a
        // test deletes the log.
        NoticeSetServerUrl("127.0.0.1:9");
    }
    void TearDown() override {
        // A check still running is ended while the DLL is loaded; if none was begun, no call is
        // made. The base class is taken down last.
        NoticeEndCheck();
        FreeNoticeLibrary();
        g_noticeLoaded = false;
        SsoCallTest::TearDown();
    }
    std::vector<std::string> NoticeCalls() {
        std::vector<std::string> calls;
        // Keeps the notice library's lines and cuts the seven characters of the prefix, so "notice
        // EndCheck" becomes "EndCheck".
        for (const std::string& c : CallNames(ReadCallLog(logPath)))
            if (c.rfind("notice ", 0) == 0) calls.push_back(c.substr(7));
        return calls;
    }
    // The order of these three matters, as each is built from the one before. They exist before
    // SetUp loads the DLL, and on destruction the variable is restored before the folder goes.
    testsupport::TempDir logDir{"standin-log"};
    std::string logPath = logDir / "calls.log";
    ScopedEnv log{"VARA_STANDIN_LOG", logPath};
};

// The type is compared as it stands, so " 9" and "9 " are refused like "0", "4" and an empty one.
// Type 9 goes through with or without an address.
TEST_F(NoticeCallTest, ProxyReachesBothLibrariesOnlyForTheFourTypes) {
    const struct {
        const char* type;
        const char* address;
        const char* passed;  // type number both libraries get, or null for no call
    } cases[] = {
        {"9", "", "9"},           {"9", "10.0.0.1:80", "9"}, {"1", "proxy", "1"},
        {"2", "proxy", "2"},      {"3", "proxy", "3"},       {"", "proxy", nullptr},
        {"0", "proxy", nullptr},  {"4", "proxy", nullptr},   {" 9", "proxy", nullptr},
        {"9 ", "proxy", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("type [") + c.type + "] address [" + c.address + "]");
        // Each case starts with an empty record on both sides, which also removes the SetServerUrl
        // line written in SetUp.
        DeleteFileA(logPath.c_str());
        state.calls.clear();
        ProxySettings proxy{c.type, c.address, "8080", "user", "pass", "DOMAIN"};
        SsoSetProxyServer(proxy);
        NoticeSetProxyServer(proxy);
        if (!c.passed) {
            EXPECT_TRUE(state.calls.empty());
            EXPECT_TRUE(NoticeCalls().empty());
            continue;
        }
        // The domain is missing here on purpose: neither library is expected to get it. An empty
        // address leaves two blanks in a row, as in "9  8080 user".
        std::string args = std::string(c.passed) + " " + c.address + " 8080 user";
        EXPECT_EQ(state.calls, std::vector<std::string>{"SetProxyServer " + args + " pass"});
        // The stand-in logs the password masked.
        EXPECT_EQ(NoticeCalls(), std::vector<std::string>{"SetProxyServer " + args + " ***"});
    }
}

TEST_F(NoticeCallTest, AnEmptyLevelCodeStillBeginsTheCheck) {
    // Level "3" has no code, so code is empty and shows in the expected BeginCheck line as two
    // blanks between 10001 and 0101.
    state.level = "3";
    std::string code = NoticeLevelCodeFor(SsoGetTradeLevel("10001", 1));
    NoticeBeginCheck("10001", code, "0101", GetDesktopWindow());
    EXPECT_TRUE(g_noticeCheckBegun);
    NoticeSetPromptFlag(true);
    NoticeSetPlaySoundFlag(false);
    NoticeEndCheck();
    EXPECT_FALSE(g_noticeCheckBegun);
    NoticeEndCheck();  // nothing begun: EndCheck is not called again
    std::vector<std::string> expected = {"SetServerUrl 127.0.0.1:9",
                                         "BeginCheck 75 10001  0101 window", "SetPromptFlag 1",
                                         "SetPlaySoundFlag 0", "EndCheck"};
    EXPECT_EQ(NoticeCalls(), expected);
}

// Each begun check hands out its own nonzero number, and only the newest number can end the check.
// Of the three attempts just the middle one reaches the library, so EndCheck is logged once. The
// second begin replaces the first without an EndCheck between them.
TEST_F(NoticeCallTest, AnOwnEndStopsOnlyTheCheckBegunLast) {
    unsigned first = 0, second = 0;
    NoticeBeginCheck("10001", "3", "0101", GetDesktopWindow(), &first);
    NoticeBeginCheck("10002", "3", "0101", GetDesktopWindow(), &second);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, first);
    NoticeEndOwnCheck(first);  // a later check replaced it
    EXPECT_TRUE(g_noticeCheckBegun);
    NoticeEndOwnCheck(second);
    EXPECT_FALSE(g_noticeCheckBegun);
    NoticeEndOwnCheck(second);  // ended already
    std::vector<std::string> expected = {"SetServerUrl 127.0.0.1:9",
                                         "BeginCheck 75 10001 3 0101 window",
                                         "BeginCheck 75 10002 3 0101 window", "EndCheck"};
    EXPECT_EQ(NoticeCalls(), expected);
}

TEST_F(NoticeCallTest, AMissingLibrarySkipsEveryCall) {
    // TearDown calls this again, so freeing must tolerate a library that is already gone; within
    // the test it logs one "Unload".
    FreeNoticeLibrary();
    ProxySettings proxy{"1", "proxy", "8080", "", "", ""};
    NoticeSetServerUrl("127.0.0.1:9");
    NoticeSetProxyServer(proxy);
    EXPECT_EQ(NoticeBeginCheck("10001", "3", "0101", nullptr), -1);
    EXPECT_FALSE(g_noticeCheckBegun);
    NoticeSetPromptFlag(true);
    NoticeSetPlaySoundFlag(true);
    NoticeEndCheck();
    // The one SetServerUrl is from SetUp; the call made after the library was freed leaves no
    // line.
    std::vector<std::string> expected = {"SetServerUrl 127.0.0.1:9", "Unload"};
    EXPECT_EQ(NoticeCalls(), expected);
}

}  // namespace
