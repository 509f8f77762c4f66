#pragma once
// One service window per contact entry for one signed-on session: the
// registry picks the window class, creates the window the first time and
// afterwards hands the existing one the fresh contact and brings it back.
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/LoggedInState.h"
#include "ui/WindowImplBase.h"

struct ContactWindowEntry {
    std::string windowKey;
    WindowImplBase* contactWindow = nullptr;  // not owned: it deletes itself when destroyed
};

class ContactWindowRegistry {
public:
    enum class WindowKind { Chat, Analysts, FeedBack };
    using WindowMaker = WindowImplBase* (*)(const UserProfile& profile,
                                            const std::string& skinImage, DWORD skinBkColor,
                                            const Contact& contact);

    explicit ContactWindowRegistry(const UserProfile& profile);

    // The contact's window, made when missing unless findOnly; null when there
    // is none or it could not be made.
    WindowImplBase* OpenContactWindow(Contact& contact, const std::string& skinImage,
                                      DWORD skinBkColor, bool findOnly);
    // Closes every window (destroyed, not hidden) and forgets them.
    void CloseAll();
    size_t Count();

    // "id_[category]_[entryType]", the id being "-1" for the hotline entry.
    static std::string WindowKey(const Contact& contact);
    static WindowKind KindFor(const Contact& contact);
    // Each window class registers how it is made; a kind without a maker
    // yields no window.
    static void SetWindowMaker(WindowKind kind, WindowMaker maker);

private:
    UserProfile userProfile;
    std::mutex registryLock;
    std::vector<ContactWindowEntry> entries;  // ascending windowKey
};

// The registry of the current session; replaced at every login.
extern std::unique_ptr<ContactWindowRegistry> g_contactWindows;
