/*
 * Moves files and pictures between the local disk and the file server. Uploads append the visitor
 * id to a configured address and pass it with the local path to the HTTP transport. Downloads
 * start from a name chosen elsewhere: it is reduced to a base name, shortened to fit the target
 * folder, checked to land directly in that folder, and only then given to the transport. A
 * screenshot with an unusable name is refused, while an ordinary file gets a generated name
 * instead. Failures on the download side come back as an empty string.
 */
#include "service/TransferCalls.h"

#include <windows.h>

#include <cctype>
#include <cstdio>

#include "core/AppContext.h"
#include "core/SessionState.h"
#include "core/TextConv.h"
#include "service/Escapes.h"
#include "service/VisitorCalls.h"

namespace {

// The server prefixes the names of the files it keeps with 15 characters.
const std::string::size_type kServerPrefixLength = 15;

// Changes ASCII letters only, whatever the locale. The results serve comparisons and never become
// file names.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return text;
}

// The dot is part of the result: "a.tar.gz" gives ".gz". A name whose only dot comes first, such
// as ".profile", has no extension.
std::string ExtensionOf(const std::string& name) {
    std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// The eight leading digits are required because DownloadScreenshot cuts the server's folder path
// out of them. The extension may be in either case.
bool IsScreenshotName(const std::string& name) {
    if (name.size() < 8) return false;
    for (int i = 0; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    std::string ext = Lower(ExtensionOf(name));
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp" || ext == ".gif";
}

// The extension when it is plain letters and digits, else "".
std::string PlainExtension(const std::string& name) {
    std::string ext = ExtensionOf(name);
    // The dot plus one to ten characters. The loop starts behind the dot, and the cast keeps bytes
    // above 127 from reaching isalnum as negative values.
    bool plain = ext.size() >= 2 && ext.size() <= 11;
    for (std::string::size_type i = 1; plain && i < ext.size(); ++i)
        plain = std::isalnum((unsigned char)ext[i]) != 0;
    return plain ? ext : std::string();
}

// A name of our own for a file whose offered name could not be used; it keeps
// the offered extension when that is plain letters and digits.
std::string GeneratedName(const std::string& offered) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "file%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay,
             st.wHour, st.wMinute, st.wSecond);
    return stamp + PlainExtension(offered.substr(FileNameStart(offered, true)));
}

std::string FullPath(const std::string& path) {
    char buffer[MAX_PATH * 2];
    // On success the count excludes the terminator; when the buffer is too small it is the size
    // needed. Both that case and 0 (failure) give an empty string, which callers must treat as "no
    // path".
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

// folder + name lies directly inside the folder.
bool IsInsideFolder(const std::string& folder, const std::string& name) {
    // Both paths are resolved first, so relative parts are gone before the comparison. The added
    // backslash keeps "C:\Recv" from matching "C:\Recv2\x", and the last test refuses a name that
    // leads into a subfolder. The folder must already end in a separator, since the name is
    // appended directly.
    std::string base = FullPath(folder);
    std::string full = FullPath(folder + name);
    if (base.empty() || full.empty()) return false;
    if (base.back() != '\\') base += '\\';
    return full.size() > base.size() && Lower(full.substr(0, base.size())) == Lower(base) &&
           FileNameStart(full, true) == base.size();
}

// A file name holds 255 UTF-16 characters on Windows and 255 bytes of UTF-8
// under Wine; a whole path MAX_PATH - 1. The transport may add "(19)".
const std::string::size_type kMaxNameBytes = 255;
const std::string::size_type kNumberRoom = 4;

// The name cut at a character boundary, its plain extension kept, so that
// folder + name (numbered or not) is a path Windows opens; a generated name
// when nothing of the stem is left. Short names come back unchanged.
std::string FittedName(const std::string& folder, const std::string& name) {
    std::wstring base = AnsiToWide(FullPath(folder));
    // Guarantees that the unsigned subtraction below leaves at least 1. With no room at all the
    // name goes back uncut.
    if (base.empty() || base.size() + kNumberRoom >= MAX_PATH - 1) return name;
    // For a folder path of 60 units this leaves 260 - 1 - 60 - 4 = 195 units for the name; the
    // byte limit is 255 - 4 = 251.
    const std::string::size_type maxUnits = MAX_PATH - 1 - base.size() - kNumberRoom;
    const std::string::size_type maxBytes = kMaxNameBytes - kNumberRoom;
    if (AnsiToWide(name).size() <= maxUnits && AnsiToUtf8(name).size() <= maxBytes) return name;

    std::string ext = PlainExtension(name);
    // Counting starts with the extension, so its room is reserved before the stem takes any.
    std::string::size_type units = AnsiToWide(ext).size(), bytes = AnsiToUtf8(ext).size();
    std::string stem;
    for (std::string::size_type i = 0; i < name.size() - ext.size();) {
        // A lead byte takes its trail byte along, so a double-byte character is kept or dropped
        // whole.
        std::string::size_type len =
            IsDBCSLeadByteEx(CP_ACP, (unsigned char)name[i]) && i + 1 < name.size() ? 2 : 1;
        std::string c = name.substr(i, len);
        units += AnsiToWide(c).size();
        bytes += AnsiToUtf8(c).size();
        // With ".jpg" and 251 bytes, 82 characters of three UTF-8 bytes fit (4 + 246 = 250); the
        // next would make 253.
        if (units > maxUnits || bytes > maxBytes) break;
        stem += c;
        i += len;
    }
    while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
    std::string fitted = stem + ext;
    // Cutting and trimming made a new name, so it has to pass the name check again.
    return !stem.empty() && IsPlainFolderName(fitted) ? fitted : GeneratedName(name);
}

std::string Download(const std::string& url, const std::string& folder,
                     const std::string& offeredName, const TransferProgress& progress) {
    // Fitting comes before the folder check, so that the check sees the very name handed to the
    // transport.
    std::string name = FittedName(folder, offeredName);
    if (!IsInsideFolder(folder, name)) return std::string();
    EnsureCurlGlobalInit();
    return HttpDownloadFile(url, folder, name, progress);
}

}  // namespace

std::string SafeBaseName(const std::string& name) {
    std::string base = name.substr(FileNameStart(name, true));
    return IsPlainFolderName(base) ? base : std::string();
}

std::string UploadScreenshot(std::string localPath) {
    std::string base = localPath.substr(FileNameStart(localPath, false));
    // The first field is appended directly, so the configured address must already end where a
    // query field can start.
    std::string url = AppContext::GetInstance().GetScreenUploadUrl() +
                      "a=" + SessionState::GetInstance().GetVisitorId() + "&fileName=" + base;
    EnsureCurlGlobalInit();
    return HttpPostXmlFile(url, localPath);
}

std::string UploadFileForYwzx(std::string localPath, const TransferProgress& progress) {
    return UploadFile(AppContext::GetInstance().GetUploadFileForYwzxUrl() +
                          "msgFromId=" + SessionState::GetInstance().GetVisitorId(),
                      localPath, progress);
}

// Differs from UploadFileForYwzx only in the configured address; both end in UploadFile.
std::string UploadFileForKhjl(std::string localPath, const TransferProgress& progress) {
    return UploadFile(AppContext::GetInstance().GetUploadFileForKhjlUrl() +
                          "msgFromId=" + SessionState::GetInstance().GetVisitorId(),
                      localPath, progress);
}

std::string UploadFile(std::string url, std::string localPath, const TransferProgress& progress) {
    EnsureCurlGlobalInit();
    return HttpUploadFile(url, localPath, progress);
}

std::string DownloadScreenshot(std::string name) {
    std::string base = SafeBaseName(name);
    if (base.empty() || !IsScreenshotName(base)) return std::string();
    std::string sessionId;
    // GetJSessionId returns the answer untrimmed, and a line break must not get into the URL.
    for (char c : GetJSessionId())
        if (c != '\r' && c != '\n') sessionId += c;
    AppContext& app = AppContext::GetInstance();
    // "12345678a.png" is requested as 1234/56/78/12345678a.png. The session id goes before the
    // "?", as a path parameter.
    std::string url = app.GetScreenDownloadUrl() + base.substr(0, 4) + "/" + base.substr(4, 2) +
                      "/" + base.substr(6, 2) + "/" + base + ";jsessionid=" + sessionId +
                      "?a=" + SessionState::GetInstance().GetVisitorId();
    return Download(url, app.GetUserImageFolder(), base, TransferProgress());
}

std::string DownloadFile(std::string name, const TransferProgress& progress) {
    // Only the local name loses the prefix: fifteen characters followed by "report.doc" are saved
    // as "report.doc". A name of 15 characters or fewer is used whole.
    std::string offered =
        name.size() > kServerPrefixLength ? name.substr(kServerPrefixLength) : name;
    std::string local = SafeBaseName(offered);
    if (local.empty()) local = GeneratedName(offered);
    AppContext& app = AppContext::GetInstance();
    // The server knows the file by its full name, prefix included. Escaping keeps characters such
    // as "&" from ending the value early.
    std::string url = app.GetFileDownloadUrl() + EscapeQueryValue(name);
    return Download(url, app.GetFileRecvFolder(), local, progress);
}
