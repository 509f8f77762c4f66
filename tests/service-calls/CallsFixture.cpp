#include "CallsFixture.h"

#include <sqlite3.h>
#include <windows.h>

#include <regex>

#include "core/AppContext.h"
#include "core/LoggedInState.h"
#include "core/SessionState.h"
#include "store/MsgDbSchema.h"

namespace calls {

namespace {
testsupport::TempDir* g_programFolder = nullptr;  // lives until the program ends
}

testsupport::FakeServer& CallsTest::Server() {
    static testsupport::FakeServer server;
    return server;
}

std::string CallsTest::ProgramFolder() { return g_programFolder ? g_programFolder->path() : ""; }

void CallsTest::SetUpTestSuite() {
    if (g_programFolder) return;
    ASSERT_TRUE(Server().ok()) << Server().LastError();
    g_programFolder = new testsupport::TempDir("vara_calls");
    std::string base = g_programFolder->path();
    ASSERT_TRUE(CreateDirectoryA((base + "\\Config").c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(Server().DomainIniPath().c_str(), (base + "\\Config\\domain.ini").c_str(),
                          FALSE));
    AppContext& app = AppContext::GetInstance();
    app.LoadConfiguration(base);
    ASSERT_TRUE(app.PrepareUserFolders("10001"));
}

void CallsTest::SetUp() {
    ASSERT_TRUE(g_programFolder);
    ASSERT_TRUE(Server().Reset()) << Server().LastError();
    visitorId_ = Server().AddVisitor("10001");
    ASSERT_FALSE(visitorId_.empty()) << Server().LastError();
    SessionState& session = SessionState::GetInstance();
    session.SetVisitorId(visitorId_);
    session.SetYwzxMsgTime("");
    session.SetKhjlMsgTime("");
    while (session.PopRecvMessage()) {
    }
    SetHotlineStaffId("");
    dbFolder_.reset(new testsupport::TempDir("vara_calls_db"));
    ASSERT_TRUE(OpenMsgDb(db_, *dbFolder_ / "msg.db"));
}

void CallsTest::TearDown() {
    if (db_) db_->Close();
    db_.reset();
    dbFolder_.reset();
}

Rows CallsTest::Query(const std::string& sql) {
    Rows rows;
    auto lock = db_->Lock();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_->Raw(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db_->Raw()) << " in " << sql;
        return rows;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

testsupport::FakeRequest CallsTest::OnlyRequest(const std::string& server, const std::string& route,
                                                const std::string& method) {
    std::vector<testsupport::FakeRequest> log = Server().Log(server, route, method);
    if (log.size() != 1) {
        ADD_FAILURE() << log.size() << " requests to " << server << " " << route << " " << method;
        return testsupport::FakeRequest();
    }
    return log[0];
}

void CallsTest::Answer(const std::string& server, const std::string& route,
                       const std::string& method, const std::string& utf8Bytes) {
    ASSERT_NE(0, Server().AnswerNext(server, route, method, utf8Bytes)) << Server().LastError();
}

std::string WithoutCacheBuster(const std::string& query) {
    static const std::regex tail("&ram=(0|[1-9][0-9]{0,3})$");
    std::smatch m;
    if (!std::regex_search(query, m, tail)) return "<no ram>";
    return query.substr(0, (size_t)m.position(0));
}

std::string U8(const std::string& ansi) { return testsupport::AnsiToUtf8Text(ansi); }

}  // namespace calls
