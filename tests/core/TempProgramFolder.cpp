#include "tests/core/TempProgramFolder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace {

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

}  // namespace

bool FolderExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TempProgramFolder::TempProgramFolder() {
    static std::atomic<int> counter{0};
    char temp[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) throw std::runtime_error("no temporary folder");
    std::string base(temp, n);
    if (!base.empty() && base.back() == '\\') base.pop_back();
    char name[64];
    snprintf(name, sizeof name, "\\vara-core-%lu-%d", GetCurrentProcessId(), counter++);
    path_ = base + name;
    RemoveTree(path_);
    if (!CreateDirectoryA(path_.c_str(), nullptr) || !CreateDirectoryA(Config().c_str(), nullptr))
        throw std::runtime_error("cannot create " + path_);
}

TempProgramFolder::~TempProgramFolder() { RemoveTree(path_); }

void TempProgramFolder::WriteFile(const std::string& relativePath, const std::string& bytes) const {
    std::string full = path_ + "\\" + relativePath;
    HANDLE h = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + full);
    DWORD written = 0;
    BOOL ok = ::WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(h);
    if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + full);
}
