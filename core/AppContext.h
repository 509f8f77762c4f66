#pragma once
// The process-wide application context: folders, INI files, proxy settings,
// the program's clock, the history database handle, the pending start command
// and the server addresses of domain.ini.
#include <cstdint>
#include <mutex>
#include <string>

#include "core/IniSection.h"
#include "core/LoggedInState.h"
#include "core/MsgDb.h"

struct ProxySettings {
    std::string proxyType;  // "9" system proxy, "1" HTTP, "2" SOCKS4, "3" SOCKS5, else none
    std::string address;
    std::string port;
    std::string acount;
    std::string pwd;  // plain in memory; protected for the current user in user.ini
    std::string domain;
};

// "now" = baseSeconds + (tick now - baseTick) / 1000, the tick difference
// taken as unsigned 32 bits so the clock survives the tick counter's wrap.
struct TimeBase {
    std::int64_t baseSeconds = 0;  // seconds since 1970-01-01 00:00:00 UTC
    std::uint32_t baseTick = 0;    // GetTickCount() at the same moment
};

// The servers of domain.ini section "domain".
struct DomainSettings {
    std::string parlinoContext;       // PARLINO_CONTEXT
    std::string uploadContext;        // UPLOAD_CONTEXT
    std::string parlinoDomain;        // PARLINO_DOMAIN
    std::string parlinoDomainFeedback;  // PARLINO_DOMAIN_FEEDBACK
    std::string fileUploadDomain;     // FILEUPLOAD_DOMAIN
    std::string userMessageServerDomain;         // USER_MESSAGE_SERVER_DOMAIN
    std::string userOfflineMessageServerDomain;  // USER_OFFLINE_MESSAGE_SERVER_DOMAIN
    std::string khStatusServerDomain;  // KH_STATUS_SERVER_DOMAIN
    std::string announcementDomain;    // ANNOUNCEMENT_DOMAIN
};

class AppContext {
public:
    // Made on the first call (by WinMain, before other threads), never destroyed.
    static AppContext& GetInstance();

    AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // Program folder, domain.ini servers and user.ini section "proxy".
    void LoadConfiguration(const std::string& programFolder);

    bool IsStartHidden() const { return startHidden; }
    void SetStartHidden(bool hidden) { startHidden = hidden; }

    // Set and take are one operation each, so a start command is taken once.
    void SetStartParam(const std::string& text);
    std::string TakeStartParam();

    // INI files of the configuration folder ("\domain.ini", "\branch.ini",
    // "\user.ini"). Values are cut to kMaxIniText characters; missing reads
    // as "". A section, key or value longer than that is not written (false):
    // it would not read back whole.
    static const size_t kMaxIniText = 254;
    // The longest stored form of a secret that reads back whole.
    static const size_t kMaxIniSecretText = 8190;
    std::string ReadIni(const std::string& fileName, const std::string& section,
                        const std::string& key) const;
    bool WriteIni(const std::string& fileName, const std::string& section, const std::string& key,
                  const std::string& value) const;
    std::string ReadDomainIni(const std::string& section, const std::string& key) const;
    std::string ReadBranchIni(const std::string& section, const std::string& key) const;
    std::string ReadUserIni(const std::string& section, const std::string& key) const;
    bool WriteBranchIni(const std::string& section, const std::string& key,
                        const std::string& value) const;
    bool WriteUserIni(const std::string& section, const std::string& key,
                      const std::string& value) const;
    // A user.ini secret (stored protected, or plain): read in full and
    // unprotected; a protected value that cannot be unprotected reads as "".
    std::string ReadUserIniSecret(const std::string& section, const std::string& key) const;
    // One section read at once, for a caller that needs several of its keys
    // now; each key reads as the single reads above give it.
    IniSection ReadDomainIniSection(const std::string& section) const;
    IniSection ReadUserIniSection(const std::string& section) const;

    DomainSettings GetDomainSettings() const { return servers; }

    // Folders.
    std::string GetBaseFolder() const { return baseFolder; }
    std::string GetClientSkinFolder() const;
    std::string GetConfigFolder() const;
    std::string GetUserFolderName() const;
    std::string GetUserFolder() const;  // program folder + "\User\" + user folder name
    std::string GetCookieFilePath() const;
    std::string GetFileRecvFolder() const;   // ends with a backslash
    std::string GetUserImageFolder() const;  // ends with a backslash
    std::string GetScreenCaptureTempPath() const;
    // Screenshots folder + local system time "%d%02d%02d%02d%02d%02d".
    std::string MakeScreenshotPath() const;
    std::string GetNoticeIconPath(int kind) const;

    // Sets the user folder and creates the user's folders. False, and nothing
    // set, when the account id is not a plain folder name.
    bool PrepareUserFolders(const std::string& accountId);
    // Opens user folder + "\msg.db" through the store's OpenMsgDb.
    bool OpenUserMsgDb();
    // Closes the database and sets the handle back to null.
    void CloseUserMsgDb();
    MsgDbHandle GetMsgDb() const;
    void SetMsgDb(MsgDbHandle handle);

    // Proxy settings, under proxyLock.
    // False, and nothing written or taken, when a value (the password in its
    // protected form) would not read back whole.
    bool SaveProxySettings(const std::string& proxyType, const std::string& address,
                           const std::string& port, const std::string& acount,
                           const std::string& pwd, const std::string& domain);
    ProxySettings GetProxySettings() const;

    // The program's clock.
    TimeBase GetTimeBase() const;
    void SetTimeBase(const TimeBase& base);
    // ParseServerTime on this context's clock.
    bool ResetClock(const std::string& serverTime);

    // Server addresses: base + path, printf formats where the path holds them.
    std::string GetLoginForAirUrl() const;
    std::string GetLogoutUrl() const;
    std::string GetInsertVisitorUrl() const;
    std::string GetDetectionUrl() const;
    std::string GetSessionUrl() const;
    std::string GetJSessionIdUrl() const;
    std::string GetContactListUrl() const;
    std::string GetContactStatusUrl() const;
    std::string GetRecvMsgYwzxUrl() const;
    std::string GetRecvMsgKhjlUrl() const;
    std::string GetMsgPostUrl() const;
    std::string GetOfflineMsgPostUrl() const;
    std::string GetScreenDownloadUrl() const;
    std::string GetScreenUploadUrl() const;
    std::string GetUploadFileForYwzxUrl() const;
    std::string GetUploadFileForKhjlUrl() const;
    std::string GetFileDownloadUrl() const;
    std::string GetHistoryNoticesUrl() const;
    std::string GetSendKhjlMsgUrl() const;
    std::string GetAllMsgUrl() const;
    std::string GetSaveForKQUrl() const;
    std::string GetFeedBackForKQUrl() const;
    std::string GetExpertConsultUrl() const;
    std::string GetSaveExpertConsultUrl() const;
    std::string GetAnnouncementQueryUrl() const;
    std::string GetBranchListUrl() const;
    std::string GetBranchVersionUrl() const;
    std::string GetLastBranchUrl() const;

private:
    std::string IniPath(const std::string& fileName) const;
    bool WriteIniText(const std::string& fileName, const std::string& section,
                      const std::string& key, const std::string& value, size_t maxValue) const;
    // A secret already in its protected form, up to kMaxIniSecretText.
    bool WriteUserIniProtected(const std::string& section, const std::string& key,
                               const std::string& stored) const;

    bool startHidden = false;
    ProxySettings proxySettings;
    mutable std::mutex proxyLock;
    std::string userFolder;
    mutable std::mutex userFolderLock;
    MsgDbHandle msgDb;
    mutable std::mutex msgDbLock;
    TimeBase timeBase;
    mutable std::mutex clockLock;
    std::string startParam;
    std::mutex startParamLock;
    std::string baseFolder;
    DomainSettings servers;
};

// The current user's browser proxy from the registry; false and an empty
// address when it is off or names no HTTP proxy.
bool ReadSystemProxy(std::string& address);

// Protection of stored secrets for the current Windows user: "dpapi:" + hex.
std::string ProtectSecret(const std::string& plain);
// A protected value unprotected, a plain value unchanged; a protected value
// that cannot be unprotected gives "".
std::string UnprotectSecret(const std::string& stored);

// A plain folder name: not empty, no \ / : * ? " < > |, no control character,
// not "." or "..", no trailing dot or blank, no reserved device name.
bool IsPlainFolderName(const std::string& name);

// Resets a clock base from a server time "YYYY-MM-DD hh:mm:ss" (local time,
// no daylight saving); false, and the computer's clock, when unusable.
bool ParseServerTime(TimeBase& base, const std::string& text);

// Seconds of "now" on a clock base at the given tick count.
std::int64_t ClockNow(const TimeBase& base, std::uint32_t tickNow);
// A moment as local "%d-%02d-%02d %02d:%02d:%02d" and as local "%d-%02d-%02d".
std::string FormatTime(std::int64_t seconds);
std::string FormatDate(std::int64_t seconds);
// The local date n months from the given moment, the day clamped to the
// target month's last day.
std::string FormatDateMonthsFrom(std::int64_t seconds, int months);

// On the program's clock (AppContext::GetInstance()).
std::string FormatNow();
std::string FormatDateMonthsFromNow(int months);

// Image file name of a contact-list row for its entry type and presence.
std::string GetContactStatusIcon(const Contact& contact);
