#include "service/HttpTransport.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

#include <boost/thread/thread.hpp>

#include "core/AppContext.h"
#include "core/TextConv.h"

namespace {

const char kUserAgent[] =
    "Mozilla/5.0 (Windows; U; zh-CN) AppleWebKit/533.19.4 (KHTML, like Gecko) AdobeAIR/3.1";
const long kRequestTimeoutSeconds = 300;
const long kReceiveBufferSize = 1024;
const long kTransferLowSpeedBytes = 1;
const int kDownloadNameTries = 20;  // the name itself, then (1) to (19)

std::mutex g_limitsLock;
TransferLimits g_limits;

TransferLimits CurrentLimits() {
    std::lock_guard<std::mutex> hold(g_limitsLock);
    return g_limits;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// Guards libcurl's one-time initialisation and the rewrite of cookie.txt.
std::mutex g_curlLock;
// Set by the first successful EnsureCurlGlobalInit and emptied at shutdown; a non-null pointer
// means the global set-up is done.
std::unique_ptr<CurlGlobal> g_curlGlobal;

// Transfers in flight; once the process shuts libcurl down no new one starts
// and those still running are aborted at their next progress call.
std::mutex g_transfersLock;
std::condition_variable g_transfersDone;
int g_transfersRunning = 0;
// Atomic because the progress callbacks read it without the lock. It is set under g_transfersLock
// and never goes back to false.
std::atomic<bool> g_transfersStopped{false};

// Counts one transfer function's run; not admitted once transfers are stopped.
class TransferScope {
public:
    TransferScope() {
        // Test and count share one lock, so a scope is either counted before the stop, and waited
        // for, or refused after it.
        std::lock_guard<std::mutex> hold(g_transfersLock);
        admitted_ = !g_transfersStopped;
        if (admitted_) ++g_transfersRunning;
    }
    ~TransferScope() {
        // A refused scope was never counted, so counting it down would let the shutdown stop
        // waiting too early.
        if (!admitted_) return;
        {
            std::lock_guard<std::mutex> hold(g_transfersLock);
            --g_transfersRunning;
        }
        g_transfersDone.notify_all();
    }
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;
    bool admitted() const { return admitted_; }

private:
    bool admitted_ = false;
};

// The progress call of requests without progress: only the shutdown ends them.
int AbortWhenStopped(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return g_transfersStopped ? 1 : 0;
}

// libcurl leaves progress calls off by default, so NOPROGRESS must be 0 for AbortWhenStopped to
// run. Its non-zero return makes curl_easy_perform fail with CURLE_ABORTED_BY_CALLBACK.
void AbortOnShutdown(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, AbortWhenStopped);
}

void LimitDeadConnections(CURL* handle, const TransferLimits& limits) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kTransferLowSpeedBytes);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.deadSeconds);
}

// Progress state of one transfer.
struct ProgressState {
    using Clock = std::chrono::steady_clock;
    TransferProgress target;
    bool upload = false;
    int lastPercent = -1;
    // An upload's own watch (see WatchUpload).
    TransferLimits limits;
    curl_off_t lastSent = 0;
    Clock::time_point lastMove = Clock::now();
    bool bodySent = false;
    Clock::time_point bodySentAt;
};

// libcurl's low-speed limit counts both ways, so it would also cut an upload
// whose server, holding the whole body, takes a while to answer. An upload
// watches its body itself: while some is left to send, moving nothing for
// deadSeconds ends it; after the last byte the answer may take answerSeconds,
// as long as any request's answer. True when the upload is to end.
bool UploadOverdue(ProgressState& state, curl_off_t total, curl_off_t sent) {
    const ProgressState::Clock::time_point now = ProgressState::Clock::now();
    if (sent != state.lastSent) {
        state.lastSent = sent;
        state.lastMove = now;
    }
    if (total <= 0 || sent < total)
        return now - state.lastMove > std::chrono::seconds(state.limits.deadSeconds);
    if (!state.bodySent) {
        state.bodySent = true;
        state.bodySentAt = now;
    }
    return now - state.bodySentAt > std::chrono::seconds(state.limits.answerSeconds);
}

// An upload ends a connection that is not made within connectSeconds; the
// rest is its progress call's watch.
void WatchUpload(CURL* handle, ProgressState& state) {
    state.limits = CurrentLimits();
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, state.limits.connectSeconds);
}

struct SListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SListDeleter>;

// A line such as "Expect:" with nothing after the colon removes the header libcurl would otherwise
// add itself. CURLOPT_HTTPHEADER does not copy the list, so the returned owner must outlive
// curl_easy_perform.
HeaderList MakeHeaders(std::initializer_list<const char*> lines) {
    curl_slist* list = nullptr;
    for (const char* line : lines) list = curl_slist_append(list, line);
    return HeaderList(list);
}

// Cleans a handle up; a handle with the cookie jar rewrites cookie.txt here,
// so the cleanup is serialised.
void CleanupHandle(CURL* handle, bool usesCookieJar) {
    if (usesCookieJar) {
        std::lock_guard<std::mutex> lock(g_curlLock);
        curl_easy_cleanup(handle);
    } else {
        curl_easy_cleanup(handle);
    }
}

// The same file is source and target: cookies are read from it for the transfer and written back
// when the handle is cleaned up. A handle set up here must therefore go to CleanupHandle with
// usesCookieJar true.
void SetCookieFile(CURL* handle, const std::string& cookieFile) {
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, cookieFile.c_str());
    curl_easy_setopt(handle, CURLOPT_COOKIEJAR, cookieFile.c_str());
}

// The state is passed as a bare pointer, so it must live until curl_easy_perform has returned.
void SetProgress(CURL* handle, ProgressState* state) {
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, UpdateTransferProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, state);
}

bool HasHtmlTag(const std::string& answer) {
    return answer.find("<html>") != std::string::npos ||
           answer.find("<HTML>") != std::string::npos;
}

// CURLE_OK alone only says that the exchange completed; an answer with status 404 also gives it.
// The status test keeps an error page from counting as a finished upload or download.
bool TransferSucceeded(CURL* handle, CURLcode code) {
    if (code != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status < 400;
}

// An address that names its own port: a ':' after the host, past any
// "scheme://" and any bracketed IPv6 literal.
bool AddressHasPort(const std::string& address) {
    size_t start = address.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t bracket = address.rfind(']');
    if (bracket != std::string::npos && bracket >= start) start = bracket + 1;
    return address.find(':', start) != std::string::npos;
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) fclose(f);
    }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

FILE* OpenForReading(const std::string& path) {
    std::wstring wide = AnsiToWide(path);
    return wide.empty() ? nullptr : _wfopen(wide.c_str(), L"rb");
}

// The size comes from seeking to the end, which matches the bytes read only because the file is
// opened in binary mode. An empty file is a success with empty content; a short read is a failure.
bool ReadWholeFile(const std::string& path, std::string& content) {
    FileHandle file(OpenForReading(path));
    if (!file) return false;
    if (fseek(file.get(), 0, SEEK_END) != 0) return false;
    long size = ftell(file.get());
    if (size < 0 || fseek(file.get(), 0, SEEK_SET) != 0) return false;
    content.resize(static_cast<size_t>(size));
    return size == 0 || fread(&content[0], 1, content.size(), file.get()) == content.size();
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file) {
    FILE* f = static_cast<FILE*>(file);
    size_t n = fread(buffer, 1, size * count, f);
    // fread returns 0 both at the end and on an error. Only the end may be reported as 0, or a
    // read error would pass for a complete file.
    if (n == 0 && ferror(f)) return CURL_READFUNC_ABORT;
    return n;
}

// libcurl calls this to rewind the file when it has to send the body again, for instance after a
// proxy asks for authentication.
int SeekInFile(void* file, curl_off_t offset, int origin) {
    return fseeko64(static_cast<FILE*>(file), offset, origin) == 0 ? CURL_SEEKFUNC_OK
                                                                   : CURL_SEEKFUNC_FAIL;
}

bool PathExists(const std::string& path) {
    std::wstring wide = AnsiToWide(path);
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The number goes before the last extension: for n = 1, "a.txt" gives "a(1).txt" and "a.tar.gz"
// gives "a.tar(1).gz". A name without a dot, or with its only dot in front, gets it at the end, as
// in ".cfg(1)".
std::string CandidateName(const std::string& name, int n) {
    if (n == 0) return name;
    char suffix[16];
    snprintf(suffix, sizeof suffix, "(%d)", n);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

enum class CreateResult { Created, Exists, Failed };

// _O_EXCL makes the test for existence and the creation one step, so an existing file is never
// opened or overwritten. On Created the caller owns the stream and must close it; otherwise stream
// is left untouched.
CreateResult CreateExclusively(const std::string& path, FILE*& stream) {
    std::wstring wide = AnsiToWide(path);
    if (wide.empty()) return CreateResult::Failed;
    int fd = _wopen(wide.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    stream = _fdopen(fd, "wb");
    if (!stream) {
        // Until _fdopen succeeds the descriptor is still ours. It is closed before the removal
        // because Windows does not delete a file that this descriptor holds open.
        _close(fd);
        _wremove(wide.c_str());
        return CreateResult::Failed;
    }
    return CreateResult::Created;
}

void RemoveFile(const std::string& path) {
    std::wstring wide = AnsiToWide(path);
    if (!wide.empty()) _wremove(wide.c_str());
}

}  // namespace

// Callable repeatedly and from several threads: the pointer test under the lock lets one call do
// the set-up. After the stop it does nothing, so libcurl is not initialised again behind the
// shutdown.
void EnsureCurlGlobalInit() {
    std::lock_guard<std::mutex> lock(g_curlLock);
    if (!g_curlGlobal && !g_transfersStopped) g_curlGlobal.reset(new CurlGlobal());
}

void StopTransfers() {
    std::lock_guard<std::mutex> hold(g_transfersLock);
    g_transfersStopped = true;
}

void SetTransferLimits(const TransferLimits& limits) {
    std::lock_guard<std::mutex> hold(g_limitsLock);
    g_limits = limits;
}

// Returns true when all counted transfers ended within waitMs. The two locks are taken one after
// the other, never nested: a finishing worker needs g_curlLock for its cookie clean-up and then
// g_transfersLock to count itself out.
bool StopTransfersAndCleanupCurl(unsigned waitMs) {
    bool drained;
    {
        std::unique_lock<std::mutex> hold(g_transfersLock);
        // Set before waiting, since this is what makes the running transfers end at their next
        // progress call.
        g_transfersStopped = true;
        drained = g_transfersDone.wait_for(hold, std::chrono::milliseconds(waitMs),
                                           [] { return g_transfersRunning == 0; });
    }
    std::lock_guard<std::mutex> lock(g_curlLock);
    if (drained) {
        g_curlGlobal.reset();
    } else {
        // A worker is still inside libcurl: no clean-up under it; the end of
        // the process takes what is left.
        g_curlGlobal.release();
    }
    return drained;
}

// libcurl treats any count other than the one it offered as a write error, so returning 0 without
// a target ends the transfer.
size_t WriteToString(char* data, size_t size, size_t count, void* answer) {
    if (!answer) return 0;
    static_cast<std::string*>(answer)->append(data, size * count);
    return size * count;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
    DownloadTarget* t = static_cast<DownloadTarget*>(target);
    // The stream is opened (exclusively) before the transfer starts; without
    // it there is nowhere safe to write.
    if (!t || !t->stream) return static_cast<size_t>(-1);
    // A short write, such as on a full disk, returns fewer bytes than offered and thereby ends the
    // transfer.
    return fwrite(data, 1, size * count, t->stream);
}

int UpdateTransferProgress(void* userData, curl_off_t downloadTotal, curl_off_t downloaded,
                           curl_off_t uploadTotal, curl_off_t uploaded) {
    // A cancelled or closing window interrupts its worker; stop the transfer.
    if (boost::this_thread::interruption_requested() || g_transfersStopped) return 1;
    ProgressState* state = static_cast<ProgressState*>(userData);
    if (state && state->upload && UploadOverdue(*state, uploadTotal, uploaded)) return 1;
    if (!state || !state->target.window) return 0;
    curl_off_t total = state->upload ? uploadTotal : downloadTotal;
    curl_off_t done = state->upload ? uploaded : downloaded;
    int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    if (percent != state->lastPercent) {
        state->lastPercent = percent;
        PostMessageW(state->target.window, WM_TRANSFER_PROGRESS, static_cast<WPARAM>(percent),
                     reinterpret_cast<LPARAM>(state->target.control));
    }
    return 0;
}

void ApplyCommonOptions(CURL* handle, const std::string& url, std::string* answer,
                        const std::string& cookieFile) {
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Set once: each cookie file given is read as well as those given before.
    SetCookieFile(handle, cookieFile);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, answer);
}

void ApplyProxyOptions(CURL* handle) {
    ProxySettings proxy = AppContext::GetInstance().GetProxySettings();
    bool system = proxy.proxyType == "9";
    long type;
    // Type "9" stands for the system proxy and counts only with an address; it is then used as an
    // HTTP proxy. Any type not listed here leaves the handle's proxy options untouched.
    if ((system && !proxy.address.empty()) || proxy.proxyType == "1")
        type = CURLPROXY_HTTP;
    else if (proxy.proxyType == "2")
        type = CURLPROXY_SOCKS4;
    else if (proxy.proxyType == "3")
        type = CURLPROXY_SOCKS5;
    else
        return;
    // The system proxy's address usually carries its port already.
    std::string server = system && proxy.port.empty() && AddressHasPort(proxy.address)
                             ? proxy.address
                             : proxy.address + ":" + proxy.port;
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, type);
    curl_easy_setopt(handle, CURLOPT_PROXY, server.c_str());
    if (!proxy.acount.empty()) {
        std::string credentials = proxy.acount + ":" + proxy.pwd;
        curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, credentials.c_str());
        // CURLAUTH_ANY lets libcurl pick a method the proxy offers, which can cost an extra round
        // trip before the real request.
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        // libcurl has copied the string by now, so the local one can be wiped. It holds at least
        // the ":", so its first character exists.
        SecureZeroMemory(&credentials[0], credentials.size());
    }
    SecureZeroMemory(&proxy.pwd[0], proxy.pwd.size());
}

std::string HttpGet(const std::string& url, bool addRandom) {
    return HttpGet(url, addRandom, nullptr);
}

std::string HttpGet(const std::string& url, bool addRandom, long* status) {
    if (status) *status = 0;
    TransferScope scope;
    if (!scope.admitted()) return std::string();
    EnsureCurlGlobalInit();
    std::string answer;
    CURL* handle = curl_easy_init();
    if (!handle) return answer;
    std::string requestUrl = url;
    if (addRandom) {
        // Seeded per draw: requests in the same second carry the same number.
        srand(static_cast<unsigned>(time(nullptr)));
        requestUrl += "&ram=" + std::to_string(rand() % 10000);
    }
    ApplyCommonOptions(handle, requestUrl, &answer,
                       AppContext::GetInstance().GetCookieFilePath());
    ApplyProxyOptions(handle);
    AbortOnShutdown(handle);
    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK || HasHtmlTag(answer)) answer.clear();
    if (status && code == CURLE_OK) curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, status);
    CleanupHandle(handle, true);
    return answer;
}

std::string HttpPost(const std::string& url, const std::string& body) {
    return HttpPost(url, body, AppContext::GetInstance().GetCookieFilePath(),
                    kRequestTimeoutSeconds * 1000UL);
}

std::string HttpPost(const std::string& url, const std::string& body,
                     const std::string& cookieFile, unsigned long timeoutMs) {
    TransferScope scope;
    if (!scope.admitted()) return std::string();
    EnsureCurlGlobalInit();
    std::string answer;
    CURL* handle = curl_easy_init();
    if (!handle) return answer;
    ApplyCommonOptions(handle, url, &answer, cookieFile);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    HeaderList headers = MakeHeaders({"Expect:"});
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    ApplyProxyOptions(handle);
    AbortOnShutdown(handle);
    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK || HasHtmlTag(answer)) answer.clear();
    CleanupHandle(handle, true);
    return answer;
}

std::string HttpPostXmlFile(const std::string& url, const std::string& localPath,
                            const TransferProgress& progress) {
    TransferScope scope;
    if (!scope.admitted()) return std::string();
    EnsureCurlGlobalInit();
    std::string content;
    if (!ReadWholeFile(localPath, content)) return std::string();
    CURL* handle = curl_easy_init();
    if (!handle) return std::string();
    std::string answer;  // not looked at
    ProgressState state;
    state.target = progress;
    state.upload = true;
    HeaderList headers = MakeHeaders({"Content-Type: text/xml", "Expect:"});
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, content.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(content.size()));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    SetCookieFile(handle, AppContext::GetInstance().GetCookieFilePath());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    SetProgress(handle, &state);
    WatchUpload(handle, state);
    ApplyProxyOptions(handle);
    bool ok = TransferSucceeded(handle, curl_easy_perform(handle));
    CleanupHandle(handle, true);
    return ok ? localPath.substr(FileNameStart(localPath)) : std::string();
}

std::string HttpUploadFile(const std::string& url, const std::string& localPath,
                           const TransferProgress& progress) {
    TransferScope scope;
    if (!scope.admitted()) return std::string();
    EnsureCurlGlobalInit();
    FileHandle file(OpenForReading(localPath));
    if (!file || fseeko64(file.get(), 0, SEEK_END) != 0) return std::string();
    curl_off_t size = ftello64(file.get());
    if (size < 0 || fseeko64(file.get(), 0, SEEK_SET) != 0) return std::string();
    CURL* handle = curl_easy_init();
    if (!handle) return std::string();
    std::string fileName = AnsiToUtf8(localPath.substr(FileNameStart(localPath)));
    std::string answer;
    ProgressState state;
    state.target = progress;
    state.upload = true;

    // The file is read through our own stream, opened from the ANSI path, so
    // the upload does not depend on how libcurl opens files.
    curl_mime* form = curl_mime_init(handle);
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, "file");
    curl_mime_data_cb(part, size, ReadFromFile, SeekInFile, nullptr, file.get());
    curl_mime_filename(part, fileName.c_str());
    curl_mime_type(part, "application/octet-stream");
    HeaderList headers = MakeHeaders({"Expect:"});

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, form);
    SetCookieFile(handle, AppContext::GetInstance().GetCookieFilePath());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToString);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    SetProgress(handle, &state);
    WatchUpload(handle, state);
    ApplyProxyOptions(handle);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    bool ok = TransferSucceeded(handle, curl_easy_perform(handle));
    CleanupHandle(handle, true);
    curl_mime_free(form);
    if (!ok) return std::string();
    return ConvertCodePageString(CP_UTF8, answer, CP_ACP);
}

std::string HttpDownloadFile(const std::string& url, const std::string& folder,
                             const std::string& fileName, const TransferProgress& progress) {
    TransferScope scope;
    if (!scope.admitted()) return std::string();
    EnsureCurlGlobalInit();
    DownloadTarget target;
    for (int n = 0;; ++n) {
        if (n >= kDownloadNameTries) return std::string();
        std::string candidate = folder + CandidateName(fileName, n);
        if (PathExists(candidate)) continue;
        // Created exclusively: a file that appeared since the test moves us on.
        CreateResult created = CreateExclusively(candidate, target.stream);
        if (created == CreateResult::Exists) continue;
        if (created == CreateResult::Failed) return std::string();
        target.localPath = candidate;
        break;
    }
    bool ok = false;
    CURL* handle = curl_easy_init();
    if (handle) {
        ProgressState state;
        state.target = progress;
        std::string utf8Url = AnsiToUtf8(url);
        curl_easy_setopt(handle, CURLOPT_URL, utf8Url.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &target);
        SetProgress(handle, &state);
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
        LimitDeadConnections(handle, CurrentLimits());
        ApplyProxyOptions(handle);
        ok = TransferSucceeded(handle, curl_easy_perform(handle));
        CleanupHandle(handle, false);
    }
    if (fclose(target.stream) != 0) ok = false;
    target.stream = nullptr;
    if (!ok) {
        RemoveFile(target.localPath);
        return std::string();
    }
    return target.localPath;
}
