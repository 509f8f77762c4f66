/*
 * Maps face tokens to face numbers and image paths. BuildFaceTokenTable must run before
 * MatchFaceToken, which searches the sorted table by ever longer prefixes of the text.
 */
#include "ui/FaceTokens.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "core/AppContext.h"

const std::wstring g_faceCodes[kFaceCount] = {
    L"[img:0];[大哭]", L"[img:1]",  L"[img:2]",  L"[img:3]",  L"[img:4]",  L"[img:5]",
    L"[img:6]",        L"[img:7]",  L"[img:8]",  L"[img:9]",  L"[img:10]", L"[img:11]",
    L"[img:12]",       L"[img:13]", L"[img:14]", L"[img:15]", L"[img:16]", L"[img:17]",
    L"[img:18]",       L"[img:19]", L"[img:20]", L"[img:21]", L"[img:22]", L"[img:23]"};

std::string GetFaceImagePath(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "\\face\\%d.gif", index);
    std::string path = AppContext::GetInstance().GetClientSkinFolder() + name;
    // A cut path would name another file.
    if (path.size() >= MAX_PATH) return std::string();
    return path;
}

void CTokenParse::BuildFaceTokenTable() {
    entries.clear();
    for (int i = 0; i < kFaceCount; ++i) {
        const std::wstring& codes = g_faceCodes[i];
        size_t from = 0;
        // "[img:0];[大哭]" yields two entries, both with index 0. The last piece sets from past the
        // end, which stops the loop.
        while (from <= codes.size()) {
            size_t end = codes.find(L';', from);
            if (end == std::wstring::npos) end = codes.size();
            if (end > from) entries.emplace_back(codes.substr(from, end - from), i);
            from = end + 1;
        }
    }
    std::sort(entries.begin(), entries.end());
}

int CTokenParse::MatchFaceToken(const std::wstring& text) const {
    auto byToken = [](const std::pair<std::wstring, int>& e, const std::wstring& key) {
        return e.first < key;
    };
    // A longer prefix never sorts before a shorter one, so each search can start where the last
    // one ended.
    auto found = entries.begin();
    for (size_t n = 1; n <= text.size(); ++n) {
        std::wstring prefix = text.substr(0, n);
        found = std::lower_bound(found, entries.end(), prefix, byToken);
        if (found == entries.end() || found->first.compare(0, n, prefix) != 0) return kNoMatch;
        if (found->first.size() == n) {
            // In sorted order a longer token starting with this one would follow it, so checking
            // the neighbour is enough.
            auto next = found + 1;
            if (next != entries.end() && next->first.size() > n &&
                next->first.compare(0, n, prefix) == 0)
                return kNoMatch;
            // "[img:3]" has 7 characters and gives 7 * 65536 + 3 = 458755. The length is at least
            // 1, so no match equals kNoMatch.
            return (int)(n << 16) | found->second;
        }
    }
    return kNoMatch;
}
