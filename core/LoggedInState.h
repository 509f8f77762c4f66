#pragma once
// The signed-on customer, the contact list and the hotline ids, shared by the
// GUI thread and the workers. Every access holds loggedInStateLock only for a
// copy or a one-step replacement; never call out or take another lock under it.
#include <mutex>
#include <string>
#include <vector>

struct LoginInfo {
    std::string branchId;
    std::string branchName;
    std::string custId;
    std::string password;
    std::string userType;  // "16" internal staff
    bool isSave = false;
};

struct UserProfile {
    std::string forceversion;
    std::string id;
    std::string realName;
    std::string branchId;
    std::string branchName;
    std::string ip;
    std::string domain;
    std::string provinceId;
    std::string account;
    std::string from;
    std::string userId;
    std::string visitorCode;
    std::string display;
    std::string ext3;
    std::string khjlId;
    std::string ywzxTime;
    std::string khjlTime;
    bool isInternalStaff = false;
};

struct Contact {
    bool isFolder = false;
    bool noExpandIcon = false;
    std::string id;
    std::string icon;
    int userCategory = 0;  // 1 customer service, 2 investment adviser, 3 account manager
    int entryType = 0;     // 1 hotline entry, 2 leave-message entry, 3 staff member
    int onlineStatus = 0;  // 0 offline, 1 online, 2 busy
    std::string realName;
    std::string certificatenum;
    std::string introduce;
    std::string userphotoname;
    std::string branchName;
    std::string employeeId;
    std::string onlineClient;
    std::string isOpenkhjlq;
    std::string messageServerDomain;
    std::string telephone;
    std::string email;
};

using ContactList = std::vector<Contact>;

extern std::mutex loggedInStateLock;
// Access only while holding loggedInStateLock; prefer the functions below.
extern LoginInfo g_loginInfo;
extern UserProfile g_userProfile;
extern ContactList g_contactList;
extern std::string g_hotlineStaffId;
extern std::string g_hotlineChatPeerId;

// Each takes loggedInStateLock for one copy or one replacement.
LoginInfo GetLoginInfo();
void SetLoginInfo(const LoginInfo& info);
UserProfile GetUserProfile();
void SetUserProfile(const UserProfile& profile);
ContactList GetContactList();
void SetContactList(ContactList list);
std::string GetHotlineStaffId();
void SetHotlineStaffId(const std::string& id);
std::string GetHotlineChatPeerId();
void SetHotlineChatPeerId(const std::string& id);

// The login worker's publication: profile, contacts and login copy stored
// together under one hold of the lock.
void PublishLogin(UserProfile profile, ContactList contacts, LoginInfo info);

// A copy of the first contact with this group, entry type and id (exact,
// case-sensitive), or an empty Contact (empty id) when none matches.
Contact FindContact(int userCategory, int entryType, const std::string& id);
