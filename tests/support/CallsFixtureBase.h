#pragma once
// What the service-call fixtures share: a program folder wired to the fake
// servers (made once per program, with the user folders of account 10001), a
// fresh msg.db for every test, and reading back what the server and the
// database saw.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MsgDb.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

using Rows = std::vector<std::vector<std::string>>;

class CallsFixtureBase : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    // Resets the fake server and opens this test's msg.db in db_.
    void SetUp() override;
    void TearDown() override;

    static FakeServer& Server();
    static std::string ProgramFolder();

    // Every row of sql on the test's msg.db, NULL read as "<null>".
    Rows Query(const std::string& sql);
    // The one request logged for server + route + method (a failure when not exactly one).
    FakeRequest OnlyRequest(const std::string& server, const std::string& route,
                            const std::string& method = "");

    std::unique_ptr<TempDir> dbFolder_;
    MsgDbHandle db_;
};

// The query with the transport's "&ram=N" (0 to 9999) cut off; `absent` when
// it does not end so.
std::string CutCacheBuster(const std::string& query, const std::string& absent);

// The sources' narrow texts are GBK; the fake server speaks UTF-8.
std::string U8(const std::string& ansi);

}  // namespace testsupport
