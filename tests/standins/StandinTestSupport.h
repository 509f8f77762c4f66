#pragma once
// Helpers for the tests of the two library bindings and our stand-ins: the
// stand-ins' call log and a host process run in a folder of its own.
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace standintest {

// Sets (or, with an empty value, removes) a variable of this process's
// environment, which children inherit; the old value comes back on
// destruction.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_;
};

// One call as a stand-in logged it: library, call, then the arguments.
using LoggedCall = std::vector<std::string>;
std::vector<LoggedCall> ReadCallLog(const std::string& path);
// "sso Init", "notice BeginCheck 75 ..." - the calls joined by blanks, for
// readable comparisons.
std::vector<std::string> CallNames(const std::vector<LoggedCall>& calls);

// A copy of the host process in a fresh folder, with the DLLs asked for.
class HostFolder {
public:
    HostFolder();
    // Copies a built file (relative to the build folder) into the folder,
    // under `name` when given.
    void Add(const std::string& builtFile, const std::string& name = "");
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    testsupport::TempDir dir_;
};

struct HostRun {
    int exitCode = -1;
    std::vector<std::pair<std::string, std::string>> values;  // "name=value" lines, in order
    // The first value printed under `name` at or after position `from`.
    std::string Value(const std::string& name, size_t from = 0) const;
};

// Runs the host in `folder` with the steps as arguments, in `workDir` (the
// folder itself when empty), and waits for it to end.
HostRun RunHost(const HostFolder& folder, const std::vector<std::string>& steps,
                const std::string& workDir = "");

// A file of the build folder, by its path relative to it.
std::string BuiltFile(const std::string& relative);

}  // namespace standintest
