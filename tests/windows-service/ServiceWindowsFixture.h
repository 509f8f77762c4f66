#pragma once
// A program folder wired to the fake servers (domain.ini, the skin folder,
// a user folder with a fresh msg.db) and a signed-on customer, for the
// service windows driven through the kit's test access.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "core/LoggedInState.h"
#include "core/MsgDb.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

class WindowImplBase;

namespace svcwin {

class ServiceWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static testsupport::FakeServer& Server();
    // The fake server's first customer (account 10001, code KH10001).
    static UserProfile Customer();

    // Posts a click on the named control and pumps until `done` holds.
    static bool ClickAndWait(HWND window, const std::string& name,
                             const std::function<bool()>& done);
    static bool IsEnabled(HWND window, const std::string& name);
    static void SetText(HWND window, const std::string& name, const std::string& text);
    // Closes a window by the kit's Close and pumps until it is gone.
    static bool CloseAndWait(HWND window);

    static SIZE ClientSize(HWND window);
    // Width of the work area of the window's monitor.
    static int WorkAreaWidth(HWND window);
    // Opens and then closes the history column with the "showHistory" button
    // from a window `width` wide, twice; checks that opening widens it by
    // `column` (at most to the work area) and closing gives back its size.
    static void ExpectHistoryToggleKeepsSize(HWND window, int width, int column);

    // With msg.db held by another connection, `start` makes the window read or
    // write it and the store shows its box; the session ends meanwhile (the
    // window is closed for good, as the registry's close-all does). The window
    // must outlive the box, hidden, and go once the box is dismissed.
    void ExpectClosedUnderTheStoreBox(WindowImplBase* window, const std::function<void()>& start);

    enum class SendKey { Enter, CtrlEnter, AltS };
    // Selects the named send hot-key option by a click.
    static bool ChooseHotKey(HWND window, const std::string& option);
    // Presses the key in the send box as Windows delivers it there (Enter as
    // WM_KEYDOWN, with Ctrl held for CtrlEnter; Alt+S as WM_SYSKEYDOWN with
    // the Alt context flag) and handles every message it leads to.
    static void PressInSendBox(HWND window, SendKey key);
    // Chooses each send-key option in turn and presses each key with `text`
    // in the send box: only the chosen key sends it, once, and empties the
    // box; any other key leaves the box and the conversation as they were.
    // `sent` counts what reached the server. A `tipsLabel` is cleared before
    // each press and stays empty after a send: a second attempt would find
    // the box empty and say so there.
    static void ExpectOnlyTheChosenKeySends(HWND window, const std::string& text,
                                            const std::function<size_t()>& sent,
                                            const char* tipsLabel = nullptr);

    std::unique_ptr<testsupport::TempDir> dbFolder_;
    MsgDbHandle db_;
};

// Texts of the sources are GBK; the fake server's control texts are UTF-8.
std::string U8(const std::string& ansi);

}  // namespace svcwin
