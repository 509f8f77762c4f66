/*
 * Provides text conversion, call logging and JSON posts over libcurl to the libraries that share
 * it. Library users are counted by HttpGlobalInit and HttpGlobalCleanup, while libcurl itself is
 * initialised by the first HttpPostJson. The last user's clean-up shuts libcurl down, so it must
 * come after all transfers have ended. One mutex guards the count and the ready flag, another the
 * log file.
 */
#include "StandinCommon.h"

#include <curl/curl.h>

#include <mutex>

namespace standin {

namespace {

std::mutex logLock;
std::mutex curlInitLock;
int curlInitCount = 0;
// True only after curl_global_init succeeded, so the clean-up is never called without a matching
// initialisation.
bool curlReady = false;

// Goes through UTF-16, as Windows has no direct conversion between two byte encodings. Each
// direction takes two calls, one for the length and one for the text. Lengths are passed
// explicitly, so embedded zeros survive; text that can't be converted gives an empty string.
std::string Convert(const std::string& text, UINT from, UINT to) {
    if (text.empty()) return std::string();
    int wideLen =
        MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wideLen <= 0) return std::string();
    std::wstring wide(static_cast<size_t>(wideLen), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), &wide[0], wideLen);
    int len = WideCharToMultiByte(to, 0, wide.data(), wideLen, nullptr, 0, nullptr, nullptr);
    if (len <= 0) return std::string();
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideLen, &out[0], len, nullptr, nullptr);
    return out;
}

// libcurl may call this several times for one response, so it appends. Returning any other number
// than the bytes offered would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A non-zero return makes libcurl abort. The zero timeout only polls the event, so the transfer is
// not held up.
int AbortWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return WaitForSingleObject(static_cast<HANDLE>(cancel), 0) == WAIT_OBJECT_0 ? 1 : 0;
}

}  // namespace

std::string GetEnv(const char* name) {
    char small[1024];
    // The result is the length without the terminator when the value fits, and the needed size
    // with it when it doesn't. A value of 1023 characters returns 1023 and is taken from the small
    // buffer; one of 1024 returns 1025 and goes to the second call, whose result trims the
    // terminator off. An unset and an empty variable both give "".
    DWORD n = GetEnvironmentVariableA(name, small, sizeof small);
    if (n == 0) return std::string();
    if (n < sizeof small) return std::string(small, n);
    std::string big(n, '\0');
    n = GetEnvironmentVariableA(name, &big[0], n);
    big.resize(n);
    return big;
}

std::string Arg(const char* text) { return text ? std::string(text) : std::string(); }

std::string Masked(const char* secret) { return secret && *secret ? "***" : ""; }

void LogCall(const char* library, const char* call, const std::vector<std::string>& args) {
    std::string path = GetEnv("VARA_STANDIN_LOG");
    if (path.empty()) return;
    std::string line = std::string(library) + "\t" + call;
    for (const std::string& a : args) line += "\t" + a;
    line += "\r\n";
    // Keeps the threads of this process from writing at once; the line is already complete and
    // goes out in a single write.
    std::lock_guard<std::mutex> hold(logLock);
    // Append access puts each write at the end of the file, and the sharing flags let others read
    // or write it meanwhile.
    HANDLE f = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(f);
}

std::string AnsiToUtf8(const std::string& text) { return Convert(text, CP_ACP, CP_UTF8); }
std::string Utf8ToAnsi(const std::string& text) { return Convert(text, CP_UTF8, CP_ACP); }

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int len =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (len <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], len);
    return wide;
}

void CopyOut(char* buffer, size_t size, const std::string& text) {
    if (!buffer || size == 0) return;
    size_t n = 0;
    while (n < text.size()) {
        // Lead bytes are judged by the system's ANSI code page, so the text should be ANSI, not
        // UTF-8. With size 4 and "ab" followed by a two-byte character, n stops at 2, because 2 +
        // 2 exceeds the 3 bytes left beside the terminator.
        size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && n + 1 < text.size() ? 2 : 1;
        if (n + step > size - 1) break;
        n += step;
    }
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string WithScheme(const std::string& base) {
    if (base.find("://") != std::string::npos) return base;
    return "http://" + base;
}

void HttpGlobalInit() {
    std::lock_guard<std::mutex> hold(curlInitLock);
    ++curlInitCount;
}

void HttpGlobalCleanup() {
    std::lock_guard<std::mutex> hold(curlInitLock);
    // The check for a positive count keeps a surplus call from driving it below zero. Resetting
    // the flag lets a later request initialise libcurl again.
    if (curlInitCount > 0 && --curlInitCount == 0 && curlReady) {
        curl_global_cleanup();
        curlReady = false;
    }
}

namespace {

// libcurl made ready before the first transfer; not thread-safe by itself.
void EnsureCurl() {
    std::lock_guard<std::mutex> hold(curlInitLock);
    // A failed initialisation leaves the flag false, so the next request tries again.
    if (!curlReady) curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

}  // namespace

// Blocks until the transfer ends. Any HTTP status counts as reached, so a 404 gives reached true
// and status 404; a failed, timed-out or cancelled transfer leaves reached false and status 0,
// though body may hold what had arrived by then.
HttpResult HttpPostJson(const std::string& url, const std::string& jsonBody, const Proxy& proxy,
                        HANDLE cancel) {
    HttpResult result;
    EnsureCurl();
    CURL* curl = curl_easy_init();
    if (!curl) return result;
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer without copying the text, so jsonBody must stay unchanged until
    // the transfer is over.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, jsonBody.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(jsonBody.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    // Stops libcurl from using signals for its timeouts, which is needed in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // At most 10 seconds to connect and 30 for the whole request, connecting included.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenCancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, static_cast<void*>(cancel));
        // Progress callbacks are off by default; without this line the cancel event would never be
        // looked at.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    std::string proxyHost;
    // A proxy type without an address means a direct connection.
    bool useProxy = proxy.type >= 1 && proxy.type <= 3 ? !proxy.address.empty()
                    : proxy.type == 9                  ? !proxy.address.empty()
                                                       : false;
    if (useProxy) {
        proxyHost = proxy.address;
        if (!proxy.port.empty()) proxyHost += ":" + proxy.port;
        // Types 1 and 9 both end up as an HTTP proxy.
        long kind = proxy.type == 2   ? CURLPROXY_SOCKS4
                    : proxy.type == 3 ? CURLPROXY_SOCKS5
                                      : CURLPROXY_HTTP;
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, kind);
        // The password is passed on only together with an account name.
        if (!proxy.acount.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.acount.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.pwd.c_str());
        }
    }
    // An empty proxy also keeps libcurl away from the environment's variables.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyHost.c_str());
    CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        result.reached = result.status != 0;
    }
    // The transfer uses the header list without a copy, so it is freed only now.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace standin
