#include <windows.h>
#include <wincrypt.h>

#include <utility>

#include "core/AppContext.h"

namespace {

const char kProtectedMarker[] = "dpapi:";
// Without the terminator, so 6; the comparison and the substr in UnprotectSecret both count on
// that.
const size_t kProtectedMarkerLen = sizeof kProtectedMarker - 1;

// High half of the byte first: 0x3A gives index 3, then index 10, so "3A". FromHex reads the pairs
// in the same order.
std::string ToHex(const BYTE* data, DWORD size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    for (DWORD i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// False on an odd length or a non-hex character; out may then hold the bytes decoded so far. Empty
// input succeeds with an empty result, which is why UnprotectSecret tests for that separately.
bool FromHex(const std::string& hex, std::string& out) {
    if (hex.size() % 2) return false;
    out.clear();
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += (char)(hi * 16 + lo);
    }
    return true;
}

// The address of the HTTP proxy in a ProxyServer value: the "http=" entry, or
// a single entry for all protocols.
bool AddressFromProxyServer(const std::string& text, std::string& address) {
    // For "http=a:80;https=b:81" the entry starts at 5 and ends at the ";" at 9, giving "a:80".
    // "https=" does not match, as its "s" stands where "=" is looked for.
    std::string::size_type at = text.find("http=");
    if (at != std::string::npos) {
        at += 5;
        std::string::size_type end = text.find(';', at);
        address = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        return true;
    }
    if (text.find(';') == std::string::npos) {
        address = text;
        return true;
    }
    return false;
}

}  // namespace

// DPAPI ties the result to the current Windows user, so another account cannot decrypt it. An
// empty result means either an empty input or a failed encryption.
std::string ProtectSecret(const std::string& plain) {
    if (plain.empty()) return std::string();
    DATA_BLOB in;
    in.pbData = (BYTE*)plain.data();
    in.cbData = (DWORD)plain.size();
    DATA_BLOB out = {0, nullptr};
    if (!CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::string();  // never fall back to the clear text
    std::string text = kProtectedMarker + ToHex(out.pbData, out.cbData);
    // DPAPI allocates the output blob; the caller has to release it with LocalFree.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return text;
}

// Text without the marker is returned unchanged, as it was never encrypted. Damaged hex or a blob
// that DPAPI refuses gives an empty string.
std::string UnprotectSecret(const std::string& stored) {
    if (stored.compare(0, kProtectedMarkerLen, kProtectedMarker) != 0) return stored;
    std::string blob;
    if (!FromHex(stored.substr(kProtectedMarkerLen), blob) || blob.empty()) return std::string();
    DATA_BLOB in;
    in.pbData = (BYTE*)&blob[0];
    in.cbData = (DWORD)blob.size();
    DATA_BLOB out = {0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::string();
    std::string plain((const char*)out.pbData, out.cbData);
    // This buffer holds the clear text, so it is wiped before the memory goes back to the heap.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

// True only when the proxy is switched on and an address for HTTP was found; in every other case
// address is left empty.
bool ReadSystemProxy(std::string& address) {
    address.clear();
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                      0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    DWORD enable = 0, size = sizeof enable;
    if (RegQueryValueExA(key, "ProxyEnable", nullptr, nullptr, (BYTE*)&enable, &size) ==
            ERROR_SUCCESS &&
        size == sizeof enable && enable != 0) {
        char server[260] = {0};
        // The query before overwrote size with the length it read, so the buffer's capacity has to
        // be set again. A value longer than the buffer makes the query fail and counts as no
        // proxy.
        size = sizeof server;
        if (RegQueryValueExA(key, "ProxyServer", nullptr, nullptr, (BYTE*)server, &size) ==
            ERROR_SUCCESS) {
            // The stored value need not carry its terminator.
            std::string text(server, strnlen(server, size < sizeof server ? size : sizeof server));
            found = AddressFromProxyServer(text, address);
        }
    }
    RegCloseKey(key);
    if (!found) address.clear();
    return found;
}

bool AppContext::SaveProxySettings(const std::string& proxyType, const std::string& address,
                                   const std::string& port, const std::string& acount,
                                   const std::string& pwd, const std::string& domain) {
    ProxySettings p;
    p.proxyType = proxyType;
    p.address = address;
    p.port = port;
    p.acount = acount;
    p.pwd = pwd;
    p.domain = domain;
    if (p.proxyType == "9") ReadSystemProxy(p.address);
    std::string storedPwd = ProtectSecret(p.pwd);
    // All six or none: settings that come back cut, or half old and half new,
    // would reach another proxy or the right one with the wrong password.
    for (const std::string* value : {&p.proxyType, &p.address, &p.port, &p.acount, &p.domain})
        if (value->size() > kMaxIniText) return false;
    if (storedPwd.size() > kMaxIniSecretText) return false;

    std::lock_guard<std::mutex> g(proxyLock);
    WriteUserIni("proxy", "proxyType", p.proxyType);
    WriteUserIni("proxy", "address", p.address);
    WriteUserIni("proxy", "port", p.port);
    WriteUserIni("proxy", "acount", p.acount);
    WriteUserIniProtected("proxy", "pwd", storedPwd);
    WriteUserIni("proxy", "domain", p.domain);
    proxySettings = std::move(p);
    return true;
}

ProxySettings AppContext::GetProxySettings() const {
    std::lock_guard<std::mutex> g(proxyLock);
    return proxySettings;
}
