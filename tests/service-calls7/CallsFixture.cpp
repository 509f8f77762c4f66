/*
 * Points the program's shared context at each test's own database and clears branch.ini before the
 * test body runs, then detaches that database before the base fixture tears down, while the static
 * helpers and free functions read back what the program sees.
 */
#include "CallsFixture.h"

#include <windows.h>

#include "core/AppContext.h"

namespace calls7 {

void CallsTest::SetUp() {
    CallsFixtureBase::SetUp();
    // A fatal failure inside the base SetUp ends only that function, so it is checked here before
    // db_ is handed on.
    if (HasFatalFailure()) return;
    AppContext::GetInstance().SetMsgDb(db_);
    DeleteFileA(BranchIniPath().c_str());
    // DeleteFileA does not remove a directory, so one standing at this path needs its own call,
    // which succeeds only if it is empty.
    RemoveDirectoryA(BranchIniPath().c_str());
}

void CallsTest::TearDown() {
    AppContext::GetInstance().SetMsgDb(MsgDbHandle());
    CallsFixtureBase::TearDown();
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
    // The names lie end to end, each closed by a NUL, so the step is the length plus one.
    for (DWORD pos = 0; pos < n && buf[pos];) {
        std::string name(&buf[pos]);
        names.push_back(name);
        pos += (DWORD)name.size() + 1;
    }
    return names;
}

MsgDbHandle ProgramDb() { return AppContext::GetInstance().GetMsgDb(); }

std::string WithoutCacheBuster(const std::string& query) {
    return testsupport::CutCacheBuster(query, "");
}

}  // namespace calls7
