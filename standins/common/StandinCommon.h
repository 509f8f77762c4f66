#pragma once
// Pieces shared by our stand-ins for the firm's two libraries: the call log
// that tests ask for, ANSI/UTF-8 conversion, bounded output buffers, and a
// small HTTP client over libcurl that honours the proxy the host program set.
#include <windows.h>

#include <string>
#include <vector>

namespace standin {

// One line per call, appended to the file named by VARA_STANDIN_LOG when a
// test set it: library, call and arguments separated by tabs. Nothing is
// written without the variable.
void LogCall(const char* library, const char* call, const std::vector<std::string>& args);
// What the log shows of a secret: "***" when it is set, "" when empty.
std::string Masked(const char* secret);
// A text argument that may be null.
std::string Arg(const char* text);

std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);
std::wstring Utf8ToWide(const std::string& text);

// Copies text into a caller's buffer of `size` bytes, cut on a character
// boundary so it always ends with a terminator inside the buffer.
void CopyOut(char* buffer, size_t size, const std::string& text);

struct Proxy {
    int type = 0;  // 9 system (given as address), 1 HTTP, 2 SOCKS4, 3 SOCKS5, else none
    std::string address;
    std::string port;
    std::string acount;
    std::string pwd;
};

struct HttpResult {
    bool reached = false;  // the server answered with a status
    long status = 0;
    std::string body;
};

// "http://" is put in front of a base without a scheme.
std::string WithScheme(const std::string& base);

// Users of the library's HTTP, counted; safe to call from several threads.
// curl_global_init itself runs at the first request, not here: it costs tens
// of milliseconds that a start must not wait for.
void HttpGlobalInit();
void HttpGlobalCleanup();
// POST of a JSON body (UTF-8) to url; the environment's proxy variables
// are never used, only `proxy`. The transfer stops early once `cancel` (an
// event, optional) is signalled.
HttpResult HttpPostJson(const std::string& url, const std::string& jsonBody, const Proxy& proxy,
                        HANDLE cancel = nullptr);

// Runs the body of an export: nothing it throws ever reaches the host
// program, which sees -1 instead.
template <typename Body>
int Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return -1;
    }
}

// An environment variable, "" when unset.
std::string GetEnv(const char* name);

}  // namespace standin
