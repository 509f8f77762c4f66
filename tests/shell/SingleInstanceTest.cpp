// The hand-over between a new process and a running instance, with the running
// instance played by a real second process.
#include <windows.h>

#include <gtest/gtest.h>

#include "shell/SingleInstance.h"
#include "tests/support/TestSupport.h"

namespace {

// Owns one poser process for the length of a test. The destructor ends a process that is still
// running, so its window cannot be found by the next case.
class Poser {
public:
    Poser(const std::string& script, const std::string& log) {
        std::string cmd = "\"" + testsupport::BinaryDir() + "\\bin\\instance_poser.exe\" " + script +
                          " \"" + log + "\"";
        STARTUPINFOA si = {sizeof si};
        started_ = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &si, &pi_) != 0;
        if (started_) CloseHandle(pi_.hThread);
    }
    ~Poser() {
        if (!started_) return;
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
        // TerminateProcess only starts the termination; this waits up to five seconds for the
        // process to be really gone.
        WaitForSingleObject(pi_.hProcess, 5000);
        CloseHandle(pi_.hProcess);
    }
    bool started() const { return started_; }
    bool ExitsWithin(DWORD ms) { return WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0; }

private:
    PROCESS_INFORMATION pi_ = {};
    bool started_ = false;
};

HWND WaitForInstance() {
    HWND found = nullptr;
    // The new process needs time to create its window, so the search is repeated; the result is
    // null if none turns up in time.
    testsupport::WaitUntil([&] { return (found = FindRunningInstance()) != nullptr; });
    return found;
}

}  // namespace

// Holds only while no matching window exists on the desktop, so an instance left running makes it
// fail.
TEST(SingleInstance, NoneRunning) { EXPECT_EQ(FindRunningInstance(), nullptr); }

TEST(SingleInstance, RepliesAndShowFlag) {
    struct Case {
        const char* script;
        bool show;
        LRESULT reply;
        const char* logged;
        bool poserExits;
    } cases[] = {
        {"2", true, kInstanceStays, "wParam=1\n", false},
        {"2", false, kInstanceStays, "wParam=0\n", false},
        {"1", true, kInstanceGivesWay, "wParam=1\n", true},
        {"7", true, kInstanceGivesWay, "wParam=1\n", false},  // anything but 2 lets us go on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A fresh folder for each case keeps the appended log to one line. Being declared before
        // the poser, it is also destroyed after it, when the process no longer uses the log.
        testsupport::TempDir dir;
        Poser poser(c.script, dir / "log.txt");
        ASSERT_TRUE(poser.started());
        HWND running = WaitForInstance();
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(AskRunningInstance(running, c.show), c.reply);
        EXPECT_EQ(testsupport::ReadFile(dir / "log.txt"), c.logged);
        // Only script 1 makes the poser close itself after replying; with 2 or 7 it keeps running
        // until the destructor ends it.
        if (c.poserExits) {
            EXPECT_TRUE(poser.ExitsWithin(5000));
        }
    }
}

TEST(SingleInstance, HungInstanceCountsAsGivingWay) {
    testsupport::TempDir dir;
    Poser poser("hang", dir / "log.txt");
    ASSERT_TRUE(poser.started());
    HWND running = WaitForInstance();
    ASSERT_NE(running, nullptr);
    // The poser sleeps inside its handler for good, so this can return only because the call
    // limits its own wait.
    EXPECT_EQ(AskRunningInstance(running, true, 1500), kInstanceGivesWay);
}
