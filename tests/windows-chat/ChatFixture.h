#pragma once
// A program folder wired to the fake servers with the skin, a visitor logged
// in there, a fresh msg.db and a session registry for every test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"
#include "windows/ChatWinDialog.h"
#include "windows/ContactWindowRegistry.h"

namespace chat {

class ChatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static testsupport::FakeServer& Server();

    // Staff of the fake servers: 1001 online and 1002 offline customer service,
    // 2001 the hotline, 4001 the account manager.
    static Contact Staff(const std::string& id, int category, int entryType, int status,
                         const std::string& name = "王五");
    CChatWinDialog* Open(Contact contact);
    // The conversation view's text (objects read as blanks).
    static std::string ViewText(CChatWinDialog* window, const char* name = "msg_textVBox");
    // Pumps until the view holds the text.
    static bool ViewShows(CChatWinDialog* window, const std::string& text,
                          const char* name = "msg_textVBox");
    static void Type(CChatWinDialog* window, const std::string& text);
    // Clicks "satisfactionBtn" and waits until the rating page is shown.
    static bool ShowRatingPage(HWND window);
    // In the screen capture: drags from (700, 400) to (100, 100), then
    // double-clicks inside; *label gets what the size label said meanwhile.
    static void CutSelection(HWND capture, std::string* label = nullptr);
    // Chat windows whose closing sends the closing notice.
    static size_t PendingClosingNotices();
    // Posts to the message servers, oldest first, of one message type.
    std::vector<testsupport::FakeRequest> Posts(const std::string& msgType);
    std::vector<testsupport::FakeRequest> WaitForPosts(const std::string& msgType, size_t count);
    std::vector<std::vector<std::string>> Rows(const std::string& sql);

    UserProfile profile_;
    std::string visitorId_;
};

// sep-separated text of a GBK string in UTF-8, for the fake server's bytes.
std::string U8(const std::string& ansi);

}  // namespace chat
