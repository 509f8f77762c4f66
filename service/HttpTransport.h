#pragma once
// Transfers with the firm's web servers over libcurl. Each call makes its own
// easy handle, performs one transfer and cleans up; nothing is retried. Every
// function is safe to call from several threads at once.
#include <windows.h>

#include <cstdio>
#include <string>

#include <curl/curl.h>

// Posted to TransferProgress::window while a transfer runs, only when the
// percentage changes: wParam = percent done (0 to 100), lParam =
// TransferProgress::control. The window sets the control on the GUI thread,
// after checking that lParam is still one of its own controls; the transfer
// thread never touches a control.
constexpr UINT WM_TRANSFER_PROGRESS = WM_USER + 103;

// Where a transfer's progress goes. A null window means no progress is shown.
struct TransferProgress {
    HWND window = nullptr;
    void* control = nullptr;  // the window's progress control; opaque here
};

// libcurl's process-wide initialisation, once, on the first request; undone
// at process exit. Every request function calls it before its transfer.
void EnsureCurlGlobalInit();
// At process exit: no transfer starts any more and those in flight abort at
// their next progress call, so that the workers inside them come out.
void StopTransfers();
// At process exit: no transfer starts any more, those in flight are aborted
// and waited for up to waitMs, then libcurl is cleaned up. When one is still
// inside libcurl after that, the clean-up is left to the end of the process;
// false then.
bool StopTransfersAndCleanupCurl(unsigned waitMs);

// The answer as received; empty on a libcurl error or when it holds "<html>"
// or "<HTML>". addRandom appends "&ram=" and a number from 0 to 9999.
std::string HttpGet(const std::string& url, bool addRandom);
// The same, with the answer's HTTP status in *status (0 when none came).
std::string HttpGet(const std::string& url, bool addRandom, long* status);
// body is the form, already encoded; sent as application/x-www-form-urlencoded.
std::string HttpPost(const std::string& url, const std::string& body);
// The same with the cookie file of a given user's session (a request made
// for that session whoever is signed on when it goes) and a timeout of its
// own, in milliseconds.
std::string HttpPost(const std::string& url, const std::string& body,
                     const std::string& cookieFile, unsigned long timeoutMs);

// The file's bytes as the body with "Content-Type: text/xml". Result: the
// path's base name; empty when the file cannot be read, on a libcurl error or
// an HTTP status of 400 or more.
std::string HttpPostXmlFile(const std::string& url, const std::string& localPath,
                            const TransferProgress& progress = TransferProgress());
// A multipart form with the one part "file" (file name in UTF-8). Result: the
// answer converted from UTF-8 to ANSI; empty on the same failures as above.
std::string HttpUploadFile(const std::string& url, const std::string& localPath,
                           const TransferProgress& progress = TransferProgress());
// Writes folder (ending in a backslash) + fileName, or the first free name of
// fileName with "(1)" to "(19)" before its extension; the file is created
// exclusively. Result: the path written; empty when no name was free, the
// file could not be created, or the transfer failed (the partial file is then
// removed). The URL is ANSI and is sent as UTF-8.
std::string HttpDownloadFile(const std::string& url, const std::string& folder,
                             const std::string& fileName,
                             const TransferProgress& progress = TransferProgress());

// The transfers abort when the calling Boost thread's interruption has been
// requested (transfers with progress only: uploads and downloads). Uploads
// and downloads have no overall timeout; they end a connection that takes
// over connectSeconds to make, a download one that moves less than a byte a
// second for deadSeconds, an upload one that sends nothing of its body for
// deadSeconds, or whose answer has not come answerSeconds after its last byte.
struct TransferLimits {
    long connectSeconds = 30;
    long deadSeconds = 60;
    long answerSeconds = 300;
};
// For the transfers that start after it; tests shorten the limits.
void SetTransferLimits(const TransferLimits& limits);

// Building blocks of the functions above.
// User agent, URL, cookie file and jar, 300 s timeout, 1024-byte buffer,
// answer written to *answer.
void ApplyCommonOptions(CURL* handle, const std::string& url, std::string* answer,
                        const std::string& cookieFile);
// The proxy of AppContext::GetProxySettings, or no proxy option at all.
void ApplyProxyOptions(CURL* handle);

struct DownloadTarget {
    std::string localPath;
    FILE* stream = nullptr;
};

// libcurl callbacks.
size_t WriteToString(char* data, size_t size, size_t count, void* answer);
size_t WriteToFile(char* data, size_t size, size_t count, void* target);
// userData is the transfer's progress state (internal to the transport).
int UpdateTransferProgress(void* userData, curl_off_t downloadTotal, curl_off_t downloaded,
                           curl_off_t uploadTotal, curl_off_t uploaded);
