/*
 * Keeps one session's windows in a vector sorted by key, so that a contact's window is found by
 * binary search and reused. A known key gets its window refreshed; for a new one KindFor picks a
 * maker from the table, and the window is listed only once its creation has succeeded. One mutex
 * guards the list and stays held while a window is made, shown or closed, so code running inside
 * those calls must not call a locking method of the registry.
 */
#include "windows/ContactWindowRegistry.h"

#include <algorithm>

#include "ui/SkinBroadcast.h"
#include "windows/AnalystsWinDialog.h"
#include "windows/ChatWinDialog.h"
#include "windows/FeedBackDialog.h"

// Replacing the registry closes no windows, as it has no destructor of its own; CloseAll has to
// come first if they are to go.
std::unique_ptr<ContactWindowRegistry> g_contactWindows;

namespace {

WindowImplBase* MakeChatWindow(const UserProfile& profile, const std::string& skinImage,
                               DWORD skinBkColor, const Contact& contact) {
    return new CChatWinDialog(profile, skinImage, skinBkColor, contact);
}

WindowImplBase* MakeAnalystsWindow(const UserProfile& profile, const std::string& skinImage,
                                   DWORD skinBkColor, const Contact& contact) {
    return new CAnalystsWinDialog(profile, skinImage, skinBkColor, contact);
}

WindowImplBase* MakeFeedBackWindow(const UserProfile& profile, const std::string& skinImage,
                                   DWORD skinBkColor, const Contact& contact) {
    return new CFeedBackDialog(profile, skinImage, skinBkColor, contact);
}

// Indexed by the number of the WindowKind, so the order must stay Chat, Analysts, FeedBack. The
// table outlives a session and serves the next registry too.
ContactWindowRegistry::WindowMaker g_makers[3] = {&MakeChatWindow, &MakeAnalystsWindow,
                                                  &MakeFeedBackWindow};

bool KeyLess(const ContactWindowEntry& entry, const std::string& key) {
    return entry.windowKey < key;
}

}  // namespace

ContactWindowRegistry::ContactWindowRegistry(const UserProfile& profile) : userProfile(profile) {}

std::string ContactWindowRegistry::WindowKey(const Contact& contact) {
    // With entryType 1 the id is ignored: id "77" in category 1 gives "-1_[1]_[1]", while
    // entryType 3 gives "77_[1]_[3]".
    std::string id = contact.entryType == 1 ? "-1" : contact.id;
    return id + "_[" + std::to_string(contact.userCategory) + "]_[" +
           std::to_string(contact.entryType) + "]";
}

ContactWindowRegistry::WindowKind ContactWindowRegistry::KindFor(const Contact& contact) {
    // The category is tested first, so category 2 with entryType 2 still gets Analysts.
    if (contact.userCategory == 2) return WindowKind::Analysts;
    if (contact.entryType == 2) return WindowKind::FeedBack;
    return WindowKind::Chat;
}

void ContactWindowRegistry::SetWindowMaker(WindowKind kind, WindowMaker maker) {
    g_makers[static_cast<int>(kind)] = maker;
}

size_t ContactWindowRegistry::Count() {
    std::lock_guard<std::mutex> hold(registryLock);
    return entries.size();
}

WindowImplBase* ContactWindowRegistry::OpenContactWindow(Contact& contact,
                                                         const std::string& skinImage,
                                                         DWORD skinBkColor, bool findOnly) {
    std::lock_guard<std::mutex> hold(registryLock);
    const std::string key = WindowKey(contact);
    auto it = std::lower_bound(entries.begin(), entries.end(), key, KeyLess);
    if (it != entries.end() && it->windowKey == key) {
        WindowImplBase* window = it->contactWindow;
        window->UpdateContact(contact);
        if (!findOnly) window->Activate();
        return window;
    }
    if (findOnly) return nullptr;

    WindowMaker maker = g_makers[static_cast<int>(KindFor(contact))];
    WindowImplBase* window = maker ? maker(userProfile, skinImage, skinBkColor, contact) : nullptr;
    if (!window) return nullptr;
    if (!window->Create(nullptr, "", 0x10CF0000, 0x60000, 0, 0, 0, 0)) {
        delete window;  // no native window, so nothing else owns it
        return nullptr;
    }
    window->CenterWindow();
    window->ShowWindow(true, true);

    // The pointer stays listed until CloseAll, so a registered window must hide on an ordinary
    // close, as CFeedBackDialog does. Sorting again restores the order that lower_bound depends
    // on.
    entries.push_back({key, window});
    std::sort(entries.begin(), entries.end(),
              [](const ContactWindowEntry& a, const ContactWindowEntry& b) {
                  return a.windowKey < b.windowKey;
              });
    if (auto* receiver = dynamic_cast<SkinReceiver*>(window)) g_skinObserver.AddReceiver(receiver);
    return window;
}

void ContactWindowRegistry::CloseAll() {
    std::lock_guard<std::mutex> hold(registryLock);
    for (ContactWindowEntry& entry : entries) {
        // Set before Close, since without it CFeedBackDialog::OnClose merely hides the window.
        entry.contactWindow->forceClose = true;
        entry.contactWindow->Close(1);
    }
    entries.clear();
}
