#pragma once
// A program folder of the login tests' own (Config plus a copy of the skin),
// and a stand-in main window that records what the login window sends it.
#include <windows.h>

#include <string>
#include <vector>

#include "core/LoggedInState.h"
#include "tests/support/TestSupport.h"

class ProgramFolder {
public:
    ProgramFolder();
    const std::string& Path() const { return dir.path(); }
    std::string Config(const std::string& file) const { return dir / ("Config\\" + file); }
    void WriteConfig(const std::string& file, const std::string& text) const;

private:
    testsupport::TempDir dir;
};

// Records WM_LOGIN_REQUEST (with a copy of the request), WM_LOGIN_CANCEL and WM_EXIT_REQUEST.
class OwnerWindow {
public:
    OwnerWindow();
    ~OwnerWindow();
    HWND hwnd = nullptr;
    std::vector<LoginInfo> requests;
    int cancels = 0;
    int exits = 0;

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
};
