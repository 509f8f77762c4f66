#pragma once
// A program folder wired to the fake servers, with a fresh msg.db and no
// branch.ini for every test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MsgDb.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

namespace calls7 {

using Rows = std::vector<std::vector<std::string>>;

class CallsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static testsupport::FakeServer& Server();

    // Every row of sql on the test's msg.db, NULL read as "<null>".
    Rows Query(const std::string& sql);
    // The one request the fake server logged for server + route + method.
    testsupport::FakeRequest OnlyRequest(const std::string& server, const std::string& route,
                                         const std::string& method = "");

    // branch.ini, read so that a missing key shows as "<missing>".
    static std::string BranchIniPath();
    static std::string IniValue(const std::string& section, const std::string& key);
    static std::vector<std::string> IniSections();

    std::unique_ptr<testsupport::TempDir> dbFolder_;
    MsgDbHandle db_;
};

// The query string with the transport's "&ram=N" cut off; "" when it is not there.
std::string WithoutCacheBuster(const std::string& query);

// Texts of the sources are GBK; the fake server's control texts are UTF-8.
std::string U8(const std::string& ansi);

}  // namespace calls7
