#include "service/BranchCalls.h"

#include <cstdio>

#include "core/AppContext.h"
#include "service/Escapes.h"
#include "service/HttpTransport.h"
#include "service/JsonAnswer.h"
#include "service/PagedAnswer.h"
#include "service/RequestFormat.h"

namespace {

const char kVersionSection[] = "VERSION";
const char kMySection[] = "MY";
const int kMaxGroupEntries = 200;

std::string EntryKey(int n) {
    char key[16];
    std::snprintf(key, sizeof key, "id%d", n);
    return key;
}

// A value may not break out of its line of the file.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

bool SameLetters(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = (char)(x - 'a' + 'A');
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

// What reads back whole from branch.ini; a longer text is skipped.
bool FitsIni(const std::string& text) { return text.size() <= AppContext::kMaxIniText; }

// A group becomes a section of its own: only plain names, and never one of
// the sections the file keeps for itself (section names ignore case).
bool IsGroupName(const std::string& name) {
    if (name.empty() || !FitsIni(name)) return false;
    for (unsigned char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return !SameLetters(name, kVersionSection) && !SameLetters(name, kMySection);
}

bool WriteGroup(const AppContext& app, const std::string& name, const Json::Value& group) {
    int n = 0;
    for (const Json::Value& branch : ObjectElements(group)) {
        // A number given for a text is taken in decimal.
        std::string value = OneLine(IdMember(branch, "id") + "," + IdMember(branch, "label"));
        if (!FitsIni(value)) continue;
        if (!app.WriteBranchIni(name, EntryKey(n++), value)) return false;
    }
    return app.WriteBranchIni(name, EntryKey(n), "");
}

}  // namespace

bool GetBranchVersion(std::string version) {
    std::string url;
    if (!FormatRequest(url, AppContext::GetInstance().GetBranchVersionUrl(), {UrlEscape(version)}))
        return false;
    EnsureCurlGlobalInit();
    return HttpGet(url, true) == "true";
}

bool DownloadLastBranch() {
    const AppContext& app = AppContext::GetInstance();
    EnsureCurlGlobalInit();
    std::string text = HttpGet(app.GetLastBranchUrl(), false);
    if (text.empty()) return false;
    // A byte-order mark or other text may come before the document.
    size_t brace = text.find('{');
    if (brace != std::string::npos && brace > 0) text.erase(0, brace);

    Json::Value root;
    if (!ParseJsonObject(text, root)) return false;
    std::string version = OneLine(IdMember(root, "version"));
    if (version.empty() || !FitsIni(version)) return false;
    const Json::Value* list =
        root.isObject() ? root.find("branchList", "branchList" + 10) : nullptr;
    if (list && !list->isNull() && !list->isObject()) return false;

    if (list && list->isObject()) {
        // Members come in ascending order of name.
        for (const std::string& name : list->getMemberNames()) {
            const Json::Value& group = (*list)[name];
            if (!IsGroupName(name) || !(group.isNull() || group.isArray())) continue;
            if (!WriteGroup(app, name, group)) return false;
        }
    }
    // Last, so that a list written only in part is never taken for up to date.
    return app.WriteBranchIni(kVersionSection, "version", version);
}

std::vector<Branch> GetBranchListForKQ(std::string provinceId) {
    std::vector<Branch> branches;
    std::string url;
    if (!FormatRequest(url, AppContext::GetInstance().GetBranchListUrl(),
                       {EscapeQueryValue(provinceId)}))
        return branches;
    EnsureCurlGlobalInit();
    Json::Value root;
    if (!ParseJsonObject(HttpGet(url, true), root)) return branches;
    const Json::Value* results = root.isObject() ? root.find("results", "results" + 7) : nullptr;
    if (!results || !results->isArray()) return branches;
    for (const Json::Value& r : ObjectElements(*results)) {
        Branch b;
        b.branchId = AnsiMember(r, "branchId");
        b.branchName = AnsiMember(r, "branchName");
        b.branchNo = AnsiMember(r, "branchNo");
        branches.push_back(b);
    }
    return branches;
}

std::vector<std::pair<std::string, std::string>> ReadBranchGroup(const std::string& group) {
    std::vector<std::pair<std::string, std::string>> entries;
    const AppContext& app = AppContext::GetInstance();
    for (int n = 0; n < kMaxGroupEntries; ++n) {
        std::string value = app.ReadBranchIni(group, EntryKey(n));
        size_t comma = value.find(',');
        if (value.empty() || comma == std::string::npos) break;
        entries.emplace_back(value.substr(0, comma), value.substr(comma + 1));
    }
    return entries;
}
