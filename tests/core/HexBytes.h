#pragma once
// Byte strings written as hex in tests, so the code page of each text is plain.
#include <string>

inline std::string Bytes(const char* hex) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string digits;
    for (const char* p = hex; *p; ++p)
        if (*p != ' ') digits += *p;
    std::string out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += (char)(digit(digits[i]) * 16 + digit(digits[i + 1]));
    return out;
}

inline std::string Hex(const std::string& bytes) {
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}
