#pragma once
// A program folder wired to the fake servers, with a fresh msg.db (also the
// program's) and no branch.ini for every test.
#include <string>
#include <vector>

#include "core/MsgDb.h"
#include "tests/support/CallsFixtureBase.h"

namespace calls7 {

using testsupport::Rows;
using testsupport::U8;

class CallsTest : public testsupport::CallsFixtureBase {
protected:
    void SetUp() override;
    void TearDown() override;

    // branch.ini, read so that a missing key shows as "<missing>".
    static std::string BranchIniPath();
    static std::string IniValue(const std::string& section, const std::string& key);
    static std::vector<std::string> IniSections();
};

// The test's msg.db as the program holds it: what the calls are given.
MsgDbHandle ProgramDb();

// The query string with the transport's "&ram=N" cut off; "" when it is not there.
std::string WithoutCacheBuster(const std::string& query);

}  // namespace calls7
