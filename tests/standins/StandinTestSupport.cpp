#include "StandinTestSupport.h"

#include <windows.h>

#include <curl/curl.h>

#include <sstream>

namespace standintest {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    char buf[4096];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    had_ = n > 0 && n < sizeof buf;
    if (had_) old_.assign(buf, n);
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableA(name_.c_str(), had_ ? old_.c_str() : nullptr); }

std::vector<LoggedCall> ReadCallLog(const std::string& path) {
    std::vector<LoggedCall> calls;
    std::string text = testsupport::ReadFile(path);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        LoggedCall call;
        std::string line = text.substr(start, end - start);
        size_t p = 0;
        for (;;) {
            size_t tab = line.find('\t', p);
            call.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
            if (tab == std::string::npos) break;
            p = tab + 1;
        }
        calls.push_back(call);
        start = end + 2;
    }
    return calls;
}

std::vector<std::string> CallNames(const std::vector<LoggedCall>& calls) {
    std::vector<std::string> names;
    for (const LoggedCall& c : calls) {
        std::string joined;
        for (const std::string& part : c) joined += (joined.empty() ? "" : " ") + part;
        names.push_back(joined);
    }
    return names;
}

std::string BuiltFile(const std::string& relative) {
    return testsupport::BinaryDir() + "\\" + relative;
}

HostFolder::HostFolder() : dir_("standin-host") { Add("bin\\standin_host.exe"); }

void HostFolder::Add(const std::string& builtFile, const std::string& name) {
    std::string target = name;
    if (target.empty()) target = builtFile.substr(builtFile.find_last_of('\\') + 1);
    CopyFileA(BuiltFile(builtFile).c_str(), (dir_ / target).c_str(), FALSE);
}

std::string HostRun::Value(const std::string& name, size_t from) const {
    for (size_t i = from; i < values.size(); ++i)
        if (values[i].first == name) return values[i].second;
    return "<none>";
}

HostRun RunHost(const HostFolder& folder, const std::vector<std::string>& steps,
                const std::string& workDir) {
    HostRun run;
    std::string cmd = "\"" + (folder / "standin_host.exe") + "\"";
    for (const std::string& s : steps) cmd += " \"" + s + "\"";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::string dir = workDir.empty() ? folder.path() : workDir;
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  dir.c_str(), &si, &pi);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return run;
    }
    std::string out;
    char buf[4096];
    DWORD got;
    while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(readEnd);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    run.exitCode = static_cast<int>(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::istringstream lines(out);
    std::string l;
    while (std::getline(lines, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        size_t eq = l.find('=');
        if (eq == std::string::npos) continue;
        run.values.emplace_back(l.substr(0, eq), l.substr(eq + 1));
    }
    return run;
}

namespace {

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

Json::Value Exchange(const std::string& url, const std::string* body) {
    CURL* curl = curl_easy_init();
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (body) {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    }
    CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    Json::Value v;
    if (code != CURLE_OK) return v;
    Json::CharReaderBuilder rb;
    std::string errs;
    std::istringstream is(answer);
    Json::parseFromStream(rb, is, &v, &errs);
    return v;
}

}  // namespace

FakeServer::FakeServer() {
    std::string folder = testsupport::UnixToWindowsPath(testsupport::Env("VARA_FAKESERVER"));
    if (folder.empty()) return;
    std::string text = testsupport::ReadFile(folder + "\\ports.json");
    Json::CharReaderBuilder rb;
    std::string errs;
    std::istringstream is(text);
    ok_ = Json::parseFromStream(rb, is, &ports_, &errs) && ports_.isObject();
}

std::string FakeServer::Server(const std::string& key) const {
    return ports_["servers"].get(key, "").asString();
}

Json::Value FakeServer::Control(const std::string& path, const Json::Value& body) const {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    std::string text = Json::writeString(w, body);
    return Exchange("http://" + ports_["control"].asString() + path, &text);
}

Json::Value FakeServer::Get(const std::string& pathAndQuery) const {
    return Exchange("http://" + ports_["control"].asString() + pathAndQuery, nullptr);
}

}  // namespace standintest
