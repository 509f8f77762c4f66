#pragma once
// Conversions between the ANSI code page (GBK), UTF-8 and UTF-16. Text inside
// the program is ANSI; the others exist only at the boundaries.
#include <string>

// Both buffers are allocated by ConvertCodePage and freed by FreeCodePageText.
struct CodePageText {
    wchar_t* wide = nullptr;
    char* narrow = nullptr;
};

// text (zero-terminated, in code page `from`) -> UTF-16 -> code page `to`.
// A text that cannot be converted gives empty (zero-length) buffers.
CodePageText ConvertCodePage(unsigned fromCodePage, const char* text, unsigned toCodePage);
void FreeCodePageText(CodePageText& text);

// The same conversion returning a string (what the caller reads of `narrow`).
std::string ConvertCodePageString(unsigned fromCodePage, const std::string& text,
                                  unsigned toCodePage);

// A path in the code page of the file functions, as UTF-8 (for libcurl and
// SQLite); empty on failure.
std::string AnsiToUtf8(const std::string& text);

std::string Utf8ToAnsi(const std::string& text);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// Every occurrence of `from` (never empty) replaced by `to`; text produced by
// a replacement is not searched again. Matches start only at character
// boundaries of the ANSI code page.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

// The position after the last "\" (and "/" with slashToo) of an ANSI path,
// by character: the trail byte of a double-byte character (as in 誠) may be
// a backslash's byte.
size_t FileNameStart(const std::string& path, bool slashToo = false);

// An address the program may hand to the browser: "http://" or "https://"
// (any case) followed by something; other schemes could start programs.
bool IsWebAddress(const std::string& url);
