/*
 * Gives the test programs their path, file, temp folder, window search, waiting, text and
 * clipboard helpers. Failures come back as false, null or an empty value, so callers have to check
 * the result. Waiting comes in two forms: PumpUntil dispatches this thread's messages between
 * checks, while WaitUntil only sleeps, and the clipboard functions wait through the latter.
 * TempDir relies on RemoveTree to clear its folder when it goes out of scope.
 */
#include "tests/support/TestSupport.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testsupport {

std::string UnixToWindowsPath(const std::string& unixPath) {
    // Anything not starting with "/" comes back unchanged, so a Windows path or an unset
    // variable's "" passes through; "/home/a" becomes "Z:\home\a".
    if (unixPath.empty() || unixPath[0] != '/') return unixPath;
    std::string out = "Z:" + unixPath;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

double NowMs() {
    LARGE_INTEGER f, c;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&c);
    return 1000.0 * (double)c.QuadPart / (double)f.QuadPart;
}

namespace {

struct WindowSearch {
    DWORD pid;
    const char* cls;
    bool all;
    std::vector<HWND> found;
};

// EnumWindows goes on while this returns TRUE. Returning s->all after a match therefore stops at
// the first one unless every window is wanted; windows come topmost first.
BOOL CALLBACK VisitWindow(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<WindowSearch*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    char cls[64] = {};
    ::GetClassNameA(h, cls, sizeof cls);
    if (pid == s->pid && std::string(cls) == s->cls && ::IsWindowVisible(h)) {
        s->found.push_back(h);
        return s->all;
    }
    return TRUE;
}

std::vector<HWND> FindShown(DWORD processId, const char* windowClass, bool all) {
    // The search can live on the stack because EnumWindows makes its callbacks before it returns.
    WindowSearch s = {processId, windowClass, all, {}};
    ::EnumWindows(&VisitWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

}  // namespace

HWND ShownWindow(DWORD processId, const char* windowClass) {
    std::vector<HWND> found = FindShown(processId, windowClass, false);
    return found.empty() ? nullptr : found[0];
}

std::vector<HWND> ShownWindows(DWORD processId, const char* windowClass) {
    return FindShown(processId, windowClass, true);
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string SourceDir() { return UnixToWindowsPath(Env("VARA_SOURCE_DIR")); }
std::string BinaryDir() { return UnixToWindowsPath(Env("VARA_BINARY_DIR")); }

bool WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also flushes, so
    // a failure there counts too.
    return std::fclose(f) == 0 && ok;
}

std::string ReadFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Names look like "vara-1234-1": prefix, process id, counter. A folder left by an earlier process
// with the same id makes the loop try the next number. Any other error ends it with path_ set but
// no folder made.
TempDir::TempDir(const std::string& prefix) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    static LONG counter = 0;
    for (;;) {
        char name[MAX_PATH + 64];
        std::snprintf(name, sizeof name, "%s%s-%lu-%ld", tmp, prefix.c_str(), GetCurrentProcessId(),
                      InterlockedIncrement(&counter));
        if (CreateDirectoryA(name, nullptr)) {
            path_ = name;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            path_ = name;
            return;
        }
    }
}

TempDir::~TempDir() { RemoveTree(path_); }

bool CopyTree(const std::string& from, const std::string& to) {
    // The result is not checked because the target may exist already; the copy then merges into it
    // and replaces files of the same name.
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        std::string src = from + "\\" + name, dst = to + "\\" + name;
        // The copy stands left of "&& ok" so that one failure doesn't skip the remaining entries.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyTree(src, dst) && ok;
        else
            ok = CopyFileA(src.c_str(), dst.c_str(), FALSE) && ok;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return ok;
}

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            std::string full = path + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                // DeleteFile refuses read-only files, so the attributes are cleared first.
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(full.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    // Only an empty folder can be removed, so this comes last, after the search handle on it is
    // closed.
    RemoveDirectoryA(path.c_str());
}

// The queue is emptied before each check, so pred() sees the effect of messages already posted.
bool PumpUntil(const std::function<bool()>& pred, unsigned timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (pred()) return true;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start >= timeoutMs) return pred();
        // Wakes on new input or after 10 ms, so conditions that change without a message are
        // noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

bool WaitUntil(const std::function<bool()>& pred, unsigned timeoutMs) {
    DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start >= timeoutMs) return pred();
        Sleep(5);
    }
    return true;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: 0xC8 gives indexes 12 and 8, while a negative char would index
    // before the table.
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

size_t CountOf(const std::string& text, const std::string& piece) {
    size_t n = 0;
    // Moving on by one character counts overlaps: "aa" occurs twice in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

namespace {

bool OpenClipboardSoon() {
    return WaitUntil([] { return ::OpenClipboard(nullptr) != FALSE; }, 5000);
}

}  // namespace

// The block is filled before the clipboard is opened, which keeps it open only briefly. Once
// SetClipboardData succeeds the system owns the block; on the failures after filling it is still
// ours to free.
bool SetClipboardText(const std::wstring& text) {
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* at = memory ? ::GlobalLock(memory) : nullptr;
    if (!at) return false;
    memcpy(at, text.c_str(), bytes);
    ::GlobalUnlock(memory);
    if (!OpenClipboardSoon()) {
        ::GlobalFree(memory);
        return false;
    }
    ::EmptyClipboard();
    const bool set = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!set) ::GlobalFree(memory);
    ::CloseClipboard();
    return set;
}

std::wstring ClipboardText() {
    if (!OpenClipboardSoon()) return std::wstring();
    std::wstring text;
    if (HANDLE memory = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* at = static_cast<const wchar_t*>(::GlobalLock(memory))) {
            // Copied while locked, up to the first null; the handle stays the clipboard's and must
            // not be freed here.
            text = at;
            ::GlobalUnlock(memory);
        }
    }
    ::CloseClipboard();
    return text;
}

}  // namespace testsupport
