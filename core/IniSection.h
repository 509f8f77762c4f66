#pragma once
// One section of an INI file, read in one go. Each profile read opens the
// file, dates it and closes it again (under Wine a few trips to the server
// each); a caller that needs several keys of a section reads it once. It holds
// the file as it was when read: a later use reads it again.
#include <string>
#include <utility>
#include <vector>

// The program's read buffers, the terminator included: a value reads as at
// most 254 characters; a protected secret, far longer, that fills its buffer
// is taken as cut.
const unsigned kIniValueBuffer = 255;
const unsigned kIniSecretBuffer = 8192;

class IniSection {
public:
    IniSection() = default;
    // Path and section in the ANSI code page; a missing file or section holds no key.
    IniSection(const std::string& path, const std::string& section);

    // What GetPrivateProfileStringA(section, key, "", buffer, bufferSize, path)
    // leaves in the buffer, as many characters as it answers: the first of
    // duplicate keys, matching quotes taken off, cut to the buffer. A key
    // starting with ';' names a comment line here, so it is never found.
    std::string Read(const std::string& key, unsigned bufferSize) const;

    // Read into kIniValueBuffer, as AppContext::ReadIni reads a key.
    std::string Get(const std::string& key) const;
    // As AppContext::ReadUserIniSecret reads a key: in full and unprotected.
    std::string GetSecret(const std::string& key) const;

private:
    // Names and values as the profile functions parsed them, in file order.
    std::vector<std::pair<std::wstring, std::wstring>> entries;
};

// A secret from a read into kIniSecretBuffer: "" when it filled the buffer (a
// cut secret is no secret) or cannot be unprotected.
std::string SecretFromRead(const std::string& stored);
