#include "core/TextConv.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// A zero-length terminated buffer, so callers can always read the result.
template <typename T>
T* EmptyBuffer() {
    // Null if even this allocation fails, as nothrow new doesn't throw.
    T* p = new (std::nothrow) T[1];
    if (p) p[0] = 0;
    return p;
}

// The first call measures, the second fills. The explicit length keeps the terminator out of the
// count and lets embedded zeros through: four GBK bytes of two characters give n = 2.
std::wstring ToWide(unsigned codePage, const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(n, L'\0');
    // A count other than the measured one is treated as failure, so no half-filled string gets
    // out.
    if (MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), &out[0], n) != n)
        return std::wstring();
    return out;
}

std::string FromWide(unsigned codePage, const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), nullptr, 0, nullptr,
                                nullptr);
    if (n <= 0) return std::string();
    std::string out(n, '\0');
    if (WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), &out[0], n, nullptr,
                            nullptr) != n)
        return std::string();
    return out;
}

}  // namespace

CodePageText ConvertCodePage(unsigned fromCodePage, const char* text, unsigned toCodePage) {
    // Explicit lengths, terminated here: with -1, Wine can take the terminator
    // into an unfinished last character and count no room for it.
    CodePageText result;
    if (!text) text = "";
    size_t length = strlen(text);
    int wideLen = 0;
    if (length > 0 && length <= INT_MAX) {
        wideLen = MultiByteToWideChar(fromCodePage, 0, text, (int)length, nullptr, 0);
        if (wideLen > 0) result.wide = new (std::nothrow) wchar_t[wideLen + 1];
        if (result.wide &&
            MultiByteToWideChar(fromCodePage, 0, text, (int)length, result.wide, wideLen) !=
                wideLen) {
            delete[] result.wide;
            result.wide = nullptr;
        }
    }
    if (result.wide) {
        result.wide[wideLen] = 0;
        int narrowLen =
            WideCharToMultiByte(toCodePage, 0, result.wide, wideLen, nullptr, 0, nullptr, nullptr);
        if (narrowLen > 0) result.narrow = new (std::nothrow) char[narrowLen + 1];
        if (result.narrow && WideCharToMultiByte(toCodePage, 0, result.wide, wideLen,
                                                 result.narrow, narrowLen, nullptr,
                                                 nullptr) != narrowLen) {
            delete[] result.narrow;
            result.narrow = nullptr;
        }
        if (result.narrow) result.narrow[narrowLen] = 0;
    }
    if (!result.wide) result.wide = EmptyBuffer<wchar_t>();
    if (!result.narrow) result.narrow = EmptyBuffer<char>();
    return result;
}

// The pointers are cleared, so a second call on the same struct does nothing.
void FreeCodePageText(CodePageText& text) {
    delete[] text.wide;
    delete[] text.narrow;
    text.wide = nullptr;
    text.narrow = nullptr;
}

std::string ConvertCodePageString(unsigned fromCodePage, const std::string& text,
                                  unsigned toCodePage) {
    return FromWide(toCodePage, ToWide(fromCodePage, text));
}

std::string AnsiToUtf8(const std::string& text) {
    // The file functions can be switched to the OEM code page for the process. A path has to be
    // read in the page they use, whereas the other conversions here take CP_ACP.
    unsigned codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    return FromWide(CP_UTF8, ToWide(codePage, text));
}

std::string Utf8ToAnsi(const std::string& text) { return FromWide(CP_ACP, ToWide(CP_UTF8, text)); }
std::wstring AnsiToWide(const std::string& text) { return ToWide(CP_ACP, text); }
std::string WideToAnsi(const std::wstring& text) { return FromWide(CP_ACP, text); }
std::wstring Utf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text); }
std::string WideToUtf8(const std::wstring& text) { return FromWide(CP_UTF8, text); }

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    // An empty search text would match at every position without moving forward, and the loop
    // would not end.
    if (from.empty()) return text;
    // Walk by character of the ANSI code page, so the trail byte of a
    // double-byte character (GBK trail bytes include '\\') never matches.
    std::string out;
    out.reserve(text.size());
    std::string::size_type pos = 0;
    while (pos < text.size()) {
        // Tested at character starts only. After a match the search goes on behind it, so "aaa"
        // with "aa" replaced by "b" gives "ba".
        if (text.compare(pos, from.size(), from) == 0) {
            out += to;
            pos += from.size();
            continue;
        }
        std::string::size_type step = 1;
        // A lead byte at the very end has no partner and is copied alone.
        if (IsDBCSLeadByteEx(CP_ACP, (BYTE)text[pos]) && pos + 1 < text.size()) step = 2;
        out.append(text, pos, step);
        pos += step;
    }
    return out;
}

// "C:\dir\a.txt" gives 7. A path without a separator gives 0, one that ends in a separator gives
// its full length, so the file name is empty.
size_t FileNameStart(const std::string& path, bool slashToo) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = (unsigned char)path[i];
        if (IsDBCSLeadByteEx(CP_ACP, c) && i + 1 < path.size())
            ++i;
        else if (c == '\\' || (slashToo && c == '/'))
            start = i + 1;
    }
    return start;
}

bool IsWebAddress(const std::string& url) {
    auto starts = [&](const char* prefix) {
        size_t n = strlen(prefix);
        return url.size() > n && _strnicmp(url.c_str(), prefix, n) == 0;
    };
    return starts("http://") || starts("https://");
}
