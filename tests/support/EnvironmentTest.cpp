// Checks the ground every other test stands on: the code page, the literal
// encoding and the Chinese font substitution of the Wine prefix.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using testsupport::Hex;

TEST(Environment, NarrowLiteralsAreGbk) {
    // Each of the five Chinese characters takes two bytes and the question mark one, eleven in
    // all. This checks how the compiler stored the literal; the conversion below checks that the
    // running code page reads it the same way.
    EXPECT_EQ(Hex("确定退出吗?"), "C8 B7 B6 A8 CD CB B3 F6 C2 F0 3F");
    wchar_t wide[32] = {};
    MultiByteToWideChar(CP_ACP, 0, "确定", -1, wide, 32);
    EXPECT_EQ(std::wstring(wide), L"确定");
}

TEST(Environment, ChineseFaceIsAvailable) {
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontA(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "微软雅黑");
    HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    // Asks for the face the device context really uses, since CreateFontA succeeds even when the
    // name is not installed.
    GetTextFaceA(dc, LF_FACESIZE, face);
    // A font must not be deleted while it is selected.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    EXPECT_STREQ(face, "微软雅黑");
}

TEST(Environment, PathsAndTempDirs) {
    EXPECT_EQ(testsupport::UnixToWindowsPath("/tmp/a/b"), "Z:\\tmp\\a\\b");
    EXPECT_EQ(testsupport::UnixToWindowsPath("C:\\x"), "C:\\x");
    // Outlives the block, so the path can be checked after TempDir has removed the folder.
    std::string kept;
    {
        testsupport::TempDir dir;
        kept = dir.path();
        ASSERT_TRUE(testsupport::WriteFile(dir / "f.txt", "abc"));
        EXPECT_EQ(testsupport::ReadFile(dir / "f.txt"), "abc");
    }
    EXPECT_FALSE(testsupport::FileExists(kept));
}

TEST(Environment, OpeningAUrlIsRecordedByTheBrowserStub) {
    std::string log = testsupport::UnixToWindowsPath(testsupport::Env("VARA_BROWSER_LOG"));
    ASSERT_FALSE(log.empty()) << "VARA_BROWSER_LOG is not set";
    char url[64];
    // The process id keeps a line left in the log by an earlier run from matching.
    snprintf(url, sizeof url, "http://127.0.0.1:9/env-check-%lu", GetCurrentProcessId());
    ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return testsupport::ReadFile(log).find(url) != std::string::npos; }));
}
