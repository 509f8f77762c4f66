#pragma once
// Small helpers shared by the test programs.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A Unix path (as ctest and the fake servers pass them) as a Windows path on Wine's Z: drive.
std::string UnixToWindowsPath(const std::string& unixPath);

// An environment variable, or "" when unset.
std::string Env(const char* name);

// The repo and build folders, as Windows paths.
std::string SourceDir();
std::string BinaryDir();

// Writes bytes to a file (binary); false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
// Reads a whole file (binary); "" when missing.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// A fresh, empty folder under %TEMP%, removed with everything in it on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vara");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "\\" + name
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// Copies a folder tree into `to` (made when missing); false when anything failed.
bool CopyTree(const std::string& from, const std::string& to);

// Removes a folder tree; quiet when it does not exist.
void RemoveTree(const std::string& path);

// Pumps this thread's messages until pred() holds or timeoutMs passes; returns pred().
bool PumpUntil(const std::function<bool()>& pred, unsigned timeoutMs = 10000);
// Waits (without pumping) until pred() holds or timeoutMs passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, unsigned timeoutMs = 10000);

// Milliseconds of the performance counter, for benchmarks.
double NowMs();

// A shown top-level window of that class of the process, or null.
HWND ShownWindow(DWORD processId, const char* windowClass);
// Every such window, in z-order.
std::vector<HWND> ShownWindows(DWORD processId, const char* windowClass);

// Text in hex ("C8 B7"), for readable failures on GBK bytes.
std::string Hex(const std::string& bytes);

// How often `piece` occurs in `text` (overlaps counted).
size_t CountOf(const std::string& text, const std::string& piece);

// The clipboard as plain text (UTF-16): put there in place of what it held,
// and read ("" when it holds no text). A clipboard another program holds
// open is waited for.
bool SetClipboardText(const std::wstring& text);
std::wstring ClipboardText();

}  // namespace testsupport
