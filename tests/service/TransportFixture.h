/*
 * Gives each transport test its own temporary program folder and server, and points the shared
 * AppContext at that folder. SetUp loads the configuration before it prepares the user folders,
 * and the proxy settings are emptied before and after each test, because the context outlives the
 * fixture.
 */
#pragma once
// A program folder with a signed-on user's folder (for cookie.txt), no proxy,
// and a loopback server to talk to.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "LoopbackServer.h"
#include "core/AppContext.h"
#include "tests/support/TestSupport.h"

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        program.reset(new testsupport::TempDir("vara-http"));
        CreateDirectoryA((program->path() + "\\Config").c_str(), nullptr);
        AppContext& context = AppContext::GetInstance();
        context.LoadConfiguration(program->path());
        // A failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(context.PrepareUserFolders("tester"));
        SetProxy("", "", "", "", "");
    }
    void TearDown() override { SetProxy("", "", "", "", ""); }

    static void SetProxy(const std::string& type, const std::string& address,
                         const std::string& port, const std::string& acount,
                         const std::string& pwd) {
        AppContext::GetInstance().SaveProxySettings(type, address, port, acount, pwd, "");
    }

    std::string Url(const std::string& path) const {
        return "http://" + server.Address() + path;
    }
    LoopbackServer::Request LastRequest() {
        // Works on a copy of the list. With no request recorded the test fails, but an empty
        // Request is returned so that back() is not called on an empty vector.
        auto requests = server.Requests();
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? LoopbackServer::Request() : requests.back();
    }
    std::string CookieFile() const { return AppContext::GetInstance().GetCookieFilePath(); }

    std::unique_ptr<testsupport::TempDir> program;
    LoopbackServer server;
};

// A port on which nothing listens.
inline int ClosedPort() {
    // The port is read before gone is destroyed; its destructor then closes the listener, which
    // leaves the number unused.
    LoopbackServer gone;
    return gone.port();
}
