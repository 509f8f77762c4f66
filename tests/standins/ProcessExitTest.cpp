// The end of a host process bound as the program binds the libraries, with a
// request still running on a worker: the notice library goes first, libcurl
// is cleaned up with no transfer left inside it, the sign-on Exit comes last.
#include <gtest/gtest.h>
#include <windows.h>

#include "StandinTestSupport.h"
#include "tests/support/FakeServer.h"

using standintest::CallNames;
using standintest::HostFolder;
using standintest::HostRun;
using standintest::ReadCallLog;
using standintest::RunHost;
using standintest::ScopedEnv;

TEST(ProcessExit, TheNoticeLibraryThenLibcurlWithNoTransferInsideThenTheSignOnExit) {
    testsupport::FakeServer fs;
    ASSERT_TRUE(fs.ok()) << fs.LastError();
    ASSERT_TRUE(fs.Reset());
    testsupport::TempDir scratch{"standin-exit"};
    std::string logPath = scratch / "calls.log";
    ScopedEnv log{"VARA_STANDIN_LOG", logPath};

    // A heartbeat the server never answers: only the end of the process stops it.
    ASSERT_NE(fs.HangNext("K", "/visitorAction.do", "detection"), 0) << fs.LastError();
    std::string request = "http://" + fs.Host("K") + "/visitorAction.do?method=detection";
    std::string seen = "http://" + fs.ControlHost() +
                       "/log?server=K&path=/visitorAction.do&method=detection&min=1&wait_ms=20000";

    HostFolder host;
    host.Add("bin\\RuvoSso.dll");
    host.Add("bin\\ParlinoNotice.dll");
    HostRun run = RunHost(host, {"transfer", request, seen, "exit"});
    fs.Release();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Value("seen"), "1");
    EXPECT_EQ(run.Value("curlCleaned"), "1");
    EXPECT_EQ(run.Value("transfer"), "");  // aborted, not answered
    std::vector<std::string> expected = {"sso Init", "notice Unload", "sso Exit"};
    EXPECT_EQ(CallNames(ReadCallLog(logPath)), expected);
}
