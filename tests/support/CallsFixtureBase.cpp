/*
 * Prepares the ground for tests that make service calls and reads back the results. The first
 * suite to run makes a program folder, copies the fake server's domain.ini into it and loads the
 * configuration from there; later suites reuse it. Each test then starts with a reset server and
 * its own database, which TearDown closes and removes.
 */
#include "tests/support/CallsFixtureBase.h"

#include <sqlite3.h>
#include <windows.h>

#include <regex>

#include "core/AppContext.h"
#include "store/MsgDbSchema.h"

namespace testsupport {

namespace {
TempDir* g_programFolder = nullptr;  // lives until the program ends
}

FakeServer& CallsFixtureBase::Server() {
    // Built on first use and shared by every suite, so whatever one test queues stays until the
    // next Reset.
    static FakeServer server;
    return server;
}

std::string CallsFixtureBase::ProgramFolder() {
    return g_programFolder ? g_programFolder->path() : "";
}

void CallsFixtureBase::SetUpTestSuite() {
    if (g_programFolder) return;
    ASSERT_TRUE(Server().ok()) << Server().LastError();
    g_programFolder = new TempDir("vara_calls");
    std::string base = g_programFolder->path();
    ASSERT_TRUE(CreateDirectoryA((base + "\\Config").c_str(), nullptr));
    // Must come before LoadConfiguration, which is given this folder.
    ASSERT_TRUE(CopyFileA(Server().DomainIniPath().c_str(), (base + "\\Config\\domain.ini").c_str(),
                          FALSE));
    AppContext& app = AppContext::GetInstance();
    app.LoadConfiguration(base);
    ASSERT_TRUE(app.PrepareUserFolders("10001"));
}

void CallsFixtureBase::SetUp() {
    ASSERT_TRUE(g_programFolder);
    ASSERT_TRUE(Server().Reset()) << Server().LastError();
    dbFolder_.reset(new TempDir("vara_calls_db"));
    ASSERT_TRUE(OpenMsgDb(db_, *dbFolder_ / "msg.db"));
}

void CallsFixtureBase::TearDown() {
    // SetUp may have stopped before the database was opened, hence the check. Closing comes before
    // the folder is removed, because Windows does not normally delete a file that is still open.
    if (db_) db_->Close();
    db_.reset();
    dbFolder_.reset();
}

Rows CallsFixtureBase::Query(const std::string& sql) {
    Rows rows;
    auto lock = db_->Lock();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_->Raw(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        // Marks the test as failed but lets it go on with no rows.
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

FakeRequest CallsFixtureBase::OnlyRequest(const std::string& server, const std::string& route,
                                          const std::string& method) {
    std::vector<FakeRequest> log = Server().Log(server, route, method);
    if (log.size() != 1) {
        ADD_FAILURE() << log.size() << " requests to " << server << " " << route << " " << method;
        return FakeRequest();
    }
    return log[0];
}

std::string CutCacheBuster(const std::string& query, const std::string& absent) {
    // Matches only at the end and allows no leading zero: "a=1&ram=57" gives "a=1", while
    // "&ram=057" and "&ram=12345" give `absent`.
    static const std::regex tail("&ram=(0|[1-9][0-9]{0,3})$");
    std::smatch m;
    if (!std::regex_search(query, m, tail)) return absent;
    return query.substr(0, (size_t)m.position(0));
}

std::string U8(const std::string& ansi) { return AnsiToUtf8Text(ansi); }

}  // namespace testsupport
