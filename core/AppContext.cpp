#include "core/AppContext.h"

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

namespace {

using Guard = std::lock_guard<std::mutex>;

const char kDomainIni[] = "\\domain.ini";
const char kBranchIni[] = "\\branch.ini";
const char kUserIni[] = "\\user.ini";

static_assert(kIniValueBuffer == AppContext::kMaxIniText + 1, "a value reads as kMaxIniText");
static_assert(kIniSecretBuffer == AppContext::kMaxIniSecretText + 2,
              "a stored secret of kMaxIniSecretText reads back whole");

// CreateDirectoryA makes the last path component alone, so callers have to go from the outermost
// folder inwards.
void EnsureFolder(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryA(path.c_str(), nullptr);  // a failure shows where the folder is used
}

// Cuts the name at its first dot, drops trailing blanks and upper-cases ASCII letters before
// comparing: "com5 .log" becomes "COM5" and matches, while "COM10" has five characters and does
// not.
bool IsReservedDeviceName(const std::string& name) {
    // The device names are reserved with any extension too ("NUL.txt").
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* n : kNames)
        if (base == n) return true;
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
        base[3] >= '0' && base[3] <= '9')
        return true;
    return false;
}

}  // namespace

AppContext& AppContext::GetInstance() {
    // A heap object behind a static pointer gets no destructor call at exit, so threads still
    // running while the process ends keep a live context.
    static AppContext* instance = new AppContext();
    return *instance;
}

AppContext::AppContext() {
    // Seeds the clock from the computer, so the time functions work before ResetClock brings a
    // server time.
    timeBase.baseSeconds = (std::int64_t)time(nullptr);
    timeBase.baseTick = GetTickCount();
}

void AppContext::LoadConfiguration(const std::string& programFolder) {
    baseFolder = programFolder;

    // One read of each section: a profile read opens the file each time.
    const IniSection domain = ReadDomainIniSection("domain");
    DomainSettings s;
    s.parlinoContext = domain.Get("PARLINO_CONTEXT");
    s.uploadContext = domain.Get("UPLOAD_CONTEXT");
    s.parlinoDomain = domain.Get("PARLINO_DOMAIN");
    s.parlinoDomainFeedback = domain.Get("PARLINO_DOMAIN_FEEDBACK");
    s.fileUploadDomain = domain.Get("FILEUPLOAD_DOMAIN");
    s.userMessageServerDomain = domain.Get("USER_MESSAGE_SERVER_DOMAIN");
    s.userOfflineMessageServerDomain = domain.Get("USER_OFFLINE_MESSAGE_SERVER_DOMAIN");
    s.khStatusServerDomain = domain.Get("KH_STATUS_SERVER_DOMAIN");
    s.announcementDomain = domain.Get("ANNOUNCEMENT_DOMAIN");
    servers = s;

    const IniSection proxy = ReadUserIniSection("proxy");
    ProxySettings p;
    p.proxyType = proxy.Get("proxyType");
    p.address = proxy.Get("address");
    p.port = proxy.Get("port");
    p.acount = proxy.Get("acount");
    p.pwd = proxy.GetSecret("pwd");
    p.domain = proxy.Get("domain");
    if (p.proxyType == "9") ReadSystemProxy(p.address);
    Guard g(proxyLock);
    proxySettings = std::move(p);
}

void AppContext::SetStartParam(const std::string& text) {
    // Copied before locking. After the swap this holds the old text and, being declared before the
    // guard, is freed after the unlock.
    std::string copy = text;
    Guard g(startParamLock);
    startParam.swap(copy);
}

std::string AppContext::TakeStartParam() {
    std::string taken;
    Guard g(startParamLock);
    // The swap leaves startParam empty, so a second call gets "" until SetStartParam runs again.
    taken.swap(startParam);
    return taken;
}

std::string AppContext::IniPath(const std::string& fileName) const {
    // The file name brings its own leading backslash. The path has to be a full one, because the
    // profile functions look for a bare file name in the Windows folder.
    return GetConfigFolder() + fileName;
}

std::string AppContext::ReadIni(const std::string& fileName, const std::string& section,
                                const std::string& key) const {
    if (section.size() > kMaxIniText || key.size() > kMaxIniText) return std::string();
    char buf[kIniValueBuffer] = {0};
    // The result counts the copied characters without the terminator: a 300-character value gives
    // 254, an absent key gives 0 and thus an empty string.
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buf, kIniValueBuffer,
                                       IniPath(fileName).c_str());
    return std::string(buf, n);
}

bool AppContext::WriteIni(const std::string& fileName, const std::string& section,
                          const std::string& key, const std::string& value) const {
    return WriteIniText(fileName, section, key, value, kMaxIniText);
}

bool AppContext::WriteUserIniProtected(const std::string& section, const std::string& key,
                                       const std::string& stored) const {
    return WriteIniText(kUserIni, section, key, stored, kMaxIniSecretText);
}

bool AppContext::WriteIniText(const std::string& fileName, const std::string& section,
                              const std::string& key, const std::string& value,
                              size_t maxValue) const {
    // Wine's profile functions crash on names and values of tens of thousands
    // of characters; no reader of ours asks for such a name or reads such a value.
    if (section.size() > kMaxIniText || key.size() > kMaxIniText || value.size() > maxValue)
        return false;
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                      IniPath(fileName).c_str()) != FALSE;
}

std::string AppContext::ReadDomainIni(const std::string& section, const std::string& key) const {
    return ReadIni(kDomainIni, section, key);
}

std::string AppContext::ReadBranchIni(const std::string& section, const std::string& key) const {
    return ReadIni(kBranchIni, section, key);
}

std::string AppContext::ReadUserIni(const std::string& section, const std::string& key) const {
    return ReadIni(kUserIni, section, key);
}

bool AppContext::WriteBranchIni(const std::string& section, const std::string& key,
                                const std::string& value) const {
    return WriteIni(kBranchIni, section, key, value);
}

bool AppContext::WriteUserIni(const std::string& section, const std::string& key,
                              const std::string& value) const {
    return WriteIni(kUserIni, section, key, value);
}

std::string AppContext::ReadUserIniSecret(const std::string& section,
                                          const std::string& key) const {
    std::vector<char> buf(kIniSecretBuffer, '\0');
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buf.data(),
                                       kIniSecretBuffer, IniPath(kUserIni).c_str());
    return SecretFromRead(std::string(buf.data(), n));
}

IniSection AppContext::ReadDomainIniSection(const std::string& section) const {
    return IniSection(IniPath(kDomainIni), section);
}

IniSection AppContext::ReadUserIniSection(const std::string& section) const {
    return IniSection(IniPath(kUserIni), section);
}

std::string AppContext::GetClientSkinFolder() const { return baseFolder + "\\ClientSkin"; }

std::string AppContext::GetConfigFolder() const { return baseFolder + "\\Config"; }

std::string AppContext::GetUserFolderName() const {
    Guard g(userFolderLock);
    return userFolder;
}

// Takes userFolderLock through GetUserFolderName; the mutex is not recursive, so the caller must
// not hold it. Until an account is accepted the name is empty and the path ends in "\User\".
std::string AppContext::GetUserFolder() const {
    return baseFolder + "\\User\\" + GetUserFolderName();
}

std::string AppContext::GetCookieFilePath() const { return GetUserFolder() + "\\cookie.txt"; }

std::string AppContext::GetFileRecvFolder() const { return GetUserFolder() + "\\FileRecv\\"; }

std::string AppContext::GetUserImageFolder() const { return GetUserFolder() + "\\Image\\"; }

std::string AppContext::GetScreenCaptureTempPath() const {
    return GetClientSkinFolder() + "\\TmpImage\\cap.screen.bmp";
}

std::string AppContext::MakeScreenshotPath() const {
    SYSTEMTIME st;
    GetLocalTime(&st);
    char stamp[32];
    // Fields run from year down to second, so names sort by time: 5 March 2024, 14:07:09 gives
    // "20240305140709".
    snprintf(stamp, sizeof stamp, "%d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay,
             st.wHour, st.wMinute, st.wSecond);
    return GetUserImageFolder() + stamp;
}

std::string AppContext::GetNoticeIconPath(int kind) const {
    switch (kind) {
        case 0: return GetClientSkinFolder() + "\\images\\quit.png";
        case 1: return GetClientSkinFolder() + "\\images\\icon_safe.png";
        case 2: return GetClientSkinFolder() + "\\icon_success.png";
        case 3: return GetClientSkinFolder() + "\\images\\icon_safe.png";
        default: return std::string();
    }
}

bool IsPlainFolderName(const std::string& name) {
    if (name.empty()) return false;
    // Refused anywhere in the name, so "a..b" fails too; a lone "." is caught by the
    // last-character test below.
    if (name.find("..") != std::string::npos) return false;
    char last = name.back();
    if (last == '.' || last == ' ') return false;
    // By character, so the trail byte of a double-byte character is not taken
    // for a separator.
    for (std::string::size_type i = 0; i < name.size(); ++i) {
        unsigned char c = (unsigned char)name[i];
        // Uses the ANSI code page. In code page 932 the pair 0x81 0x5C is one character, so its
        // second byte is skipped here and not refused as a backslash.
        if (IsDBCSLeadByteEx(CP_ACP, c)) {
            // A byte below 0x40 is no trail byte: the pair would come apart
            // into a default character and that byte, a "/" or ":" included.
            if (i + 1 >= name.size()) return false;
            unsigned char trail = (unsigned char)name[i + 1];
            if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>':
            case '|':
                return false;
        }
    }
    return !IsReservedDeviceName(name);
}

bool AppContext::PrepareUserFolders(const std::string& accountId) {
    // Checked before anything is stored, because the id becomes a path component; a refused id
    // leaves the earlier user folder in force.
    if (!IsPlainFolderName(accountId)) return false;
    {
        Guard g(userFolderLock);
        userFolder = accountId;
    }
    std::string users = baseFolder + "\\User";
    std::string user = users + "\\" + accountId;
    EnsureFolder(users);
    EnsureFolder(user);
    EnsureFolder(user + "\\FileRecv");
    EnsureFolder(user + "\\Image");
    EnsureFolder(user + "\\TmpImage");
    // True means that the name was accepted. Folder creation may still have failed, as
    // EnsureFolder reports nothing.
    return true;
}

MsgDbHandle AppContext::GetMsgDb() const {
    // The caller gets its own copy of the handle, so database work runs without msgDbLock.
    Guard g(msgDbLock);
    return msgDb;
}

void AppContext::SetMsgDb(MsgDbHandle handle) {
    Guard g(msgDbLock);
    msgDb.swap(handle);
    // The previous handle is released outside the lock, with `handle`.
}

TimeBase AppContext::GetTimeBase() const {
    Guard g(clockLock);
    return timeBase;
}

void AppContext::SetTimeBase(const TimeBase& base) {
    Guard g(clockLock);
    timeBase = base;
}

bool AppContext::ResetClock(const std::string& serverTime) {
    TimeBase base;
    // Parsed into a local base without the lock, then stored whole, so readers never pair new
    // seconds with an old tick. On failure the base holds the computer's time and is stored as
    // well.
    bool ok = ParseServerTime(base, serverTime);
    SetTimeBase(base);
    return ok;
}

std::string GetContactStatusIcon(const Contact& contact) {
    // Entry type 2 has one icon whatever the status; an unknown type or status gives an empty
    // name.
    switch (contact.entryType) {
        case 1:
            switch (contact.onlineStatus) {
                case 0: return "kf73164offline.png";
                case 1: return "kf73164online.png";
                case 2: return "kf73164busy.png";
            }
            return std::string();
        case 3:
            switch (contact.onlineStatus) {
                case 0: return "user_offline.png";
                case 1: return "user_Online.png";
                case 2: return "user_busy.png";
            }
            return std::string();
        case 2:
            return "feedbackIcon.png";
    }
    return std::string();
}
