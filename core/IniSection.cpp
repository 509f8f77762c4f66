#include "core/IniSection.h"

#include <windows.h>

#include <cwctype>

#include "core/AppContext.h"
#include "core/TextConv.h"

namespace {

// A section larger than this is no settings file; it reads cut.
const DWORD kMaxSectionChars = 1 << 22;

// The blanks the profile functions trim: ASCII ones and ^Z, not U+3000.
bool IsProfileSpace(wchar_t c) { return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x1a; }

std::wstring Trimmed(const wchar_t* begin, const wchar_t* end) {
    while (begin < end && IsProfileSpace(*begin)) ++begin;
    while (end > begin && IsProfileSpace(end[-1])) --end;
    return std::wstring(begin, end);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// The value as the profile functions copy it into a buffer of `size`
// characters: the opening one of matching quotes skipped, cut to the buffer.
std::wstring CopiedValue(const std::wstring& value, size_t size) {
    size_t start = 0;
    bool quoted =
        value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0];
    if (quoted) start = 1;
    std::wstring copied = value.substr(start, size - 1);
    // They then drop the last character copied, meant to be the closing quote,
    // whenever the rest is not longer than the buffer; cut just before that
    // quote, the value loses its last character instead.
    if (quoted && size >= value.size() - start && !copied.empty()) copied.pop_back();
    return copied;
}

}  // namespace

IniSection::IniSection(const std::string& path, const std::string& section) {
    const std::wstring pathW = AnsiToWide(path), sectionW = AnsiToWide(section);
    // In UTF-16, as the ANSI profile functions work themselves, so a value is
    // cut where theirs is. Each entry comes as "name=value" (or a name alone),
    // trimmed, comment lines left out, quotes kept.
    std::vector<wchar_t> buf(4096);
    DWORD n = 0;
    for (;;) {
        n = GetPrivateProfileSectionW(sectionW.c_str(), buf.data(), (DWORD)buf.size(),
                                      pathW.c_str());
        if (n + 2 < buf.size() || buf.size() >= kMaxSectionChars) break;
        buf.assign(buf.size() * 4, L'\0');  // filled: it came back cut
    }
    const wchar_t* p = buf.data();
    const wchar_t* end = p + (n < buf.size() ? n : buf.size());
    while (p < end) {
        const wchar_t* entryEnd = p;
        while (entryEnd < end && *entryEnd) ++entryEnd;
        const wchar_t* eq = p;
        while (eq < entryEnd && *eq != L'=') ++eq;
        entries.emplace_back(Trimmed(p, eq),
                             eq < entryEnd ? Trimmed(eq + 1, entryEnd) : std::wstring());
        p = entryEnd + 1;
    }
}

std::string IniSection::Read(const std::string& key, unsigned bufferSize) const {
    if (bufferSize == 0) return std::string();
    const std::wstring keyW = AnsiToWide(key);
    const std::wstring wanted = Trimmed(keyW.data(), keyW.data() + keyW.size());
    std::wstring value;
    for (const auto& entry : entries) {
        if (SameName(entry.first, wanted)) {
            value = CopiedValue(entry.second, bufferSize);
            break;
        }
    }
    // As the ANSI profile read converts it: a value whose ANSI form does not
    // fit before the terminator reads as a full buffer, however much was filled.
    std::vector<char> out(bufferSize, '\0');
    int length = 0;
    if (!value.empty()) {
        length = WideCharToMultiByte(CP_ACP, 0, value.data(), (int)value.size(), out.data(),
                                     (int)bufferSize - 1, nullptr, nullptr);
        if (length == 0) length = (int)bufferSize - 1;
    }
    return std::string(out.data(), length);
}

std::string IniSection::Get(const std::string& key) const {
    if (key.size() >= kIniValueBuffer) return std::string();  // as ReadIni: never asked
    return Read(key, kIniValueBuffer);
}

std::string IniSection::GetSecret(const std::string& key) const {
    return SecretFromRead(Read(key, kIniSecretBuffer));
}

std::string SecretFromRead(const std::string& stored) {
    if (stored.size() >= kIniSecretBuffer - 1) return std::string();
    return UnprotectSecret(stored);
}
