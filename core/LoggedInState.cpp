/*
 * Stores the signed-on state in globals behind one mutex. Getters return copies and setters
 * replace whole values, so callers work on their data without the lock. The mutex is not
 * recursive: calling these functions while holding it deadlocks.
 */
#include "core/LoggedInState.h"

#include <utility>

std::mutex loggedInStateLock;
LoginInfo g_loginInfo;
UserProfile g_userProfile;
ContactList g_contactList;
std::string g_hotlineStaffId;
std::string g_hotlineChatPeerId;

namespace {
using Guard = std::lock_guard<std::mutex>;
}

LoginInfo GetLoginInfo() {
    Guard g(loggedInStateLock);
    return g_loginInfo;
}

void SetLoginInfo(const LoginInfo& info) {
    // Copied before locking, so the lock covers just a move.
    LoginInfo copy = info;
    Guard g(loggedInStateLock);
    g_loginInfo = std::move(copy);
}

UserProfile GetUserProfile() {
    Guard g(loggedInStateLock);
    return g_userProfile;
}

void SetUserProfile(const UserProfile& profile) {
    UserProfile copy = profile;
    Guard g(loggedInStateLock);
    g_userProfile = std::move(copy);
}

ContactList GetContactList() {
    Guard g(loggedInStateLock);
    return g_contactList;
}

void SetContactList(ContactList list) {
    Guard g(loggedInStateLock);
    g_contactList.swap(list);
    // The old list is freed after the lock is released, with `list`.
}

std::string GetHotlineStaffId() {
    Guard g(loggedInStateLock);
    return g_hotlineStaffId;
}

void SetHotlineStaffId(const std::string& id) {
    std::string copy = id;
    Guard g(loggedInStateLock);
    g_hotlineStaffId.swap(copy);
}

std::string GetHotlineChatPeerId() {
    Guard g(loggedInStateLock);
    return g_hotlineChatPeerId;
}

void SetHotlineChatPeerId(const std::string& id) {
    std::string copy = id;
    Guard g(loggedInStateLock);
    g_hotlineChatPeerId.swap(copy);
}

void PublishLogin(UserProfile profile, ContactList contacts, LoginInfo info) {
    Guard g(loggedInStateLock);
    // After the swaps the parameters hold the old values. Readers see no mix within one lock hold,
    // but two separate getter calls may still straddle a login.
    std::swap(g_userProfile, profile);
    g_contactList.swap(contacts);
    std::swap(g_loginInfo, info);
}

Contact FindContact(int userCategory, int entryType, const std::string& id) {
    Guard g(loggedInStateLock);
    for (const Contact& c : g_contactList) {
        // Returned as a copy, because the list may be replaced once the lock is released.
        if (c.userCategory == userCategory && c.entryType == entryType && c.id == id) return c;
    }
    return Contact();
}
