// How a host process binds the two libraries, seen from outside: which DLL
// it loads from where, what its flags say, and which calls reach the
// stand-ins in which order.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "StandinTestSupport.h"

using standintest::CallNames;
using standintest::HostFolder;
using standintest::HostRun;
using standintest::ReadCallLog;
using standintest::RunHost;
using standintest::ScopedEnv;

namespace {

const char kSso[] = "bin\\RuvoSso.dll";
const char kSsoWithoutCD[] = "standin-variants\\no-cd\\RuvoSso.dll";
const char kNotice[] = "bin\\ParlinoNotice.dll";

bool Contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// What a host should report for a given set of libraries beside it. The flags available and
// ssoModule are separate because a sign-on library can be loaded and still lack a function that
// the binding needs.
struct FolderCase {
    const char* name;
    const char* sso;     // built file copied in as RuvoSso.dll, or null
    const char* notice;  // built file copied in as ParlinoNotice.dll, or null
    bool available;
    bool ssoModule;
    bool noticeModule;
};

class BindingTest : public ::testing::Test {
protected:
    testsupport::TempDir logDir{"standin-log"};
    std::string logPath = logDir / "calls.log";
    ScopedEnv log{"VARA_STANDIN_LOG", logPath};
};

TEST_F(BindingTest, FlagsFollowWhatLiesBesideTheProgram) {
    const FolderCase cases[] = {
        {"both stand-ins", kSso, kNotice, true, true, true},
        {"sign-on without GetCurrentUserCD", kSsoWithoutCD, kNotice, false, true, true},
        {"no libraries", nullptr, nullptr, false, false, false},
        {"notice library only", nullptr, kNotice, false, false, true},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log path is shared by all rows, so calls left from an earlier row would count for
        // this one.
        DeleteFileA(logPath.c_str());
        HostFolder host;
        if (c.sso) host.Add(c.sso, "RuvoSso.dll");
        if (c.notice) host.Add(c.notice, "ParlinoNotice.dll");
        HostRun run = RunHost(host, {"status", "server", "http://127.0.0.1:9"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.Value("available"), c.available ? "1" : "0");
        EXPECT_EQ(run.Value("ssoModule"), c.ssoModule ? "1" : "0");
        // Expected to be 1 in every row, even with no notice library present; noticeModule is the
        // flag that tells whether the DLL was found.
        EXPECT_EQ(run.Value("noticeLoaded"), "1");
        EXPECT_EQ(run.Value("noticeModule"), c.noticeModule ? "1" : "0");
        std::vector<std::string> calls = CallNames(ReadCallLog(logPath));
        // Being loaded is not enough for Init: in the row without GetCurrentUserCD the module is
        // there, yet no Init may be logged.
        EXPECT_EQ(Contains(calls, "sso Init"), c.available);
        // Without the flag the program never calls into the library.
        EXPECT_EQ(Contains(calls, "sso SetServerUrl http://127.0.0.1:9"), c.available);
    }
}

TEST_F(BindingTest, LibrariesPlantedInTheWorkingFolderOrOnThePathAreNotLoaded) {
    HostFolder planted;
    planted.Add(kSso, "RuvoSso.dll");
    planted.Add(kNotice, "ParlinoNotice.dll");
    HostFolder host;
    std::string path = testsupport::Env("PATH");
    // The planted folder is put in front of the old PATH, and it is also passed to RunHost below
    // as the working folder. The host's own folder gets no libraries, so anything loaded would
    // have come from the wrong place.
    ScopedEnv onPath("PATH", planted.path() + ";" + path);
    HostRun run = RunHost(host, {"status"}, planted.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Value("available"), "0");
    EXPECT_EQ(run.Value("ssoModule"), "0");
    EXPECT_EQ(run.Value("noticeModule"), "0");
    EXPECT_TRUE(ReadCallLog(logPath).empty());
}

TEST_F(BindingTest, InitFirstAndAtExitTheNoticeLibraryGoesBeforeTheSignOnExit) {
    HostFolder host;
    host.Add(kSso, "RuvoSso.dll");
    host.Add(kNotice, "ParlinoNotice.dll");
    HostRun run = RunHost(host, {"status"});
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::string> calls = CallNames(ReadCallLog(logPath));
    std::vector<std::string> expected = {"sso Init", "notice Unload", "sso Exit"};
    // Comparing the whole list checks the order and also that no other call was made.
    EXPECT_EQ(calls, expected);
}

TEST_F(BindingTest, WithoutGetCurrentUserCDInitIsNeverCalled) {
    HostFolder host;
    host.Add(kSsoWithoutCD, "RuvoSso.dll");
    HostRun run = RunHost(host, {"status", "checkcache", "login", "tradeid"});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Value("available"), "0");
    // The results differ in sense: 0 from checkcache means no cached session, while login and
    // tradeid report failure with a value other than 0.
    EXPECT_EQ(run.Value("checkcache"), "0");
    EXPECT_NE(run.Value("login"), "0");
    EXPECT_NE(run.Value("tradeid"), "0");
    // An empty log passes too: the exit call is allowed here but not required.
    for (const std::string& call : CallNames(ReadCallLog(logPath)))
        EXPECT_EQ(call, "sso Exit") << "only the release may reach a library that was not bound";
}

}  // namespace
