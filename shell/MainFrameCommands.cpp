// Start commands: from the command line (stored until the main window is
// ready, or until after sign-on) and from other programs by WM_COPYDATA.
#include <windows.h>
#include <shellapi.h>

#include "core/AppContext.h"
#include "core/WindowMessages.h"
#include "shell/MainFrame.h"
#include "shell/CommandLine.h"
#include "ui/SkinBroadcast.h"
#include "windows/ContactWindowRegistry.h"

namespace {

// Turns a "parameter,command" text into an action on the main window or into an open contact
// window. OnCopyData takes the text from another program and either queues it for the window or
// runs it at once, depending on whether a session is active. HandleStartParam splits it, tries the
// commands that need no sign-on first, then looks up a contact through the table.
struct CommandTarget {
    const char* command;
    int userCategory;
    int entryType;
    const char* fixedId;  // null: the parameter is the id
};

const CommandTarget kTargets[] = {
    {"ywzx", 1, 3, nullptr}, {"tzzx", 2, 3, nullptr}, {"khjl", 3, 3, nullptr},
    {"zxly", 1, 2, "1"},     {"khjlly", 3, 2, "7"},
};

}  // namespace

LRESULT MainFrame::OnCopyData(LPARAM lParam) {
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::string text;
    // cbData bounds the copy, since the sender's data need not end in a terminator.
    if (data && data->lpData && data->cbData)
        text.assign(static_cast<const char*>(data->lpData), data->cbData);
    // A sender that counted the terminator: the text ends there.
    size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    // Posted, so the sender does not wait while a window opens; the WM_START_PARAM handler frees
    // the string.
    if (loggedIn) {
        ::PostMessageW(hwnd, WM_START_PARAM, 0, reinterpret_cast<LPARAM>(new std::string(text)));
    } else if (!HandleStartParam(text, false)) {
        AppContext::GetInstance().SetStartParam(text);
    }
    return 0;
}

bool MainFrame::HandleStartParam(const std::string& text, bool signedOn) {
    if (text.empty()) return false;
    StartCommand split = SplitStartCommand(text);
    const std::string& parameter = split.parameter;
    const std::string& command = split.command;

    if (command == "zjm") {
        // The same condition makes OnNewInstance give way to a newly started instance.
        if (loginWindow || CheckSsoSameUser() != 2) {
            std::string program = AppContext::GetInstance().GetBaseFolder() + "\\VARA.exe";
            ::ShellExecuteA(nullptr, "Open", program.c_str(), "visible=0", nullptr, SW_SHOWNORMAL);
        }
        ShowInFront();
        return true;
    }
    if (command == "forceLogout") {
        EndProgram();
        return true;
    }
    // False here lets the caller store the command until sign-on.
    if (!signedOn) return false;

    Contact contact;
    for (const CommandTarget& target : kTargets) {
        if (command != target.command) continue;
        // "42,ywzx" looks up id 42 in category 1, type 3; "42,khjlly" ignores the 42 and looks up
        // id 7.
        contact = FindContact(target.userCategory, target.entryType,
                             target.fixedId ? std::string(target.fixedId) : parameter);
        break;
    }
    // An unknown command ends here too, as contact stays empty.
    if (contact.id.empty()) {
        ::ShowWindow(hwnd, SW_SHOW);
        ::ShowWindow(hwnd, SW_RESTORE);
        ::SetForegroundWindow(hwnd);
        return false;
    }
    if (g_contactWindows) {
        if (WindowImplBase* window =
                g_contactWindows->OpenContactWindow(contact, g_skinImage, g_skinBkColor, false)) {
            ::SetForegroundWindow(window->GetHWND());
            ::FlashWindow(window->GetHWND(), TRUE);
        }
    }
    // True even when no window opened, so the command is not kept for later.
    return true;
}
