#pragma once
// A program folder wired to the fake servers, a visitor logged in there and a
// fresh msg.db for every test.
#include <string>

#include "tests/support/CallsFixtureBase.h"

namespace calls {

using testsupport::Rows;
using testsupport::U8;

class CallsTest : public testsupport::CallsFixtureBase {
protected:
    void SetUp() override;

    // The next answer of that route is these bytes (UTF-8), with status 200.
    void Answer(const std::string& server, const std::string& route, const std::string& method,
                const std::string& utf8Bytes);

    std::string visitorId_;  // of account 10001, also in SessionState
};

// The raw query with the transport's "&ram=N" (0 to 9999) cut off; "<no ram>" when absent.
std::string WithoutCacheBuster(const std::string& query);

}  // namespace calls
