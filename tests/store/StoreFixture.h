/*
 * Gives store tests an open msg.db in a temporary folder, plus builders for sample records. SetUp
 * opens the file and stops the test if that fails. TearDown then checks for leftover statements
 * and unexpected error reports before it closes the database.
 */
#pragma once
// A store test's msg.db, opened the way a session opens it.
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "core/Records.h"
#include "store/MsgDbSchema.h"

namespace storetest {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = folder_ / "msg.db";
        ASSERT_TRUE(OpenMsgDb(db_, path_));
        ASSERT_NE(nullptr, db_);
    }
    void TearDown() override {
        // A test may have closed the database or cleared the handle itself, and then there is no
        // connection to ask.
        if (db_ && db_->Raw()) {
            EXPECT_TRUE(NoStatementLeft(db_));
        }
        // Nothing unexpected may have been shown.
        EXPECT_EQ(expectedReports_, reporter_.Texts());
        if (db_) db_->Close();
    }

    // Declared first and so destroyed last, after the handle to the file inside it.
    testsupport::TempDir folder_{"vara_store"};
    std::string path_;
    MsgDbHandle db_;
    RecordingReporter reporter_;
    // Empty unless a test fills it, so by default a single report fails the test.
    std::vector<std::string> expectedReports_;
};

inline ChatMessage Chat(const std::string& time, const std::string& body,
                        const std::string& from = "staff1", const std::string& to = "cust") {
    ChatMessage m;
    m.channel = 3;
    m.time = time;
    m.msgFromId = from;
    // Names are derived from the ids, so "staff1" becomes "staff1-name" and a swap of the two
    // columns shows.
    m.msgFromName = from + "-name";
    m.msgToId = to;
    m.msgToName = to + "-name";
    m.msgBody = body;
    m.msgType = "visitor_chat";
    m.visitorDisplay = "display";
    m.type = "t";
    return m;
}

inline Consult MakeConsult(const std::string& id, const std::string& type, const std::string& name,
                           const std::string& content, const std::string& time) {
    Consult c;
    c.id = id;
    c.type = type;
    c.realName = name;
    c.content = content;
    c.time = time;
    return c;
}

}  // namespace storetest
