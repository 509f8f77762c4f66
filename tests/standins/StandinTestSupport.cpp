/*
 * Lets a test set environment variables, put a copy of the host program in a folder of its own,
 * run it with a list of steps and read back what happened. RunHost sends the child's output into a
 * pipe, drains it on a second thread and splits it into the pairs that HostRun::Value searches.
 * The child takes its environment from this process at its start, so a ScopedEnv meant for it must
 * be alive before RunHost is called. ReadCallLog cuts a log into lines and fields, and CallNames
 * joins the fields again for comparison.
 */
#include "StandinTestSupport.h"

#include <windows.h>

#include <sstream>
#include <thread>
#include <vector>

namespace standintest {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    // The size includes the terminator, so a variable that is set but empty gives 1 and counts as
    // present.
    had_ = size > 0;
    if (had_) {
        std::vector<char> buf(size);
        DWORD n = GetEnvironmentVariableA(name, buf.data(), size);
        old_.assign(buf.data(), n < size ? n : 0);
    }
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
        // Empty fields are kept: "a", tab, tab, "b" gives three parts, the middle one empty.
        for (;;) {
            size_t tab = line.find('\t', p);
            call.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
            if (tab == std::string::npos) break;
            p = tab + 1;
        }
        calls.push_back(call);
        // After a last line without a line break, end is text.size(), so start lands past it and
        // the loop stops.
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
    // Without a backslash find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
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
    // The quotes keep an empty step, or one with blanks, as a single argument.
    for (const std::string& s : steps) cmd += " \"" + s + "\"";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return run;
    // Only the write end is meant for the child.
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
    // The pipe reports its end only when no write handle is left, so the reader would never finish
    // while this copy stayed open.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return run;
    }
    std::string out;
    // Reading runs beside the wait, because a child that fills the pipe blocks until somebody
    // empties it.
    std::thread reader([&] {
        char buf[4096];
        DWORD got;
        while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    });
    // A host that hangs is ended, so the test fails instead of stalling.
    bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, INFINITE);
    reader.join();
    CloseHandle(readEnd);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    // A host that ran out of time gives -1, the same as one that never started.
    run.exitCode = ended ? static_cast<int>(code) : -1;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::istringstream lines(out);
    std::string l;
    while (std::getline(lines, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Splits at the first '=', so a value may contain more of them.
        size_t eq = l.find('=');
        if (eq == std::string::npos) continue;
        run.values.emplace_back(l.substr(0, eq), l.substr(eq + 1));
    }
    return run;
}

}  // namespace standintest
