// The transport of the fuzz program, linked in place of the real one: while
// seeding, each request goes to the fake servers and its answer is kept as a
// seed; while fuzzing, every request is answered with the current input.
#include "tests/service-fuzz/StandinTransport.h"

#include <windows.h>

#include <cstdlib>

#include "core/TextConv.h"

namespace fuzz {

Transport& TheTransport() {
    static Transport t;
    return t;
}

namespace {

size_t Collect(char* data, size_t size, size_t count, void* answer) {
    static_cast<std::string*>(answer)->append(data, size * count);
    return size * count;
}

// A plain request to the fake servers (127.0.0.1 only, from domain.ini).
std::string RealRequest(const std::string& url, const std::string* form) {
    std::string answer;
    CURL* handle = curl_easy_init();
    if (!handle) return answer;
    std::string utf8Url = AnsiToUtf8(url);
    curl_easy_setopt(handle, CURLOPT_URL, utf8Url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    if (form) curl_easy_setopt(handle, CURLOPT_POSTFIELDS, form->c_str());
    if (curl_easy_perform(handle) != CURLE_OK) answer.clear();
    curl_easy_cleanup(handle);
    return answer;
}

std::string Answer(const std::string& url, const std::string* form) {
    Transport& t = TheTransport();
    ++t.requests;
    if (!t.seeding) return t.answer;
    std::string answer = RealRequest(url, form);
    if (!answer.empty()) t.seeds.push_back(answer);
    return answer;
}

}  // namespace

}  // namespace fuzz

void EnsureCurlGlobalInit() {
    static bool done = (curl_global_init(CURL_GLOBAL_ALL), true);
    (void)done;
}

std::string HttpGet(const std::string& url, bool addRandom) {
    return fuzz::Answer(addRandom ? url + "&ram=" + std::to_string(std::rand() % 10000) : url,
                        nullptr);
}

std::string HttpGet(const std::string& url, bool addRandom, long* status) {
    if (status) *status = 200;
    return HttpGet(url, addRandom);
}

std::string HttpPost(const std::string& url, const std::string& body) {
    return fuzz::Answer(url, &body);
}

std::string HttpPost(const std::string& url, const std::string& body, const std::string&,
                     unsigned long) {
    return fuzz::Answer(url, &body);
}

std::string HttpPostXmlFile(const std::string&, const std::string&, const TransferProgress&) {
    return std::string();
}

std::string HttpUploadFile(const std::string&, const std::string&, const TransferProgress&) {
    return std::string();
}

// Creates the file for real, as the transport would, and keeps the path for
// the test to check; the file is removed again.
std::string HttpDownloadFile(const std::string&, const std::string& folder,
                             const std::string& fileName, const TransferProgress&) {
    fuzz::Transport& t = fuzz::TheTransport();
    ++t.requests;
    std::string path = folder + fileName;
    t.downloads.push_back(path);
    std::wstring wide = AnsiToWide(path);
    if (wide.empty()) return std::string();
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    ::CloseHandle(h);
    ::DeleteFileW(wide.c_str());
    return path;
}
