#include "CallsFixture.h"

#include <sqlite3.h>
#include <windows.h>

#include <regex>

#include "core/AppContext.h"
#include "store/MsgDbSchema.h"

namespace calls7 {

namespace {

testsupport::TempDir* g_programFolder = nullptr;

}  // namespace

testsupport::FakeServer& CallsTest::Server() {
    static testsupport::FakeServer server;
    return server;
}

void CallsTest::SetUpTestSuite() {
    if (g_programFolder) return;
    ASSERT_TRUE(Server().ok()) << Server().LastError();
    g_programFolder = new testsupport::TempDir("vara_calls7");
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
    dbFolder_.reset(new testsupport::TempDir("vara_calls7_db"));
    ASSERT_TRUE(OpenMsgDb(db_, *dbFolder_ / "msg.db"));
    AppContext::GetInstance().SetMsgDb(db_);
    DeleteFileA(BranchIniPath().c_str());
    RemoveDirectoryA(BranchIniPath().c_str());
}

void CallsTest::TearDown() {
    AppContext::GetInstance().SetMsgDb(MsgDbHandle());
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

std::string CallsTest::BranchIniPath() {
    return AppContext::GetInstance().GetConfigFolder() + "\\branch.ini";
}

std::string CallsTest::IniValue(const std::string& section, const std::string& key) {
    char buf[1024] = {0};
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "<missing>", buf, sizeof buf,
                                       BranchIniPath().c_str());
    return std::string(buf, n);
}

std::vector<std::string> CallsTest::IniSections() {
    std::vector<char> buf(8192, '\0');
    DWORD n =
        GetPrivateProfileSectionNamesA(buf.data(), (DWORD)buf.size(), BranchIniPath().c_str());
    std::vector<std::string> names;
    for (DWORD pos = 0; pos < n && buf[pos];) {
        std::string name(&buf[pos]);
        names.push_back(name);
        pos += (DWORD)name.size() + 1;
    }
    return names;
}

std::string WithoutCacheBuster(const std::string& query) {
    static const std::regex tail("&ram=[0-9]{1,4}$");
    std::smatch m;
    if (!std::regex_search(query, m, tail)) return std::string();
    return query.substr(0, (size_t)m.position(0));
}

std::string U8(const std::string& ansi) { return testsupport::AnsiToUtf8Text(ansi); }

}  // namespace calls7
