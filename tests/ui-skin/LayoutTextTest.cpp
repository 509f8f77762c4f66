// The program draws every text as GBK: a layout character without a GBK form
// shows as "?".
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

bool HasGbkForm(wchar_t c) {
    char out[8];
    BOOL usedDefault = FALSE;
    // Without best-fit mapping, a character that merely resembles a GBK one is not quietly swapped
    // for it: it becomes the default character and sets usedDefault.
    int n = ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, &c, 1, out, sizeof out, nullptr,
                                  &usedDefault);
    return n > 0 && !usedDefault;
}

TEST(LayoutText, EveryCharacterOfEveryLayoutHasAGbkForm) {
    const std::string folder = testsupport::SourceDir() + "\\ClientSkin";
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((folder + "\\*.xml").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    int files = 0;
    // FindFirstFileA has already delivered the first file, so the body runs before FindNextFileA.
    do {
        ++files;
        const std::string bytes = testsupport::ReadFile(folder + "\\" + fd.cFileName);
        // The strict flag makes the call return 0 for malformed UTF-8. An empty file gives 0 as
        // well, and so fails the check below.
        int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                      static_cast<int>(bytes.size()), nullptr, 0);
        ASSERT_GT(n, 0) << fd.cFileName << " is not UTF-8";
        std::wstring text(n, L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                              n);
        int line = 1;
        for (wchar_t c : text) {
            if (c == L'\n') ++line;
            // ASCII has the same codes in GBK and is skipped without a conversion. A character
            // above U+FFFF is tested as its two halves.
            if (c < 0x80 || HasGbkForm(c)) continue;
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            ADD_FAILURE() << fd.cFileName << " line " << line << ": " << code;
        }
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
    // Guards against a run that passes because it found almost no layouts: 11 files are the least
    // it accepts.
    EXPECT_GT(files, 10);
}

}  // namespace
