#pragma once
// A program folder wired to the fake servers, a visitor logged in there and a
// fresh msg.db for every test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MsgDb.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

namespace calls {

using Rows = std::vector<std::vector<std::string>>;

class CallsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static testsupport::FakeServer& Server();
    static std::string ProgramFolder();

    // Every row of sql on the test's msg.db.
    Rows Query(const std::string& sql);
    // The one request logged for server + route + method (a failure when not exactly one).
    testsupport::FakeRequest OnlyRequest(const std::string& server, const std::string& route,
                                         const std::string& method = "");
    // The next answer of that route is these bytes (UTF-8), with status 200.
    void Answer(const std::string& server, const std::string& route, const std::string& method,
                const std::string& utf8Bytes);

    std::string visitorId_;  // of account 10001, also in SessionState
    std::unique_ptr<testsupport::TempDir> dbFolder_;
    MsgDbHandle db_;
};

// The raw query with the transport's "&ram=N" (0 to 9999) cut off; "<no ram>" when absent.
std::string WithoutCacheBuster(const std::string& query);

// The sources' narrow texts are GBK; the fake server speaks UTF-8.
std::string U8(const std::string& ansi);

}  // namespace calls
